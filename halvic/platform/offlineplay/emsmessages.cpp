/*
 * Turns the room's `ems` XML elements into calls on the player and its sink. The type attribute is
 * looked up in a table of handlers, and the handler reads the element, lets the player react where
 * it has a part to play, and tells the sink. HandleEmsText walks all the elements of a text with
 * one shared context, while HandleEmsElement serves a caller that already holds a parsed element.
 * A new message type needs a handler and a table row.
 */
#include "emsmessages.h"

#include <cstring>

#include "logwrapper.h"
#include "roomxml.h"
#include "rtmpplayersink.h"
#include "tinyxmlparse.h"

namespace {

using namespace roomxml;

// What the handlers of one message share; the sender may change from one
// element to the next (a chat from sender 0 names its sender itself).
struct EmsContext {
    IEmsPlayer& player;
    IRtmpPlayerSink& sink;
    EmsOrigin origin;
    const void* who;
};

void OnFetchPage(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    ioCtx.player.OnEmsFetchPage(U32(Attr(inEms, "docId")), U32(Attr(inEms, "pageId")));
}

void OnEjectUser(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    UC_INFO_TRACE(ioCtx.player.EmsLogName() << "::OnEms, ejected " << Attr(inEms, "reason") << " this=" << ioCtx.who);
    ioCtx.sink.OnLeave(2);
    ioCtx.player.OnEmsEjected();
}

void OnEjectDup(EmsContext& ioCtx, const TiXmlElement& /*inEms*/)
{
    UC_INFO_TRACE(ioCtx.player.EmsLogName() << "::OnEms, ejectdup relogin same userid:" << ioCtx.player.EmsOwnUserId()
                  << " this=" << ioCtx.who);
    // The sink can tell this ejection from an ordinary one by its code, 14 here against 2 for
    // ejectUser.
    ioCtx.sink.OnLeave(14);
    ioCtx.player.OnEmsEjected();
}

void OnMuteChat(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    // Only "1" mutes; any other value of the attribute is passed on as unmute. The sink is not
    // called here because the player does the whole mute.
    ioCtx.player.OnEmsMuteChat(Attr(inEms, "on") == "1", ioCtx.origin.transactionId);
}

void OnChat(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    // Two attributes differ only in case: `senderId` is the user id that is compared and reported,
    // `senderid` is the chat id. They are not interchangeable, except that a signalling channel
    // may fill an empty user id from the chat id.
    const std::string sender = Attr(inEms, "sender");
    const std::string senderChatId = Attr(inEms, "senderid");
    std::string senderId = Attr(inEms, "senderId");
    if (senderId.empty() && ioCtx.origin.senderInElement)
        senderId = senderChatId;
    const long role = Long(Attr(inEms, "senderRole"));
    const std::string text = OwnText(inEms);
    const std::string richText = ChildText(inEms, "richtext");
    // The user id is compared with the player's own, so that the room's echo of a chat the user
    // wrote is not delivered to the sink a second time as somebody else's message.
    const uint64_t senderUserId = U64(senderId);
    // Chat texts are the users' own words: they stay out of the log.
    if (senderUserId == ioCtx.player.EmsOwnUserId()) {
        UC_INFO_TRACE(ioCtx.player.EmsLogName() << "::OnEms chat recv own chat not call,bIsGroup=" << ioCtx.origin.isGroup
                      << ",senderId=" << senderId << ",senderid=" << senderChatId << ",richText=***"
                      << " this=" << ioCtx.who);
        return;
    }
    UC_INFO_TRACE(ioCtx.player.EmsLogName() << "::OnEms chat call to up,bIsGroup=" << ioCtx.origin.isGroup
                  << ",senderId=" << senderId << ",senderid=" << senderChatId << ",richText=***"
                  << " this=" << ioCtx.who);
    // Sender 0 means that the message's origin named no chat id, so the element supplies it. The
    // sink gets this id last, next to the user id it gets first.
    if (ioCtx.origin.sender == 0)
        ioCtx.origin.sender = U32(senderChatId);
    const int64_t userId = static_cast<int64_t>(senderUserId);
    const int32_t role32 = static_cast<int32_t>(role);
    if (ioCtx.origin.isGroup)
        ioCtx.sink.OnPublicChat(userId, sender, role32, text, richText, ioCtx.origin.sender);
    else
        ioCtx.sink.OnPrivateChat(userId, sender, role32, text, richText, ioCtx.origin.sender);
}

void OnChatEnable(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    // The switches for chat and questions expect the word "true", unlike muteChat, which expects
    // "1".
    ioCtx.sink.OnChatEnable(Attr(inEms, "enable") == "true");
}

void OnQaEnable(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    ioCtx.sink.OnQaEnable(Attr(inEms, "enable") == "true");
}

void OnRoleStatus(EmsContext& ioCtx, const TiXmlElement& /*inEms*/)
{
    UC_INFO_TRACE("ems type RoleStatus this=" << ioCtx.who);
}

void OnPublicMsg(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    UC_INFO_TRACE("ems type publicMsg this=" << ioCtx.who);
    // Without a sender in the element the notice is reported with sender 0.
    const int64_t sender = ioCtx.origin.senderInElement ? static_cast<int64_t>(U64(Attr(inEms, "senderid"))) : 0;
    ioCtx.sink.OnBroadcastMessage(sender, OwnText(inEms));
}

void OnWebAudio(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    const std::string cmd = Attr(inEms, "cmd");
    // This is a reference to the player's own record, so the flags set below are already in place
    // when the player builds its replies in OnEmsWebAudio.
    UserStatusRecord& status = ioCtx.player.EmsUserStatus();
    EmsWebAudio command = EmsWebAudio::kOther;
    if (cmd == "invite") {
        command = EmsWebAudio::kInvite;
        status.bAudioOpen = 1;
    } else if (cmd == "close") {
        command = EmsWebAudio::kClose;
        // Closing ends both the open audio and the speaking; an invitation opens the audio but
        // leaves the speaking flag as it was.
        status.bAudioOpen = 0;
        status.bSpeakAudio = 0;
    }
    // The player hears of unknown commands as well, as kOther, while the sink hears only of invite
    // and close.
    ioCtx.player.OnEmsWebAudio(command, ioCtx.origin.transactionId);
    if (command == EmsWebAudio::kOther) {
        UC_WARNING_TRACE(ioCtx.player.EmsLogName() << "::OnEms unknown webAudio cmd type " << cmd
                         << " this=" << ioCtx.who);
        return;
    }
    ioCtx.sink.OnInvite(1, command == EmsWebAudio::kInvite ? 1 : 0);
}

void OnWebVoice(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    UC_INFO_TRACE(ioCtx.player.EmsLogName() << "::OnEms webvoice:" << Attr(inEms, "status") << " globaluserid:"
                  << Attr(inEms, "globaluserid") << " username:***" << " this=" << ioCtx.who);
}

// Handles both rollCall and rollCall2. The type read here is the same attribute that selected the
// table row, so the player learns from it which of the two arrived.
void OnRollCall(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    const std::string type = Attr(inEms, "type");
    ioCtx.player.OnEmsRollCall(type, ioCtx.origin.sender, ioCtx.origin.transactionId);
    const std::string timeout = Attr(inEms, "timeout");
    UC_INFO_TRACE(ioCtx.player.EmsLogName() << "::OnEms ems rollCall timeout=" << timeout
                  << " m_strRollCallType=" << type << " this=" << ioCtx.who);
    ioCtx.sink.OnRollCall(static_cast<uint32_t>(U64(timeout)));
}

void OnLiveText(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    const std::string lang = Attr(inEms, "lang");
    UC_INFO_TRACE(ioCtx.player.EmsLogName() << "::OnEms onLiveText lang=" << lang << " text=***"
                  << " this=" << ioCtx.who);
    ioCtx.sink.OnLiveText(lang, OwnText(inEms));
}

void OnFileArrived(EmsContext& ioCtx, const TiXmlElement& inEms)
{
    const std::string action = Attr(inEms, "action");
    const std::string fileName = ChildText(inEms, "filename");
    const std::string fileUrl = ChildText(inEms, "fileurl");
    const char* who = ioCtx.player.EmsLogName();
    // Both the name and the address are required, for a removal as well as for a new file.
    if (fileName.empty() || fileUrl.empty()) {
        UC_WARNING_TRACE(who << "::OnEms ems fileArrived filename or fileurl is null,action=" << action
                         << " this=" << ioCtx.who);
        return;
    }
    // The sink gets 1 for append and 2 for remove; 0 stays in the function as the mark of an
    // unknown action.
    int32_t kind = 0;
    if (action == "append")
        kind = 1;
    else if (action == "remove")
        kind = 2;
    if (kind == 0) {
        UC_WARNING_TRACE(who << "::OnEms ems fileArrived  unknow action=" << action << " this=" << ioCtx.who);
        return;
    }
    ioCtx.sink.OnFileArrived(kind, fileName, fileUrl);
    // The log writer redacts the address's query (it may carry a token).
    UC_INFO_TRACE(who << "::OnEms fileArrived action=" << action << " filename=" << fileName << " fileurl=" << fileUrl
                  << " this=" << ioCtx.who);
}

// A row ties a type name to the handler that is called for it.
struct EmsType {
    const char* name;
    void (*handle)(EmsContext&, const TiXmlElement&);
};

// The vocabulary: one row per type.
constexpr EmsType kEmsTypes[] = {
    {"fetchPage", OnFetchPage},   {"ejectUser", OnEjectUser}, {"ejectdup", OnEjectDup},
    {"muteChat", OnMuteChat},     {"chat", OnChat},           {"chatenable", OnChatEnable},
    {"qaenable", OnQaEnable},     {"RoleStatus", OnRoleStatus}, {"publicMsg", OnPublicMsg},
    {"webAudio", OnWebAudio},     {"webvoice", OnWebVoice},   {"rollCall", OnRollCall},
    {"rollCall2", OnRollCall},    {"text", OnLiveText},       {"fileArrived", OnFileArrived},
};

// Finds the row by exact, case-sensitive comparison: "chatenable" is found, "chatEnable" is not.
// An element without a type attribute gives null, like an unknown type.
const EmsType* FindType(const char* inType)
{
    if (!inType)
        return nullptr;
    for (const EmsType& row : kEmsTypes) {
        if (std::strcmp(row.name, inType) == 0)
            return &row;
    }
    return nullptr;
}

}  // namespace

