#pragma once

#include <QString>

#include <cstdint>

// A live chat message. Texts are null when absent.
struct HVPChatMessage {
    int64_t senderUserID = 0;
    int64_t senderChatID = 0;
    QString senderName;
    int64_t targetUserID = 0;  // 0 for a public message
    QString targetUserName;
    int64_t receiveTime = 0;  // microseconds since 1970 (UTC)
    int chatType = 0;         // 0 public, 1 private, 2 system
    int role = 0;
    QString text;      // plain text, emoticon codes included
    QString richText;  // the tagged form the live service exchanges

    bool operator==(const HVPChatMessage&) const = default;
};
