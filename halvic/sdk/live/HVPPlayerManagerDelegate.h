/*
 * Defines the events a live class can raise towards its host, as virtual methods with empty bodies
 * and one enum value for each. An event passes a gate first: HVPPlayerManager::tell() asks
 * respondsTo() with the enum value and calls the method only on a yes, so an override whose value
 * isn't answered for stays silent. Each method gets the manager that raised the event as its first
 * argument.
 */
#pragma once

#include "halvic/sdk/live/HVPUserInfo.h"
#include "halvic/sdk/live/chat/HVPChatMessage.h"
#include "halvic/sdk/live/chat/HVPQaData.h"
#include "halvic/sdk/live/vote/HVPInvestigation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class HVPPlayerManager;

// What a live class reports to its host. Every method is optional: the
// manager calls one only when respondsTo() answers yes for it. The manager
// holds its delegate weakly. Main thread.
class HVPPlayerManagerDelegate : public QObject {
public:
    // The methods in protocol order.
    enum class Method {
        didReceiveSelfJoinResult,
        // Both join-result methods share one name, so the overload with the data centre needs a
        // value of its own; a host may answer yes to either or both.
        didReceiveSelfJoinResultCurrentIDC,
        didReceiveSubjectInfo,
        willReconnect,
        willBuffer,
        didSelfLeaveFor,
        didUserJoin,
        didUserLeave,
        didUserStatusChange,
        didReceiveAudioData,
        didVideoBegin,
        didVideoEnd,
        didDocumentClose,
        didDocumentSwitch,
        didSetChatEnable,
        didSetQaEnable,
        isSelfMute,
        isPaused,
        didReceiveChatMessage,
        didReceiveQaData,
        didReceiveInvestigation,
        didReceiveBroadcastMessage,
        onlineNum,
        didReceiveMediaInvitation,
        didReceiveMediaModuleFocus,
        didReceiveMediaScreenStatus,
        didReceiveLiveText,
        didReceiveRollCall,
        didReceiveLottryInfo,
        didReceiveVideoData,
    };

    // Asked again before each call that tell() makes, so the answer may change while the class
    // runs.
    virtual bool respondsTo(Method method) const = 0;

    // A join ended: 6 joined, else why it failed; the second form carries
    // the data centre (none for the manager's own results).
    virtual void didReceiveSelfJoinResult(HVPPlayerManager&, int64_t) {}
    virtual void didReceiveSelfJoinResult(HVPPlayerManager&, int64_t, const std::optional<QString>&) {}
    virtual void didReceiveSubjectInfo(HVPPlayerManager&, const QString&) {}
    virtual void willReconnect(HVPPlayerManager&) {}
    virtual void willBuffer(HVPPlayerManager&, bool) {}
    virtual void didSelfLeaveFor(HVPPlayerManager&, int64_t) {}
    virtual void didUserJoin(HVPPlayerManager&, const HVPUserInfo&) {}
    virtual void didUserLeave(HVPPlayerManager&, const HVPUserInfo&) {}
    virtual void didUserStatusChange(HVPPlayerManager&, const HVPUserInfo&) {}
    // Bytes, length, level. The sinks pass on the core's pointer without copying, so copy whatever
    // is needed after the call.
    virtual void didReceiveAudioData(HVPPlayerManager&, const uint8_t*, uint32_t, uint32_t) {}
    virtual void didVideoBegin(HVPPlayerManager&) {}
    virtual void didVideoEnd(HVPPlayerManager&) {}
    virtual void didDocumentClose(HVPPlayerManager&) {}
    virtual void didDocumentSwitch(HVPPlayerManager&) {}
    virtual void didSetChatEnable(HVPPlayerManager&, bool) {}
    virtual void didSetQaEnable(HVPPlayerManager&, bool) {}
    virtual void isSelfMute(HVPPlayerManager&, bool) {}
    // True means paused: the sink negates the core's playing flag.
    virtual void isPaused(HVPPlayerManager&, bool) {}
    virtual void didReceiveChatMessage(HVPPlayerManager&, const HVPChatMessage&) {}
    // The question comes first, then its answer if there is one.
    virtual void didReceiveQaData(HVPPlayerManager&, const QList<HVPQaData>&) {}
    // The list is empty when parsing the vote gave no result.
    virtual void didReceiveInvestigation(HVPPlayerManager&, const HVPInvestigationList&) {}
    virtual void didReceiveBroadcastMessage(HVPPlayerManager&, const QString&, int64_t) {}
    virtual void onlineNum(HVPPlayerManager&, uint64_t) {}
    virtual void didReceiveMediaInvitation(HVPPlayerManager&, int64_t, bool) {}
    virtual void didReceiveMediaModuleFocus(HVPPlayerManager&, uint64_t) {}
    virtual void didReceiveMediaScreenStatus(HVPPlayerManager&, bool) {}
    // Text first, then language, the reverse of the core's order.
    virtual void didReceiveLiveText(HVPPlayerManager&, const QString&, const QString&) {}
    virtual void didReceiveRollCall(HVPPlayerManager&, uint64_t) {}
    virtual void didReceiveLottryInfo(HVPPlayerManager&, const QString&, int64_t) {}
    // Frame bytes, then height and width, as the core gave them.
    virtual void didReceiveVideoData(HVPPlayerManager&, const uint8_t*, int32_t, int32_t) {}
};
