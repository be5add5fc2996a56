#pragma once

#include "halvic/sdk/kit/xml/XmlEventReader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvkit::xml {

// A page of a recorded lecture's chat or question history as the
// provider's client API answers it ("chatHistoryResponse" or
// "qaHistoryResponse").
struct HistoryReply {
    enum class Kind { Chat, Qa };
    using Item = std::map<std::string, std::string>;

    Kind kind = Kind::Chat;
    bool more = false;  // the first child's "more", or a question reply's chat items'
    int32_t page = 0;   // the first child's "page"
    std::vector<Item> qa;     // each "qa" element's attributes
    // "sender", "time" and "text"; in a chat reply an item always has all
    // three (or none, for an element without a sender), in a question reply
    // a missing value is left out.
    std::vector<Item> chats;
};

// The reply, or nullopt for a document that does not parse or has another root.
std::optional<HistoryReply> readHistoryReply(std::string_view document);

// A text read as a flag: after white space and a sign or leading zeros,
// "Y", "y", "T", "t" or a digit 1 to 9 reads as true.
bool boolValue(std::string_view text);

}  // namespace hvkit::xml
