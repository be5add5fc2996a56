// The demo school as scripts/demo runs it, walked the way the app walks it:
// from the tabs' first requests, every course set, plan, task, lesson,
// classroom, member record, user and school address that a reply names is
// asked for on the app's own paths, logged in as the demo student. A link
// that answers 404 or an error the data does not mean fails the walk, and
// the walk must reach a live lesson of every kind.

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"
#include "tests/support/EventLoop.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using demo::Accounts;

// The student's membership refusals the school means: plan 3's term is over.
const std::map<std::string, std::string> kMeantRefusals = {{"3", "member.expired"}};

// The app's own lesson path and the live page's ticket retries.
constexpr const char* kLessonQuery = "?hls_encryption=1";
// The reads follow one another without a pause, so this bounds the number of requests and not a
// length of time.
constexpr int kTicketReads = 32;

// Ids come as JSON numbers or as strings, and both must give the same key. A number goes through
// qint64 so that 12 becomes "12" and not "12.000000"; null, a missing key or an object becomes "".
std::string text(const QJsonValue& value) {
    if (value.isDouble())
        return std::to_string(qint64(value.toDouble()));
    return value.toString().toStdString();
}

// A missing or unreadable value counts as 0, so a task without times falls into the replay branch
// of live().
qint64 number(const QJsonValue& value) { return value.isDouble() ? qint64(value.toDouble()) : value.toString().toLongLong(); }

// Walks depth first from course sets and classrooms to plans, tasks and lessons. Each id is marked
// before its requests go out, so replies that name each other cannot loop. Problems are gathered
// in failures_ and the walk goes on, so one run shows them all.
class SchoolWalk {
public:
    explicit SchoolWalk(int port) : port_(port), base_("http://127.0.0.1:" + std::to_string(port)) {}

    // Asks like the app: both tokens, the REST API's media type.
    QJsonValue ask(const std::string& method, const std::string& path, const httplib::Params& form = {}) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(20, 0);
        const httplib::Headers headers{{"token", Accounts::kStudentToken}, {"X-AUTH-TOKEN", Accounts::kStudentToken},
                                       {"Accept", "application/vnd.edusoho.v2+json"}};
        const httplib::Result res =
            method == "POST" ? client.Post(path.c_str(), headers, form) : client.Get(path.c_str(), headers);
        // Counted before the outcome is known, so requests without an answer are in the total too.
        ++asked_;
        // A failed request gives a null value. Callers need no check of their own: its array is
        // empty and its keys are undefined, so that branch of the walk simply ends.
        if (!res) {
            failures_.push_back(method + " " + path + ": no answer");
            return {};
        }
        if (res->status != 200) {
            failures_.push_back(method + " " + path + " -> " + std::to_string(res->status));
            return {};
        }
        // Pictures and media pass on their status alone; only JSON is read further.
        const std::string type = res->get_header_value("Content-Type");
        if (type.find("json") == std::string::npos)
            return {};
        // The brackets let a bare value through, since a Qt document must have an array or object
        // at its top: a body of true is parsed as [true] and taken out again. An empty body
        // becomes [] and yields an undefined value.
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray("[") + QByteArray::fromStdString(res->body) + "]");
        const QJsonValue value = document.array().at(0);
        // A reply with status 200 may still carry an error object. It is recorded here, but the
        // value is returned and searched for links like any other.
        if (value.isObject() && value.toObject().contains("error"))
            failures_.push_back(method + " " + path + " -> error " +
                                QJsonDocument(value.toObject().value("error").toObject()).toJson(QJsonDocument::Compact).toStdString());
        collectLinks(value);
        return value;
    }

    void walkFromTheTabs() {
        // The explore tab: its channels and posters.
        for (const QJsonValue channel : ask("GET", "/api/app/channels").toArray()) {
            // The channel's type decides whether its ids are course sets or classrooms; other
            // types are passed over.
            const QString type = channel["type"].toString();
            for (const QJsonValue item : channel["data"].toArray()) {
                if (type == "course" || type == "live")
                    courseSet(text(item["id"]));
                else if (type == "classroom")
                    classroom(text(item["id"]));
            }
        }
        for (const QJsonValue banner : ask("POST", "/mapi_v2/School/getSchoolBanner").toArray()) {
            if (banner["action"].toString() == "course")
                plan(text(banner["params"]));
        }
        // The messages tab: the notices the IM history brings, and the friends' chats.
        liveNotices();
        for (const QJsonValue person : ask("GET", "/api/me/friends").toObject()["data"].toArray()) {
            if (!person["id"].isString())
                continue;
            const std::string id = text(person["id"]);
            const QJsonValue user = ask("POST", "/mapi_v2/User/getUserInfo", {{"userId", id}});
            if (user["nickname"] != person["nickname"])
                failures_.push_back("user " + id + " is \"" + user["nickname"].toString().toStdString() +
                                    "\" but the friend list names \"" + person["nickname"].toString().toStdString() + "\"");
        }
        // Drained last, because every request above may add links. A JSON reply fetched here can
        // add more, and seenLinks_ keeps the loop finite. The link is copied before pop_front()
        // destroys it.
        while (!links_.empty()) {
            const std::string link = links_.front();
            links_.pop_front();
            ask("GET", link);
        }
    }

    const std::vector<std::string>& failures() const { return failures_; }
    const std::set<std::string>& reached() const { return reached_; }
    int asked() const { return asked_; }

