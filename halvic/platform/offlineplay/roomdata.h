// The room's state as the service reports it (participants, resources,
// question history) and the XML texts a participant sends into the room
// (chat lines, roll-call answers). Shared by the live players; the RTMP
// player receives the texts as notifies, the others as modules.
#ifndef HALVIC_OFFLINEPLAY_ROOMDATA_H
#define HALVIC_OFFLINEPLAY_ROOMDATA_H

#include <cstdint>
#include <ctime>
#include <string>

class IRtmpPlayerSink;
class TiXmlElement;

// One OnUserStatus per `roster` child of the full list ("RosterInfoHistroy")
// or, without one, of the change ("RosterInfoNotify"); false when neither is there.
bool DeliverRoster(IRtmpPlayerSink& ioSink, const std::string& inText);
// One OnUserStatus per `roster` child of inList.
void DeliverRosterList(IRtmpPlayerSink& ioSink, const TiXmlElement& inList);

struct RoomResources {
    uint32_t publicChatId = 0;
    uint32_t publicAskId = 0;
    bool hasPublicChatId = false;
    bool hasPublicAskId = false;
};
// Reads the `Resource` elements of the first `ResourceInfo`, up to the first
// one without name or value; false when there is no `ResourceInfo` or the
// scan ended at such an element (what was read before it is kept).
bool ReadRoomResources(const std::string& inText, RoomResources& outResources);

// One OnQa per `qa` child of "QaHistroy" (flag false); false without it.
bool DeliverQaHistory(IRtmpPlayerSink& ioSink, const std::string& inText);

// Character data that keeps a "]]>" inside it: each one is split across two
// sections, so the section cannot end early.
std::string CDataSection(const std::string& inText);

// The chat line a participant sends: group "1" to the room, "0" to one person.
std::string BuildChatElement(bool inToAll, const std::string& inEscapedUserName, uint64_t inUserId,
                             const std::string& inText, const std::string& inRichText);

// The answer to a "rollCall2".
std::string BuildRollCall2Ack(uint64_t inUserId, time_t inNow);

#endif
