/*
 * Turns the room's XML into sink calls or plain values, and builds the XML a participant sends.
 * The roster and question readers walk a TinyXML tree and call the sink directly, in document
 * order, before they return. ReadRoomResources scans the text tag by tag instead and fills a
 * struct. The builders put strings together by hand, with CDataSection guarding free text. Nothing
 * is kept between calls.
 */
#include "roomdata.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "logwrapper.h"
#include "roomxml.h"
#include "rtmpplayersink.h"
#include "tinyxmlparse.h"
#include "util.h"

namespace {

using namespace roomxml;

// A document with a parse error yields null even if the element was read before the error. The
// pointer belongs to inDoc and must not outlive it.
const TiXmlElement* FirstTopLevel(const TiXmlDocument& inDoc, const char* inName)
{
    return inDoc.Error() ? nullptr : inDoc.FirstChildElement(inName);
}

}  // namespace

bool DeliverRoster(IRtmpPlayerSink& ioSink, const std::string& inText)
{
    TiXmlDocument doc;
    ParseXmlText(doc, inText);
    const TiXmlElement* list = FirstTopLevel(doc, "RosterInfoHistroy");
    if (!list)
        list = FirstTopLevel(doc, "RosterInfoNotify");
    if (!list)
        return false;
    DeliverRosterList(ioSink, *list);
    return true;
}

void DeliverRosterList(IRtmpPlayerSink& ioSink, const TiXmlElement& inList)
{
    for (const TiXmlElement* roster = inList.FirstChildElement("roster"); roster;
         roster = roster->NextSiblingElement("roster")) {
        // Attributes are read as 64-bit or long numbers and then narrowed. The casts to uint32_t
        // keep the low 32 bits, so a larger id would wrap.
        ioSink.OnUserStatus(static_cast<int64_t>(U64(Attr(*roster, "id"))), Attr(*roster, "rostername"),
                            static_cast<int32_t>(Long(Attr(*roster, "notifytype"))),
                            static_cast<uint32_t>(U64(Attr(*roster, "chatuserid"))),
                            static_cast<uint32_t>(U64(Attr(*roster, "userRole"))));
    }
}

bool ReadRoomResources(const std::string& inText, RoomResources& outResources)
{
    size_t pos = 0;
    std::string content;
    if (GetXmlTagValue(inText, pos, "ResourceInfo", content) != RV_OK)
        return false;
    size_t at = 0;
    std::string resource;
    // The position carries over from one turn to the next, so each call finds the following
    // element. The result has to include the attributes, since name and value are read from it.
    while (GetXmlTagValue(content, at, "Resource", resource, true) == RV_OK) {
        std::string name;
        std::string value;
        if (GetAttributeValue(resource, "name", name) != RV_OK || GetAttributeValue(resource, "value", value) != RV_OK)
            return false;
        // Other names are skipped, and a repeated name overwrites the earlier id. The has flags
        // tell an id of 0 from one that was not sent.
        if (name == "PUBLIC_CHAT_ID") {
            outResources.publicChatId = static_cast<uint32_t>(U64(value));
            outResources.hasPublicChatId = true;
        } else if (name == "PUBLIC_ASK_ID") {
            outResources.publicAskId = static_cast<uint32_t>(U64(value));
            outResources.hasPublicAskId = true;
        }
    }
    return true;
}

bool DeliverQaHistory(IRtmpPlayerSink& ioSink, const std::string& inText)
{
    TiXmlDocument doc;
    ParseXmlText(doc, inText, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* history = FirstTopLevel(doc, "QaHistroy");
    if (!history)
        return false;
    // Only direct children are visited; a history without entries makes no sink call and still
    // returns true.
    for (const TiXmlElement* qa = history->FirstChildElement("qa"); qa; qa = qa->NextSiblingElement("qa")) {
        ioSink.OnQa(Attr(*qa, "id"), Attr(*qa, "question"), Attr(*qa, "questionowner"), Attr(*qa, "answerid"),
                    Attr(*qa, "answer"), Attr(*qa, "answerowner"),
                    static_cast<uint32_t>(U64(Attr(*qa, "questiontimestamp"))),
                    static_cast<uint32_t>(U64(Attr(*qa, "qaanswertimestamp"))),
                    static_cast<int64_t>(U64(Attr(*qa, "qaownerid"))), false);
    }
    return true;
}

std::string CDataSection(const std::string& inText)
{
    static const std::string kEnd = "]]>";
    std::string out = "<![CDATA[";
    size_t from = 0;
    for (size_t at = inText.find(kEnd); at != std::string::npos; at = inText.find(kEnd, from)) {
        // "]]" ends this section, ">" opens the next one.
        out.append(inText, from, at + 2 - from);
        out += "]]><![CDATA[";
        // Continuing at the ">" keeps the same match from being found again. For "a]]>b" the match
        // is at 1, "a]]" is copied, the search resumes at 3 and ">b" lands in the next section.
        from = at + 2;
    }
    out.append(inText, from, std::string::npos);
    out += "]]>";
    return out;
}

std::string BuildChatElement(bool inToAll, const std::string& inEscapedUserName, uint64_t inUserId,
                             const std::string& inText, const std::string& inRichText)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
    xml += inToAll ? "<ems type=\"chat\" group=\"1\" " : "<ems type=\"chat\" group=\"0\" ";
    // The name goes into the attribute unchanged, so the caller must have escaped it; a raw quote
    // would end the attribute early. The two texts below need no escaping, as CDataSection wraps
    // them.
    xml += "sender=\"" + inEscapedUserName + "\" ";
    xml += "senderId=\"" + std::to_string(inUserId) + "\">";
    xml += CDataSection(inText);
    xml += "<richtext>" + CDataSection(inRichText) + "</richtext>";
    xml += "</ems>";
    return xml;
}

std::string BuildRollCall2Ack(uint64_t inUserId, time_t inNow)
{
    char buffer[1024];
    // PRIu64 and the cast to long match the arguments to the format on each platform. The two
    // numbers take at most 20 characters each, so the text fits the buffer.
    std::snprintf(buffer, sizeof(buffer), "<ems type=\"rollCall2Ack\" senderId=\"%" PRIu64 "\" time=\"%ld\"></ems>",
                  inUserId, static_cast<long>(inNow));
    return buffer;
}
