#pragma once

#include "halvic/sdk/kit/xml/VoteReader.h"

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A live vote: its questions and their options. Null strings are "none".
class HVPInvestigationOption {
public:
    QString ID;
    QString content;
    bool isCorrectItem = false;
    bool isSelected = false;  // the user's choice
    quint64 totalSumOfUsers = 0;
};

class HVPInvestigationQuestion {
public:
    QString ID;
    QString content;
    QString essayAnswer;
    quint64 questionType = hvkit::xml::kVoteEssay;  // 0 single, 1 multiple, 2 essay
    QList<std::shared_ptr<HVPInvestigationOption>> options;
    quint64 totalSumOfUsers = 0;
    quint64 score = 0;
};

class HVPInvestigation {
public:
    QString siteID;
    QString configID;
    QString userID;
    QString live;
    QString ver;
    QString ID;
    qint64 ownerID = 0;
    QString theme;
    bool isForce = false;
    bool isPublished = false;
    bool isResultPublished = false;
    bool hasTerminated = false;
    QList<std::shared_ptr<HVPInvestigationQuestion>> questions;

    static std::shared_ptr<HVPInvestigation> fromRecord(const hvkit::xml::VoteRecord& record);
};

// One answer of the user.
class HVPInvestigationMyAnswer {
public:
    QString questionID;
    QString optionID;
    QString essayAnswer;
};

using HVPInvestigationList = QList<std::shared_ptr<HVPInvestigation>>;

// One vote message turned into votes; run with hvkit::runInBackground.
class VoteXMLParseOperation {
public:
    explicit VoteXMLParseOperation(QByteArray dataToParse) : dataToParse_(std::move(dataToParse)) {}

    void setErrorHandler(std::function<void(const os::Error&)> handler) { errorHandler_ = std::move(handler); }
    // Parses on the calling thread; the votes completed before an error stay.
    void main();
    void cancel() { cancelled_ = true; }
    // Unset until main() has run, and after a cancelled run.
    const std::optional<HVPInvestigationList>& resultInvestigations() const { return resultInvestigations_; }
    static QStringList elementsToParse();

private:
    QByteArray dataToParse_;
    std::function<void(const os::Error&)> errorHandler_;
    std::atomic<bool> cancelled_ = false;
    std::optional<HVPInvestigationList> resultInvestigations_;
};
