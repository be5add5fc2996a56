/*
 * Reads two small room messages into plain structs by parsing each text into a temporary TinyXML
 * document. The results hold copies, so they stay valid after that document is gone.
 * ReadDocumentAction always returns a value whose kind tells how far the reading got, while
 * ReadChatEms returns nothing on failure.
 */
#include "roomnotifyxml.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "roomxml.h"
#include "tinyxmlparse.h"

namespace {

// A step number as the C library reads it, held inside 32 bits.
int32_t Step(const char* inText)
{
    // Text without a leading number gives 0. Clamping comes before the cast, so "3000000000"
    // becomes 2147483647 instead of wrapping to a negative step.
    const long long value = std::strtoll(inText, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

DocumentAction ReadDocumentAction(const std::string& inXml)
{
    DocumentAction out;
    TiXmlDocument doc;
    ParseXmlText(doc, inXml);
    const TiXmlElement* module = doc.FirstChildElement("module");
    if (!module)
        return out;
    const char* name = module->Attribute("name");
    // A module without a name counts as another module, with an empty moduleName.
    if (!name || std::string(name) != "document action") {
        out.kind = DocumentAction::Kind::kOtherModule;
        out.moduleName = name ? name : "";
        return out;
    }
    const TiXmlElement* command = module->FirstChildElement("command");
    if (!command) {
        out.kind = DocumentAction::Kind::kNoCommand;
        return out;
    }
    out.kind = DocumentAction::Kind::kCommand;
    if (const char* frame = command->Attribute("frameIdx"))
        out.frame = Step(frame);
    return out;
}

std::optional<ChatEms> ReadChatEms(const std::string& inXml)
{
    TiXmlDocument doc;
    // The element is looked up only after a successful parse.
    const TiXmlElement* ems = ParseXmlText(doc, inXml) ? doc.FirstChildElement("ems") : nullptr;
    if (!ems)
        return std::nullopt;
    ChatEms out;
    out.senderId = static_cast<int64_t>(roomxml::U64(roomxml::Attr(*ems, "senderId")));
    out.senderRole = static_cast<int32_t>(roomxml::Long(roomxml::Attr(*ems, "senderRole")));
    out.sender = roomxml::Attr(*ems, "sender");
    out.text = roomxml::OwnText(*ems);
    return out;
}