private:
    void courseSet(const std::string& id) {
        // insert() reports false in second for an id already there, so a set named by several
        // channels is walked once.
        if (!courseSets_.insert(id).second)
            return;
        ask("GET", "/api/course_sets/" + id);
        ask("GET", "/api/course_sets/" + id + "/reviews");
        ask("GET", "/api/course_sets/" + id + "/latest_members");
        for (const QJsonValue record : ask("GET", "/api/course_sets/" + id + "/courses").toArray())
            plan(text(record["id"]));
        for (const QJsonValue member : ask("GET", "/api/me/course_sets/" + id + "/course_members").toArray())
            membership(text(member["courseId"]), member.toObject());
    }

    void classroom(const std::string& id) {
        if (!classrooms_.insert(id).second)
            return;
        ask("GET", "/api/classrooms/" + id);
        ask("GET", "/api/classrooms/" + id + "/members");
        ask("GET", "/api/me/classroom_members/" + id);
        // The list may be a bare array or an object that holds it under "resources"; both are
        // accepted.
        const QJsonValue plans = ask("GET", "/api/classrooms/" + id + "/courses");
        for (const QJsonValue record : plans.isArray() ? plans.toArray() : plans["resources"].toArray())
            plan(text(record["id"]));
    }

    // Any code but "success" fails unless kMeantRefusals lists that very code for that plan:
    // "member.expired" passes for plan 3, but fails for plan 4, as does another refusal for plan
    // 3. A member without a code fails as well.
    void membership(const std::string& planId, const QJsonObject& member) {
        const QString code = member["access"]["code"].toString();
        const auto meant = kMeantRefusals.find(planId);
        if (code != "success" && (meant == kMeantRefusals.end() || meant->second != code.toStdString()))
            failures_.push_back("the student's membership of plan " + planId + " refuses with " + code.toStdString());
    }

    void plan(const std::string& id) {
        // An empty id comes from a record or poster that names none, and would otherwise ask for
        // "/api/courses/".
        if (id.empty() || !plans_.insert(id).second)
            return;
        ask("GET", "/api/courses/" + id);
        ask("GET", "/api/courses/" + id + "/reviews");
        ask("GET", "/api/courses/" + id + "/members");
        ask("GET", "/api/courses/" + id + "/trial_tasks/first");
        // A reply without "access" holds no membership to judge and is let pass.
        const QJsonValue member = ask("GET", "/api/me/course_members/" + id);
        if (member.isObject() && member.toObject().contains("access"))
            membership(id, member.toObject());
        for (const QJsonValue item : ask("GET", "/api/courses/" + id + "/items?onlyPublished=1").toArray()) {
            if (item["task"].isObject())
                task(id, item["task"].toObject());
        }
    }

    void task(const std::string& planId, const QJsonObject& listed) {
        const std::string id = text(listed["id"]);
        // The key holds the plan too, so a task id listed under two plans is checked under both.
        // The slash keeps plan 1 with task 23 apart from plan 12 with task 3.
        if (!tasks_.insert(planId + "/" + id).second)
            return;
        // If this request fails, the loaded type is undefined and differs from the listed one, so
        // a second failure line follows the first.
        const QJsonValue loaded = ask("GET", "/api/courses/" + planId + "/tasks/" + id);
        if (loaded["type"] != listed["type"])
            failures_.push_back("plan " + planId + "'s task " + id + " is listed as " + text(listed["type"]) +
                                " but answers " + text(loaded["type"]));
        const QString type = listed["type"].toString();
        // The directory opens a published, unlocked task; homework and exercises by their own routes.
        if (listed["status"] != "published" || listed["lock"].toBool() || type == "homework" || type == "exercise")
            return;
        const std::string path = "/api/lessons/" + id;
        const QJsonValue lesson = ask("GET", path + kLessonQuery);
        if (!lesson.isObject())
            return;
        // The ids are compared as text because one reply may send a number where another sends a
        // string.
        if (text(lesson["id"]) != id || text(lesson["courseId"]) != planId || lesson["type"] != listed["type"])
            failures_.push_back("plan " + planId + "'s task " + id + " (" + type.toStdString() + ") opens lesson " +
                                text(lesson["id"]) + " of course " + text(lesson["courseId"]) + " (" +
                                text(lesson["type"]) + ")");
        // The start and end times are read from the loaded task, not from the lesson reply.
        if (type == "live")
            live(path, loaded.toObject());
    }

    // The live page: tickets while the class runs, the replay after it.
    void live(const std::string& lesson, const QJsonObject& task) {
        // One clock reading serves both comparisons, so exactly one branch applies. With a start
        // of 1000 and an end of 2000, 999 is still to come, 1000 is live and 2000 is already a
        // replay.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 start = number(task["startTime"]);
        const qint64 end = number(task["endTime"]);
        if (now < start) {
            reached_.insert("to come");
            return;
        }
        if (now < end) {
            const QJsonValue ticket = ask("POST", lesson + "/live_tickets", {{"device", "iphone"}});
            const std::string no = text(ticket["no"]);
            if (no.empty())
                return;
            for (int read = 0; read < kTicketReads; ++read) {
                const QJsonValue room = ask("GET", lesson + "/live_tickets/" + no);
                if (room["roomUrl"].isString()) {
                    // A room without a provider is recorded as "live web", which is accepted but
                    // meets none of the kinds the test requires.
                    const QString provider = room["extra"]["provider"].toString();
                    reached_.insert("live " + (provider.isEmpty() ? std::string("web") : provider.toStdString()));
                    return;
                }
            }
            failures_.push_back(lesson + "'s ticket never names its room");
            return;
        }
        const QJsonValue replay = ask("GET", lesson + "/replay?device=iphone");
        // A failed request also gets here, as a null reply has no "nonsupport". It records "replay
        // " with no provider, which matches no required kind.
        if (!replay["nonsupport"].toBool())
            reached_.insert("replay " + replay["extra"]["provider"].toString().toStdString());
    }

    void liveNotices() {
        QFile file(QString::fromStdString(demo::SchoolServer::defaultFixturesDir()) + "/im/history.json");
        if (!file.open(QIODevice::ReadOnly)) {
            failures_.push_back("no IM history");
            return;
        }
        for (const QJsonValue message : QJsonDocument::fromJson(file.readAll()).array()) {
            // Messages lacking these keys give an empty object and drop out at the type test.
            const QJsonObject body = message["msg"]["b"].toObject();
            if (body["type"] != "live_start")
                continue;
            const std::string course = text(body["courseId"]);
            const std::string lesson = text(body["lessonId"]);
            // Both generations' live pages: the task of the plan and the lesson.
            const QJsonValue task = ask("GET", "/api/courses/" + course + "/tasks/" + lesson);
            const QJsonValue older = ask("GET", "/api/lessons/" + lesson + kLessonQuery);
            if (task["type"] != "live" || older["type"] != "live")
                failures_.push_back("the live notice names course " + course + "'s lesson " + lesson +
                                    ", which is no live lesson");
        }
    }

    // Addresses on the school that a reply names (pictures, media). The web
    // pages under "/mobile/main" come from the app's own bundle.
    void collectLinks(const QJsonValue& value) {
        if (value.isString()) {
            const QString s = value.toString();
            // The slash ends the port number, so a base on port 80 does not match an address on
            // port 8080. Only strings that begin with the base count; an address inside longer
            // text is not found.
            if (!s.startsWith(QString::fromStdString(base_) + "/"))
                return;
            const QUrl url(s);
            // The query is dropped, so addresses that differ only there are asked for once,
            // without it. Full encoding keeps spaces and non-ASCII names valid in the request
            // line.
            const std::string path = url.path(QUrl::FullyEncoded).toStdString();
            if (path.rfind("/mobile/main", 0) == 0 || path.rfind("/live", 0) == 0)
                return;
            // Marked when queued and not when asked, so a waiting link is not queued twice.
            if (seenLinks_.insert(path).second)
                links_.push_back(path);
        } else if (value.isArray()) {
            for (const QJsonValue v : value.toArray())
                collectLinks(v);
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                collectLinks(it.value());
        }
    }

    int port_;
    std::string base_;
    int asked_ = 0;
    std::vector<std::string> failures_;
    // Labels such as "live halvic", put together in live() and looked up word for word by the
    // test.
    std::set<std::string> reached_;
    std::set<std::string> courseSets_, classrooms_, plans_, tasks_, seenLinks_;
    std::deque<std::string> links_;
};

