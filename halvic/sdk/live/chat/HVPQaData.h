#pragma once

#include <QString>

#include <cstdint>

// A live question or answer; an answer carries its question's id and the
// asker's id. Texts are null when absent.
struct HVPQaData {
    QString questionID;
    QString answerID;  // null on a question
    QString content;
    QString ownerName;      // the asker's (question) or the answerer's (answer) name
    int64_t time = 0;       // microseconds since 1970 of the question or answer
    int64_t receiveFlag = 0;  // microseconds since 1970 of its arrival here
    bool isQuestion = false;
    int64_t ownnerID = 0;  // the asker's user id
    bool isCanceled = false;

    bool operator==(const HVPQaData&) const = default;
};
