/*
 * Reads a history reply by loading the whole document into a tree and then choosing by the root's
 * name. Both kinds take their paging from the root's first child through readPaging. A chat reply
 * then lists the messages of that same child, while a question reply goes through all children and
 * picks questions and chat lists by name. Any other root gives no reply.
 */
#include "halvic/sdk/kit/xml/HistoryReader.h"

#include "halvic/sdk/kit/xml/TextValues.h"
#include "halvic/sdk/kit/xml/XmlTree.h"

namespace hvkit::xml {

namespace {

// Keeps an absent attribute apart from an empty one, which the item building below relies on.
std::optional<std::string> attribute(const XmlNode& node, const char* name)
{
    const auto found = node.attributes.find(name);
    if (found == node.attributes.end())
        return std::nullopt;
    return found->second;
}

void readPaging(const XmlNode& root, HistoryReply& reply)
{
    // A reply without children keeps the defaults: no more pages, page 0.
    if (root.children.empty())
        return;
    const XmlNode& first = *root.children.front();
    reply.more = boolValue(attribute(first, "more").value_or(""));
    reply.page = intValue(attribute(first, "page").value_or(""));
}

}  // namespace

bool boolValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    // One sign at most is skipped, then any zeros. " +007" stops at the 7 and is true; "000" runs
    // out of text and is false; "0.5" stops at the point and is false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<HistoryReply> readHistoryReply(std::string_view document)
{
    const XmlTreeResult tree = readXmlTree(document);
    if (!tree.root)
        return std::nullopt;
    const XmlNode& root = *tree.root;
    HistoryReply reply;
    if (root.name == "chatHistoryResponse") {
        reply.kind = HistoryReply::Kind::Chat;
        readPaging(root, reply);
        // Only the first child counts here; a chat list further on is not read.
        if (!root.children.empty() && root.children.front()->name == "chatlist") {
            for (const auto& child : root.children.front()->children) {
                const auto sender = attribute(*child, "sender");
                if (!sender) {
                    // The empty item keeps the place of an element without a sender, so the list
                    // stays as long as the element's children.
                    reply.chats.push_back({});
                    continue;
                }
                reply.chats.push_back({{"sender", *sender},
                                       {"time", attribute(*child, "time").value_or("")},
                                       {"text", child->text.value_or("")}});
            }
        }
        return reply;
    }
    if (root.name == "qaHistoryResponse") {
        reply.kind = HistoryReply::Kind::Qa;
        readPaging(root, reply);
        for (const auto& child : root.children) {
            if (child->name == "qa") {
                reply.qa.push_back(child->attributes);
            } else if (child->name == "chatlist") {
                for (const auto& chat : child->children) {
                    HistoryReply::Item item;
                    // Values are added only when present, so a reader of the item must look a key
                    // up before using it.
                    if (const auto sender = attribute(*chat, "sender"))
                        item["sender"] = *sender;
                    if (const auto time = attribute(*chat, "time"))
                        item["time"] = *time;
                    if (chat->text)
                        item["text"] = *chat->text;
                    reply.chats.push_back(std::move(item));
                    // Replaces what readPaging found: the last chat item decides, and an item
                    // without the attribute sets false.
                    reply.more = boolValue(attribute(*chat, "more").value_or(""));
                }
            }
        }
        return reply;
    }
    return std::nullopt;
}

}  // namespace hvkit::xml
