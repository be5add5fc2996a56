#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace demo {

// The demo school's live lessons, timed by the service's clock (seconds
// since 1970; the system's by default, tests and the walk give theirs):
//   GET /api/courses/5/items, GET /api/courses/5/tasks/<id> and
//       GET /api/lessons/<id> (the task's lesson, the same id in both screen
//       generations): plan 5's directory with its live tasks: 51 ended
//       (replays the demo HLS lesson), 52 running (own room 3), 53 in three
//       hours (own room), 55 running (Halvic room "2001", over RTMP), 56
//       running (Lumbrix), 57 running (a web room), 58 ended (no replay), 59
//       ended (replays the Halvic provider's recorded room "3001"), 60 ended
//       (replays the Lumbrix provider's recorded class "lbdemo-playback");
//       task 54, the recorded guide, is the fixture's video task.
//   POST /api/lessons/<id>/live_tickets {device} -> {"no": "<id>-<n>"};
//   GET /api/lessons/<id>/live_tickets/<no>: the ticket, without "roomUrl"
//       for its first kReadsBeforeRoom reads, then with its provider's
//       "extra" (none for the web room); an unknown ticket is a 404 error.
//   GET /api/lessons/<id>/replay {device}: the ended lessons' replays (the HLS
//       lesson through "vantorel", the Halvic lecture's "extra" with its
//       "domain" (the provider's site, "{{halvic}}" until it is known),
//       "roomNumber", "loginAccount", "vodPwd", "loginPwd", "serviceType"
//       and "k", the Lumbrix class's {"provider": "lumbrix", "access_token"},
//       or "nonsupport"); others "nonsupport".
// The school's own live service under "/live" (the "auth-token" header must
// be the room's token, else a 401 error):
//   GET /live/rooms/3/status -> {"status": "start", "ban": false}
//   GET /live/rooms/3/socket_token -> {"servers": {"0": <IM socket>},
//       "loginToken", "joinToken"}; without an IM socket no "servers"
//   GET /live/rooms/3/clients/<user id> -> the client record (client id = user id)
//   GET /live/rooms/3/announcements -> five announcements, newest last
//   GET /live/rooms/3/announcements/latest -> {"content": the newest}
// Tickets need a known account's token ("X-AUTH-TOKEN"): its id is the
// room's client id.
class LiveService {
public:
    using Clock = std::function<std::int64_t()>;

    static constexpr int kReadsBeforeRoom = 2;
    static constexpr const char* kRoomNo = "3";
    static constexpr const char* kRoomToken = "demo-room-token";
    static constexpr const char* kConvNo = "live-room-3";
    static constexpr const char* kPlayStream = "room-3";
    static constexpr const char* kLumbrixToken = "lbdemo-live";
    // Task 59's replay: the Halvic provider's recorded room "3001" and the
    // lecture password its site asks for.
    static constexpr const char* kHalvicReplayTask = "59";
    static constexpr const char* kHalvicVodPassword = "demo-vod";
    // Task 60's replay: the Lumbrix provider's recorded demo class.
    static constexpr const char* kLumbrixReplayTask = "60";
    static constexpr const char* kLumbrixReplayToken = "lbdemo-playback";

    // Answers the routes above on `server` from now on; `accounts` outlive it.
    static std::shared_ptr<LiveService> install(SchoolServer& server, const Accounts& accounts, Clock clock = {});

    LiveService(const SchoolServer& server, const Accounts& accounts, Clock clock);

    // The room's RTMP application ("rtmp://127.0.0.1:<port>/live"); the
    // stream is kPlayStream. Default: the standard port.
    void setPlayUrl(const std::string& url);
    // The IM socket the room chat connects to ("ws://..."); none: empty.
    void setImSocketAddress(const std::string& address);

    std::int64_t now() const;
    // Plan 5's recorded guide (task 54), as the fixture folder has it; empty when missing.
    QJsonObject videoTask() const;

    struct State;

private:
    void installRoutes(SchoolServer& server, const std::shared_ptr<LiveService>& self);

    const SchoolServer& server_;
    const Accounts& accounts_;
    Clock clock_;
    std::shared_ptr<State> state_;
};

}  // namespace demo
