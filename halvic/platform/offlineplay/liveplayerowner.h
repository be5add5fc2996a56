// What an inner live player (RTMP, HTTP, HLS) reports to the facade that owns
// it. The facade may destroy the player during OnJoin(8) and OnReconnecting.
#ifndef HALVIC_OFFLINEPLAY_LIVEPLAYEROWNER_H
#define HALVIC_OFFLINEPLAY_LIVEPLAYEROWNER_H

#include "userstatus.h"

class ILivePlayerOwner {
public:
    // 6 joined; 8 no connection after four tries; other codes are join failures.
    virtual void OnJoin(int nResult) = 0;
    virtual void OnReconnecting() = 0;
    // The player rebuilt its signalling while its queued media kept playing.
    virtual void OnJoin2() {}
    // The player hands back the status it kept, so a new player restores it.
    virtual void SetUserStatus(const UserStatusRecord& status) = 0;

protected:
    virtual ~ILivePlayerOwner() = default;
};

#endif
