// The room's EMS messages: the XML elements `ems` through which a live class
// tells its participants everything besides media and documents (chat,
// switches of chat and questions, mutes, ejections, roll calls, audio
// invitations, live captions, shared files, page prefetches, notices), and
// the user status word that several replies carry. One table of types for
// every live player; what a player does beyond the SDK's callbacks (its
// replies and its own state) is its IEmsPlayer.
#ifndef HALVIC_OFFLINEPLAY_EMSMESSAGES_H
#define HALVIC_OFFLINEPLAY_EMSMESSAGES_H

#include <cstdint>
#include <string>

#include "userstatus.h"

class IRtmpPlayerSink;
class TiXmlElement;

// Base values around a roll call.
inline constexpr uint32_t kStatusRollCall = 1024;
inline constexpr uint32_t kStatusRollCallAnswered = 512;
inline constexpr uint32_t kStatusRollCallDeclined = 1536;
// The word a closed web-audio invitation reports, whatever the flags.
inline constexpr uint32_t kStatusWebAudioClosed = 2304;

// Where one EMS message came from: the sender's chat id, the command's
// transaction id and whether it went to the whole room.
struct EmsOrigin {
    uint32_t sender = 0;
    uint32_t transactionId = 0;
    bool isGroup = false;
    // The signalling channels name the sender in the element itself: a
    // broadcast notice passes `senderid`, a chat without `senderId` takes it.
    bool senderInElement = false;
};

enum class EmsWebAudio { kInvite, kClose, kOther };

// The reactions that differ between live players. Each is called after the
// handler has read the element and before (or instead of) its sink call, as
// noted.
class IEmsPlayer {
public:
    // Names the player in log lines ("CRtmpPlayer").
    virtual const char* EmsLogName() const = 0;
    virtual IRtmpPlayerSink* EmsSink() const = 0;
    virtual uint64_t EmsOwnUserId() const = 0;
    virtual UserStatusRecord& EmsUserStatus() = 0;
    // "fetchPage": prefetch the page.
    virtual void OnEmsFetchPage(uint32_t inDocId, uint32_t inPageId) = 0;
    // "ejectUser" and "ejectdup", after the sink heard OnLeave: leave soon.
    virtual void OnEmsEjected() = 0;
    // "muteChat": the whole mute (state, OnMute, status flag, replies).
    virtual void OnEmsMuteChat(bool inMute, uint32_t inTransactionId) = 0;
    // "webAudio", after the flags changed and before OnInvite: the replies.
    virtual void OnEmsWebAudio(EmsWebAudio inCommand, uint32_t inTransactionId) = 0;
    // "rollCall" and "rollCall2", before OnRollCall: keep the type and the
    // sender, and reply.
    virtual void OnEmsRollCall(const std::string& inType, uint32_t inSender, uint32_t inTransactionId) = 0;

protected:
    virtual ~IEmsPlayer() = default;
};

// Handles every top-level `ems` element of the text in document order.
// Nothing happens without a sink or for an empty text; a text without an
// `ems` element is logged and dropped.
void HandleEmsText(IEmsPlayer& ioPlayer, const std::string& inText, EmsOrigin inOrigin);
// Handles one `ems` element (nothing without a sink); false when its type is
// not in the vocabulary, which the caller logs.
bool HandleEmsElement(IEmsPlayer& ioPlayer, const TiXmlElement& inEms, EmsOrigin inOrigin);

#endif