// Runs the demo school as a separate process for each test and learns its port from what it
// prints.
class DemoSchoolProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, which is why the announced address has to be
        // read back.
        program_.start(QStringLiteral(DEMO_SCHOOL_PROGRAM),
                       {"--port", "0", "--lumbrix-port", "0", "--halvic-domain", "127.0.0.1:1"});
        ASSERT_TRUE(program_.waitForStarted());
        // The closing slash matters: output may arrive in pieces, and without it the first digits
        // of a port could match as the whole number.
        const QRegularExpression announced(QStringLiteral("Demo school at http://127\\.0\\.0\\.1:(\\d+)/"));
        QRegularExpressionMatch match;
        ASSERT_TRUE(tltest::waitUntil(
            [&] {
                // Output is appended, so an announcement split over two reads is still found, and
                // the full text is shown if the wait fails.
                output_ += QString::fromUtf8(program_.readAllStandardOutput());
                match = announced.match(output_);
                return match.hasMatch();
            },
            20000))
            << output_.toStdString();
        port_ = match.captured(1).toInt();
    }
    void TearDown() override {
        // Runs even when an assertion in SetUp() fails, so a started program is still asked to
        // stop.
        program_.terminate();
        program_.waitForFinished(20000);
    }

    QProcess program_;
    QString output_;
    int port_ = 0;
};

TEST_F(DemoSchoolProgram, EveryLinkFromTheTabsAnswersAndEveryLiveLessonKindIsReached) {
    SchoolWalk walk(port_);
    walk.walkFromTheTabs();
    std::string failures;
    for (const std::string& failure : walk.failures())
        failures += "\n  " + failure;
    // The first figure counts failure lines, not failed requests, since one request can lead to
    // several.
    EXPECT_TRUE(walk.failures().empty()) << walk.failures().size() << " of " << walk.asked() << " requests:" << failures;
    // These must equal the labels live() builds. Other labels may be reached as well and are
    // ignored.
    const std::set<std::string> kinds{"to come",      "live vantorel", "replay vantorel", "live lumbrix",
                                      "replay lumbrix", "live halvic",  "replay halvic"};
    for (const std::string& kind : kinds)
        EXPECT_TRUE(walk.reached().count(kind)) << "no " << kind << " lesson reached from the tabs";
}

}  // namespace
