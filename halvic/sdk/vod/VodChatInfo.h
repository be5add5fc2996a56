#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// One chat message carried inside a recording.
struct VodChatInfo {
    float timestamp = 0;  // the enclosing chat element's, seconds
    QString senderName;
    uint64_t senderID = 0;
    QString richText;  // the rich-text element's content, markup of nested elements kept
    QString text;      // plain text directly inside the message
    uint64_t role = 0;

    bool operator==(const VodChatInfo&) const = default;
};

using VodChatList = QList<VodChatInfo>;
