#pragma once

#include "halvic/sdk/kit/xml/XmlEventReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvkit::xml {

// One chat message of a recording's chat XML: an "ems" element inside a
// "chat" element, with its "richtext".
struct ChatRecord {
    float timestamp = 0;  // the chat element's "timestamp", seconds
    std::string senderName;
    uint64_t senderID = 0;
    std::string richText;  // trimmed; elements inside it kept as markup
    std::string text;      // the plain text directly in the message, trimmed
    uint64_t role = 0;
};

struct ChatParseResult {
    std::vector<ChatRecord> chats;  // the messages finished before any error
    std::optional<XmlError> error;
};

ChatParseResult readChats(std::string_view document);

}  // namespace hvkit::xml
