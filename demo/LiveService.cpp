/*
 * Serves a demo school's live lessons: the course directory, each lesson and its task, the tickets
 * that lead into a live room, the replays and the room's own endpoints. install() builds the
 * service and registers its handlers on the server; each handler then computes its reply on
 * request from the constant lesson table, the clock and the accounts. Lesson times are offsets
 * from now, so a lesson keeps its place in time whenever it is asked for. The play address, the
 * chat socket and the ticket counters can change between requests and sit behind one mutex in
 * State. A client posts for a ticket first and then reads it repeatedly until the room details
 * appear.
 */
#include "demo/LiveService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <string_view>

namespace demo {

namespace {

// In seconds, the unit of now() and of the offsets in the table.
constexpr std::int64_t kHour = 3600;

// Chooses the "extra" block of a ready ticket. Web adds none, so the client is left with "roomUrl"
// alone.
enum class Provider { Own, Halvic, Lumbrix, Web };
// Chooses the reply of the replay route and whether a lesson calls its replay generated. It is
// separate from Provider: a lesson of any provider may have None.
enum class Replay { None, Hls, Halvic, Lumbrix };

// One live task of plan 5, which is also the lesson of the same id (the newer
// screens open it as a task, the older ones as a lesson): its times relative
// to now, its room's provider and its replay.
struct LiveLesson {
    const char* id;
    const char* title;
    // Seconds from the moment of the request, negative for a start in the past. With -600 and a
    // length of 3600, a lesson began ten minutes ago and has fifty minutes left at every request.
    std::int64_t startFromNow;
    std::int64_t length;
    Provider provider;
    Replay replay;
};

// The order here is the order of the directory. A new row gets its task, lesson, ticket and replay
// routes from the loop in installRoutes(), so ids must be unique because they form the paths.
constexpr LiveLesson kLessons[] = {
    {"51", "图表美化直播课", -3 * kHour, kHour, Provider::Own, Replay::Hls},
    {"52", "函数公式直播课", -10 * 60, kHour, Provider::Own, Replay::None},
    {"53", "数据透视表实战", 3 * kHour, kHour, Provider::Own, Replay::None},
    {"55", "Halvic 直播课", -10 * 60, kHour, Provider::Halvic, Replay::None},
    {"56", "Lumbrix 直播课", -10 * 60, kHour, Provider::Lumbrix, Replay::None},
    {"57", "网页直播课", -10 * 60, kHour, Provider::Web, Replay::None},
    {"58", "往期直播答疑", -26 * kHour, kHour, Provider::Own, Replay::None},
    {"59", "Halvic 直播回放", -27 * kHour, kHour, Provider::Halvic, Replay::Halvic},
    {"60", "Lumbrix 直播回放", -28 * kHour, kHour, Provider::Lumbrix, Replay::Lumbrix},
};

// Oldest first: the list route stamps them with rising times, and the latest route takes the last
// one.
const char* const kAnnouncements[] = {
    "欢迎来到直播教室", "本节课讲数据透视表", "课件已上传到资料区", "课后请完成练习", "下节课周四晚上七点",
};

QString utf8(const char* text) { return QString::fromUtf8(text); }

Reply liveReply(const QJsonObject& object) { return Reply::json(200, compactJson(object)); }
Reply liveListReply(const QJsonArray& array) {
    return Reply::json(200, QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString());
}

}  // namespace

// What the setters and the request handlers share. Take the mutex for every access to the other
// fields.
struct LiveService::State {
    std::mutex mutex;
    // Used until setPlayUrl() replaces it; tickets that become ready afterwards carry the new
    // address.
    std::string playUrl = "rtmp://127.0.0.1/live";
    std::string imSocket;
    // Number of reads since the ticket was last issued. A missing entry means it was never issued,
    // which the ticket route answers with 404; an entry of 0 is a fresh ticket.
    std::map<std::string, int> ticketReads;  // by ticket number
};

// The handlers keep only weak pointers, so the caller must hold on to the returned service; once
// it is released, its routes answer 503. Registration comes after construction because those weak
// pointers need an existing shared_ptr.
std::shared_ptr<LiveService> LiveService::install(SchoolServer& server, const Accounts& accounts, Clock clock) {
    auto service = std::make_shared<LiveService>(server, accounts, std::move(clock));
    service->installRoutes(server, service);
    return service;
}

// Keeps references to the server and the accounts, so both must outlive the service. The server is
// const here, which is why installRoutes() is passed a mutable one separately.
LiveService::LiveService(const SchoolServer& server, const Accounts& accounts, Clock clock)
    : server_(server), accounts_(accounts), clock_(std::move(clock)), state_(std::make_shared<State>()) {}

// Reads the file anew on each call, so an edited fixture shows in the next directory reply. Text
// that is not a JSON object gives an empty object, just like a missing file.
QJsonObject LiveService::videoTask() const {
    QFile file(QString::fromStdString(server_.fixturesDir()) + QStringLiteral("/lessons/course_5_task_54.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    QString base = QString::fromStdString(server_.baseUrl());
    // baseUrl() ends in a slash, as the joins further down rely on. Dropping it here lets the
    // fixture write a path with its own slash after the placeholder without doubling it.
    base.chop(1);
    text.replace("{{base}}", base.toUtf8());
    return QJsonDocument::fromJson(text).object();
}

// An empty clock function means the system clock. All lesson and announcement times come through
// here, so a test clock moves them together.
std::int64_t LiveService::now() const {
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// May be called while requests are being answered; the lock keeps a handler from copying a
// half-written string.
void LiveService::setPlayUrl(const std::string& url) {
    std::lock_guard lock(state_->mutex);
    state_->playUrl = url;
}

void LiveService::setImSocketAddress(const std::string& address) {
    std::lock_guard lock(state_->mutex);
    state_->imSocket = address;
}

// `self` must own this same object, since the handlers reach the service only through it. The
// route helpers are used only during this call, while the handlers they register stay with the
// server.
void LiveService::installRoutes(SchoolServer& server, const std::shared_ptr<LiveService>& self) {
    std::weak_ptr<LiveService> weak = self;
    // Every handler holds the service weakly: the server outlives no service it calls.
    auto route = [&server, weak](const char* method, const std::string& path,
                                 std::function<Reply(LiveService&, const RecordedRequest&)> answer) {
        server.setHandler(method, path, [weak, answer](const RecordedRequest& r) {
            // lock() yields a shared pointer that keeps the service alive until the answer is
            // finished, even if its owner lets go meanwhile.
            std::shared_ptr<LiveService> service = weak.lock();
            return service ? answer(*service, r) : Reply::error(503, "live service gone", 503);
        });
    };

    auto taskJson = [](const LiveService& s, const LiveLesson& l) {
        // The clock is read once, so start and end always lie exactly one length apart, and the
        // outer times match those in "activity".
        const std::int64_t start = s.now() + l.startFromNow;
        // Also serves as the number and the sequence, and with a "5" in front as the activity id:
        // lesson 51 has activity 551.
        const QString id = utf8(l.id);
        return QJsonObject{{"id", id},
                           {"courseId", "5"},
                           {"categoryId", "501"},
                           {"activityId", "5" + id},
                           {"title", utf8(l.title)},
                           {"isFree", "0"},
                           {"isOptional", "0"},
                           {"status", "published"},
                           {"type", "live"},
                           {"mode", "lesson"},
                           {"number", id},
                           {"seq", id},
                           {"lock", false},
                           {"startTime", QString::number(start)},
                           {"endTime", QString::number(start + l.length)},
                           {"activity", QJsonObject{{"id", "5" + id},
                                                    {"title", utf8(l.title)},
                                                    {"mediaType", "live"},
                                                    {"remark", "<p>" + utf8(l.title) + "：老师在线讲解，课后可回看。</p>"},
                                                    {"startTime", QString::number(start)},
                                                    {"endTime", QString::number(start + l.length)}}}};
    };

    route("GET", "/api/courses/5/items", [taskJson](LiveService& s, const RecordedRequest&) {
        // The chapter comes first, and the tasks point to it through "parentId" 501.
        QJsonArray items{QJsonObject{{"id", "501"}, {"courseId", "5"}, {"type", "chapter"}, {"itemType", "chapter"},
                                     {"number", "1"}, {"seq", "1"}, {"title", "第一章 直播课"}, {"parentId", "0"}}};
        // Loaded once, before the loop. If the fixture is missing, the directory simply goes
        // without that task.
        const QJsonObject video = s.videoTask();
        for (const LiveLesson& l : kLessons) {
            // The plan's recorded guide sits between the class to come and the Halvic class.
            if (std::string_view(l.id) == "55" && !video.isEmpty())
                items.append(QJsonObject{{"id", video.value("id")}, {"courseId", "5"}, {"type", "task"},
                                         {"itemType", "task"}, {"title", video.value("title")},
                                         {"parentId", "501"}, {"task", video}});
            items.append(QJsonObject{{"id", utf8(l.id)}, {"courseId", "5"}, {"type", "task"}, {"itemType", "task"},
                                     {"title", utf8(l.title)}, {"parentId", "501"}, {"task", taskJson(s, l)}});
        }
        return liveListReply(items);
    });

    // The handlers below capture `l` by reference. That works because it refers to an element of
    // kLessons, which lasts as long as the program; a row copied into the loop variable would be
    // gone by the time of a request.
    for (const LiveLesson& l : kLessons) {
        const std::string id = l.id;
        route("GET", "/api/courses/5/tasks/" + id,
              [taskJson, &l](LiveService& s, const RecordedRequest&) { return liveReply(taskJson(s, l)); });
        // The task's lesson: what both generations open by its id.
        route("GET", "/api/lessons/" + id, [&l](LiveService& s, const RecordedRequest&) {
            const std::int64_t start = s.now() + l.startFromNow;
            const QString id = utf8(l.id);
            // "length" is in minutes, so 3600 seconds become "60". "replayStatus" comes from the
            // same field the replay route tests, so the two agree.
            return liveReply({{"id", id},
                              {"courseId", "5"},
                              {"chapterId", "501"},
                              {"number", id},
                              {"seq", id},
                              {"title", utf8(l.title)},
                              {"type", "live"},
                              {"status", "published"},
                              {"free", "0"},
                              {"liveProvider", "1"},
                              {"replayStatus", l.replay == Replay::None ? "ungenerated" : "generated"},
                              {"startTime", QString::number(start)},
                              {"endTime", QString::number(start + l.length)},
                              {"length", QString::number(l.length / 60)},
                              {"summary", "<p>" + utf8(l.title) + "：老师在线讲解，课后可回看。</p>"}});
        });
        // One fixed number per lesson, such as "52-1", so the path for reading it can be
        // registered up front. All accounts that open the lesson share the ticket and its counter.
        const std::string ticket = id + "-1";
        route("POST", "/api/lessons/" + id + "/live_tickets", [ticket](LiveService& s, const RecordedRequest& r) {
            if (!s.accounts_.findByToken(r.header("X-AUTH-TOKEN")))
                return Reply::error(401, "请先登录", 401);
            std::lock_guard lock(s.state_->mutex);
            // Issues the ticket, or starts the count again if it was already issued, so posting
            // anew brings back the "waiting" replies.
            s.state_->ticketReads[ticket] = 0;
            return liveReply({{"no", QString::fromStdString(ticket)}});
        });
        route("GET", "/api/lessons/" + id + "/live_tickets/" + ticket,
              [ticket, &l](LiveService& s, const RecordedRequest& r) {
                  // Kept beyond the login check because the account's id and nickname go into the
                  // room details.
                  const std::optional<Account> account = s.accounts_.findByToken(r.header("X-AUTH-TOKEN"));
                  if (!account)
                      return Reply::error(401, "请先登录", 401);
                  std::string playUrl;
                  {
                      // Held only for the counter and the copy of the play address; the long reply
                      // below is built without it.
                      std::lock_guard lock(s.state_->mutex);
                      auto reads = s.state_->ticketReads.find(ticket);
                      if (reads == s.state_->ticketReads.end())
                          return Reply::error(404, "直播票不存在", 404);
                      // Compares the old count and then raises it. With kReadsBeforeRoom at 2, the
                      // reads that find 0 and 1 get "waiting", and the third finds 2 and gets the
                      // room.
                      if (reads->second++ < kReadsBeforeRoom)
                          return liveReply({{"no", QString::fromStdString(ticket)}, {"status", "waiting"}});
                      playUrl = s.state_->playUrl;
                  }
                  const std::string base = s.server_.baseUrl();
                  // Common to all providers. The path is joined straight to the base, giving
                  // "mobile/main#/live/52" behind it for lesson 52.
                  QJsonObject reply{{"no", QString::fromStdString(ticket)},
                                    {"roomUrl", QString::fromStdString(base) + "mobile/main#/live/" + utf8(l.id)}};
                  const QString nickname = QString::fromStdString(account->nickname);
                  switch (l.provider) {
                  case Provider::Own: {
                      const std::int64_t start = s.now() + l.startFromNow;
                      // These values must match the room routes below: "token" is what they expect
                      // as "auth-token", "roomNo" is part of their path, "clientId" selects the
                      // client record, and "requestUrl" is the prefix they live under.
                      reply.insert("extra",
                                   QJsonObject{{"provider", "vantorel"},
                                               {"title", utf8(l.title)},
                                               {"liveStatus", "living"},
                                               {"clientId", QString::fromStdString(account->id)},
                                               {"clientName", nickname},
                                               {"role", "student"},
                                               {"convNo", kConvNo},
                                               {"token", kRoomToken},
                                               {"roomNo", kRoomNo},
                                               {"beginTime", QString::number(start)},
                                               {"endTime", QString::number(start + l.length)},
                                               {"flashDebug", false},
                                               {"requestUrl", QString::fromStdString(base) + "live"},
                                               {"play", QJsonObject{{"url", QString::fromStdString(playUrl)},
                                                                    {"stream", kPlayStream}}}});
                      break;
                  }
                  case Provider::Halvic: {
                      const std::string domain = s.server_.halvicDomain();
                      // Asked for at each read, so a domain that becomes known later shows up
                      // without registering the routes again. Until then the placeholder is sent
                      // as it stands.
                      reply.insert("extra", QJsonObject{{"provider", "halvic"},
                                                        {"domain", QString::fromStdString(
                                                                       domain.empty() ? "{{halvic}}" : domain)},
                                                        {"serviceType", "webcast"},
                                                        {"roomNumber", "2001"},
                                                        {"nickName", nickname},
                                                        {"joinPwd", "demo-join"},
                                                        {"k", "demo-k"}});
                      break;
                  }
                  case Provider::Lumbrix:
                      reply.insert("extra", QJsonObject{{"provider", "lumbrix"}, {"access_token", kLumbrixToken}});
                      break;
                  case Provider::Web:
                      break;
                  }
                  return liveReply(reply);
              });
        // Needs no account token, unlike the tickets. The cases return one by one, so only Hls
        // reaches the last reply.
        route("GET", "/api/lessons/" + id + "/replay", [&l](LiveService& s, const RecordedRequest&) {
            if (l.replay == Replay::None)
                return liveReply({{"nonsupport", true}});
            if (l.replay == Replay::Lumbrix)
                return liveReply({{"extra", QJsonObject{{"provider", "lumbrix"}, {"access_token", kLumbrixReplayToken}}}});
            if (l.replay == Replay::Halvic) {
                // The provider's recorded lecture of room "3001", no site login needed.
                const std::string domain = s.server_.halvicDomain();
                return liveReply({{"extra", QJsonObject{{"provider", "halvic"},
                                                        {"domain", QString::fromStdString(
                                                                       domain.empty() ? "{{halvic}}" : domain)},
                                                        {"roomNumber", "3001"},
                                                        {"loginAccount", ""},
                                                        {"vodPwd", kHalvicVodPassword},
                                                        {"loginPwd", ""},
                                                        {"serviceType", "webcast"},
                                                        {"k", "demo-k"}}}});
            }
            return liveReply({{"url", QString::fromStdString(s.server_.baseUrl()) + "hls/lesson-1/playlist.m3u8"},
                              {"extra", QJsonObject{{"provider", "vantorel"}}}});
        });
    }

    // The own live service.
    auto roomRoute = [route](const std::string& rest, std::function<Reply(LiveService&, const RecordedRequest&)> answer) {
        // Wraps route() for the room's endpoints: it puts the room's path in front and checks the
        // token before `answer` runs, so the handlers below need no check of their own. A new room
        // endpoint should be added through this helper.
        route("GET", std::string("/live/rooms/") + kRoomNo + rest,
              [answer](LiveService& s, const RecordedRequest& r) {
                  if (r.header("auth-token") != kRoomToken)
                      return Reply::error(401, "auth-token required", 401);
                  return answer(s, r);
              });
    };
    // Fixed reply: the room reports itself started whatever the lesson times say.
    roomRoute("/status", [](LiveService&, const RecordedRequest&) {
        return liveReply({{"status", "start"}, {"ban", false}});
    });
    roomRoute("/socket_token", [](LiveService& s, const RecordedRequest&) {
        QJsonObject reply{{"loginToken", "demo-login-token"}, {"joinToken", "demo-join-token"}};
        // Covers both the test and the copy, so they see the same address even if
        // setImSocketAddress() runs at that moment.
        std::lock_guard lock(s.state_->mutex);
        if (!s.state_->imSocket.empty())
            reply.insert("servers", QJsonObject{{"0", QString::fromStdString(s.state_->imSocket)}});
        return liveReply(reply);
    });
    for (const char* token : {Accounts::kStudentToken, Accounts::kGuestToken}) {
        // Looked up while installing, not per request: the path needs the id now, and the handler
        // keeps its own copy of the account. A token without an account gets no client route.
        const std::optional<Account> account = accounts_.findByToken(token);
        if (!account)
            continue;
        roomRoute("/clients/" + account->id, [account](LiveService&, const RecordedRequest&) {
            const QString id = QString::fromStdString(account->id);
            return liveReply({{"id", id},
                              {"appId", "demo"},
                              {"accountId", id},
                              {"roomNo", kRoomNo},
                              {"clientId", id},
                              {"clientName", QString::fromStdString(account->nickname)},
                              {"role", "student"},
                              {"ban", false},
                              {"lastLoginTime", "1801789200"},
                              {"createdTime", "1801789200"},
                              {"updatedTime", "1801789200"}});
        });
    }
    roomRoute("/announcements", [](LiveService& s, const RecordedRequest&) {
        QJsonArray list;
        const std::int64_t now = s.now();
        // Starts five steps of 600 seconds back, one for each announcement, so they are 50, 40,
        // 30, 20 and 10 minutes old. The 5 must follow the length of kAnnouncements, or the newest
        // would drift from that age.
        std::int64_t at = now - 5 * 600;
        for (const char* text : kAnnouncements) {
            list.append(QJsonObject{{"content", utf8(text)}, {"createdTime", QString::number(at)}});
            at += 600;
        }
        return liveListReply(list);
    });
    roomRoute("/announcements/latest", [](LiveService&, const RecordedRequest&) {
        // The same text that ends the list above, found through the array's size so that it
        // follows when announcements are added.
        return liveReply({{"content", utf8(kAnnouncements[std::size(kAnnouncements) - 1])}});
    });
}

}  // namespace demo