void HandleEmsText(IEmsPlayer& ioPlayer, const std::string& inText, EmsOrigin inOrigin)
{
    IRtmpPlayerSink* sink = ioPlayer.EmsSink();
    const void* who = &ioPlayer;
    UC_INFO_TRACE(ioPlayer.EmsLogName() << "::OnEms:*** dwSender=" << inOrigin.sender << " bIsGroup=" << inOrigin.isGroup
                  << " m_pSink=" << static_cast<const void*>(sink) << " this=" << who);
    if (inText.empty() || !sink)
        return;
    // The document owns the parsed elements, so it has to live until the loop below is done.
    TiXmlDocument doc;
    const TiXmlElement* ems = ParseXmlText(doc, inText) ? doc.FirstChildElement("ems") : nullptr;
    if (!ems) {
        UC_ERROR_TRACE(ioPlayer.EmsLogName() << "::OnEms, parse xml failed*** this=" << who);
        return;
    }
    // One context serves the whole text, so what a handler changes in its origin is seen by the
    // elements after it.
    EmsContext ctx{ioPlayer, *sink, inOrigin, who};
    for (; ems; ems = ems->NextSiblingElement("ems")) {
        const char* type = ems->Attribute("type");
        const EmsType* row = FindType(type);
        if (!row) {
            UC_WARNING_TRACE(ioPlayer.EmsLogName() << "::OnEms unknown ems type " << (type ? type : "")
                             << " this=" << who);
            // An unknown type costs only its own element; the following ones are still handled.
            continue;
        }
        row->handle(ctx, *ems);
    }
}

bool HandleEmsElement(IEmsPlayer& ioPlayer, const TiXmlElement& inEms, EmsOrigin inOrigin)
{
    // The type is checked before the sink, so the result tells whether the type is known, not
    // whether a handler ran: a known type returns true even without a sink.
    const EmsType* row = FindType(inEms.Attribute("type"));
    if (!row)
        return false;
    if (IRtmpPlayerSink* sink = ioPlayer.EmsSink()) {
        EmsContext ctx{ioPlayer, *sink, inOrigin, &ioPlayer};
        row->handle(ctx, inEms);
    }
    return true;
}
