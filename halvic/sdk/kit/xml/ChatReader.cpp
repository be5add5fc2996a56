/*
 * Collects the messages of a chat document from parser events. A chat element supplies the time
 * for the messages after it, each message element opens a record, and its end files the record in
 * the caller's list. One buffer serves both the plain and the rich text, so it is emptied whenever
 * one gives way to the other. Inside the rich text, elements stop being structure and are written
 * back into the buffer as markup.
 */
#include "halvic/sdk/kit/xml/ChatReader.h"

#include "halvic/sdk/kit/xml/TextValues.h"

namespace hvkit::xml {

namespace {

// Turns reserved characters back into entities, so that rebuilt markup can be parsed again: a<b
// becomes a&lt;b.
void appendEscaped(std::string& out, std::string_view value)
{
    for (const char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

class ChatHandler final : public XmlEventHandler {
public:
    explicit ChatHandler(std::vector<ChatRecord>& out) : out_(out) {}

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        if (richDepth_ > 0) {
            // An element inside the rich text (an emoticon, a styled run) is
            // part of it: its markup joins the collected text.
            ++richDepth_;
            collected_ += '<';
            collected_ += name;
            for (const auto& [key, value] : attributes.all()) {
                collected_ += ' ' + key + "=\"";
                appendEscaped(collected_, value);
                collected_ += '"';
            }
            collected_ += '>';
            return;
        }
        if (name == "chat") {
            // Remembered outside the record, because one chat element may hold several messages.
            timestamp_ = floatValue(attributes.find("timestamp").value_or(""));
        } else if (name == "ems") {
            current_ = ChatRecord{};
            current_->timestamp = timestamp_;
            current_->senderID = uint64_t(longLongValue(attributes.find("senderId").value_or("")));
            current_->senderName = std::string(attributes.find("sender").value_or(""));
            current_->role = uint64_t(longLongValue(attributes.find("senderRole").value_or("")));
        } else if (name == "richtext") {
            // Saves the plain text that stood before the rich text, since the buffer is about to
            // be reused.
            if (current_)
                current_->text = std::string(trimmed(collected_));
            collected_.clear();
            // The rich text element itself counts as 1. An element inside raises the depth to 2
            // and its end brings it back to 1, so the next end at depth 1 is that of the rich
            // text.
            richDepth_ = 1;
        }
        storing_ = name == "richtext" || name == "ems";
    }

    void endElement(std::string_view name) override
    {
        if (richDepth_ > 1) {
            --richDepth_;
            collected_ += "</";
            collected_ += name;
            collected_ += '>';
            return;
        }
        richDepth_ = 0;
        if (!current_ || !storing_)
            return;
        std::string value(trimmed(collected_));
        collected_.clear();
        if (name == "ems") {
            // Plain text after the rich text replaces the text saved before it; if there is none,
            // the saved text stays.
            if (!value.empty())
                current_->text = std::move(value);
            out_.push_back(std::move(*current_));
            current_.reset();
        } else if (name == "richtext") {
            current_->richText = std::move(value);
        }
    }

    void characters(std::string_view data) override
    {
        if (!storing_)
            return;
        if (richDepth_ > 1)
            appendEscaped(collected_, data);  // between markup it stays markup
        else
            collected_ += data;
    }

private:
    std::vector<ChatRecord>& out_;
    std::optional<ChatRecord> current_;
    std::string collected_;
    float timestamp_ = 0;
    bool storing_ = false;
    int richDepth_ = 0;  // open elements from the rich text down, 0 outside it
};

}  // namespace

ChatParseResult readChats(std::string_view document)
{
    ChatParseResult result;
    // The handler writes straight into the result, so messages filed before an error are already
    // there.
    ChatHandler handler(result.chats);
    result.error = XmlEventReader::parse(document, handler);
    return result;
}

}  // namespace hvkit::xml
