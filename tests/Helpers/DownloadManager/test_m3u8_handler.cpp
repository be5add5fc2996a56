/*
 * Runs the playlist handler against a local test server and checks the single outcome it reports,
 * either a segment record or an error. The handler posts the lesson request, takes the media
 * address from the reply, reads the master playlist there, picks a rendition and turns that media
 * playlist into lists of lines. Each test sets its server replies first, then calls the fixture's
 * run method, which collects the callbacks in an outcome object and waits for them. Failures are
 * told apart by domain, code and the thread they arrive on.
 */
#include "Helpers/DownloadManager/TLM3U8Handler.h"

#include "Helpers/TLConfig.h"
#include "os/foundation/Dispatch.h"
#include "tests/Helpers/test_netapiclient_fixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HlsLessons.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace {

// What the two blocks received; both may run on a background queue.
struct HandlerOutcome {
    // A block writes its fields under this lock and the waiting thread polls under it too. Once
    // the wait has seen a count, that block's other writes are visible as well, which is why the
    // tests can read the fields afterwards without locking.
    std::mutex mutex;
    int successes = 0;
    int failures = 0;
    // False is also the value a background call stores, so a check for false means something only
    // after a count has shown that a block ran.
    bool onMainThread = false;
    std::optional<TLM3U8SegmentInfo> info;
    // The block may hand over an empty address. This non-empty start value tells that apart from a
    // block that never ran.
    QUrl mediaUrl{QStringLiteral("unset:")};
    std::optional<os::Error> error;

    // Both blocks keep a pointer to this object, so it has to outlive the request.
    void run(TLM3U8Handler& handler) {
        handler.requestM3U8UrlsuccessBlock(
            [this](TLM3U8SegmentInfo i, QUrl url) {
                std::lock_guard lock(mutex);
                ++successes;
                onMainThread = os::isMainThread();
                info = std::move(i);
                mediaUrl = std::move(url);
            },
            [this](os::Error e) {
                std::lock_guard lock(mutex);
                ++failures;
                onMainThread = os::isMainThread();
                error = std::move(e);
            });
    }
    // Returns at the first callback of either kind, so it can't tell whether a second one follows.
    bool wait() {
        return tltest::waitUntil([this] {
            std::lock_guard lock(mutex);
            return successes + failures > 0;
        });
    }
};

class M3U8HandlerTest : public netapitest::NetAPIClientTest {
protected:
    void SetUp() override {
        NetAPIClientTest::SetUp();
        ASSERT_TRUE(lessons().isValid()) << lessons().error().toStdString();
        lessons().serveOn(server_);
        // The first test looks for this same token in the header of the lesson request.
        TLConfig::sharedConfig()->setUserToken(QStringLiteral("tok-m3u8"));
    }

    static const tltest::HlsLessonFolder& lessons() { return tltest::sharedHlsLessons(); }

    std::string base() const { return tltest::baseAddress(server_); }

    // "Lesson/getLesson" answers a lesson whose media address is `mediaUri`.
    void serveLesson(const QJsonValue& mediaUri) {
        QJsonObject lesson{{"id", "7"}, {"title", "第一课"}};
        // An undefined value leaves the field out of the reply altogether. Other values go in as
        // given, even of the wrong type, such as the number 12 in the failure table.
        if (!mediaUri.isUndefined())
            lesson.insert("mediaUri", mediaUri);
        server_.setReply("POST", "/mapi_v2/Lesson/getLesson", 200,
                         QJsonDocument(lesson).toJson(QJsonDocument::Compact).toStdString());
    }

    // Runs a handler for lesson 7 of course 3 and waits for its outcome.
    void runHandler(HandlerOutcome& outcome) {
        TLM3U8Handler handler({{"lessonId", "7"}, {"courseId", "3"}});
        outcome.run(handler);
        ASSERT_TRUE(outcome.wait());
        // Leaves time for a surplus callback, so that the sum below catches a handler that reports
        // twice or reports both success and failure.
        tltest::settle();
        EXPECT_EQ(outcome.successes + outcome.failures, 1);
    }
};

TEST_F(M3U8HandlerTest, ADemoLessonGivesItsHighDefinitionPlaylistAsLines) {
    serveLesson(tltest::HlsLessonFolder::masterUrl(server_, "lesson-1").toString());
    HandlerOutcome outcome;
    runHandler(outcome);
    ASSERT_EQ(outcome.successes, 1) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    // Success arrives on a background thread, so a caller that touches the interface has to switch
    // to the main thread itself.
    EXPECT_FALSE(outcome.onMainThread);
    EXPECT_TRUE(outcome.mediaUrl.isEmpty());
    const TLM3U8SegmentInfo& info = *outcome.info;
    // lesson-1 lasts 4 seconds: four segments, each with its key and duration line.
    ASSERT_EQ(info.segmentUrl.size(), 4);
    EXPECT_EQ(info.segmentUrl[0], QString::fromStdString(base() + "/hls/lesson-1/hd/segment0"));
    EXPECT_EQ(info.segmentUrl[3], QString::fromStdString(base() + "/hls/lesson-1/hd/segment3"));
    ASSERT_EQ(info.key.size(), 4);
    // Only the start of the line is compared: whatever follows the quoted key address is left
    // open.
    EXPECT_TRUE(info.key[0].startsWith("#EXT-X-KEY:METHOD=AES-128,URI=\"" + QString::fromStdString(base()) +
                                       "/hls/lesson-1/key\""))
        << info.key[0].toStdString();
    EXPECT_EQ(info.inf.size(), 4);
    EXPECT_EQ(info.version, "#EXT-X-VERSION:3");
    EXPECT_EQ(info.duration, "#EXT-X-TARGETDURATION:1");
    EXPECT_EQ(info.sequence, "#EXT-X-MEDIA-SEQUENCE:0");
    // Null, not merely empty: the playlist has no such tag. A discontinuity tag is likewise
    // absent.
    EXPECT_TRUE(info.cache.isNull());
    EXPECT_TRUE(info.discontinuity.isNull());
    // The path is the lesson id that was passed in, not part of an address.
    EXPECT_EQ(info.path, "7");

    const auto asked = server_.requestsTo("POST", "/mapi_v2/Lesson/getLesson");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("token"), "tok-m3u8");
    EXPECT_EQ(asked[0].formValue("lessonId"), "7");
    EXPECT_EQ(asked[0].formValue("courseId"), "3");
    // One request for the master and one for the high definition playlist. The standard rendition
    // is passed over without being fetched.
    EXPECT_EQ(server_.requestsTo("GET", "/hls/lesson-1/playlist.m3u8").size(), 1u);
    EXPECT_EQ(server_.requestsTo("GET", "/hls/lesson-1/hd/index.m3u8").size(), 1u);
    EXPECT_TRUE(server_.requestsTo("GET", "/hls/lesson-1/sd/index.m3u8").empty());
}

// Sets no lesson reply of its own, so the one already on the server has to lead to lesson-1.
TEST_F(M3U8HandlerTest, TheDemoSchoolsOwnLessonReplyLeadsToItsLesson) {
    HandlerOutcome outcome;
    runHandler(outcome);
    ASSERT_EQ(outcome.successes, 1) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_EQ(outcome.info->segmentUrl.size(), 4);
    EXPECT_EQ(outcome.info->segmentUrl.value(0), QString::fromStdString(base() + "/hls/lesson-1/hd/segment0"));
}

// Each address resolves against the playlist that names it. "high/hd/a.m3u8" in
// /vod/m/playlist.m3u8 becomes /vod/m/high/hd/a.m3u8, and "seg0.ts" in that one becomes
// /vod/m/high/hd/seg0.ts. A leading slash starts from the host's root, and a full address stays as
// it is. A carriage return left on a line would break these exact comparisons.
TEST_F(M3U8HandlerTest, CRLFPlaylistsAndRelativeAddressesAreRead) {
    serveLesson(QString::fromStdString(base() + "/vod/m/playlist.m3u8"));
    server_.setReply("GET", "/vod/m/playlist.m3u8", 200,
                     "#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\nlow/sd/a.m3u8\r\n"
                     "#EXT-X-STREAM-INF:BANDWIDTH=2\r\nhigh/hd/a.m3u8\r\n",
                     "application/vnd.apple.mpegurl");
    server_.setReply("GET", "/vod/m/high/hd/a.m3u8", 200,
                     "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n#EXTINF:2,\r\nseg0.ts\r\n#EXTINF:2,\r\n/abs/seg1.ts\r\n"
                     "#EXTINF:2,\r\nhttp://127.0.0.2/seg2.ts\r\n#EXT-X-ENDLIST\r\n",
                     "application/vnd.apple.mpegurl");
    HandlerOutcome outcome;
    runHandler(outcome);
    ASSERT_EQ(outcome.successes, 1) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    const TLM3U8SegmentInfo& info = *outcome.info;
    EXPECT_EQ(info.segmentUrl, (QStringList{QString::fromStdString(base() + "/vod/m/high/hd/seg0.ts"),
                                            QString::fromStdString(base() + "/abs/seg1.ts"),
                                            QStringLiteral("http://127.0.0.2/seg2.ts")}));
    EXPECT_EQ(info.inf, (QStringList{"#EXTINF:2,", "#EXTINF:2,", "#EXTINF:2,"}));
    EXPECT_EQ(info.duration, "#EXT-X-TARGETDURATION:2");
}

TEST_F(M3U8HandlerTest, TheLessonRequestsErrorFailsOnTheMainThread) {
    // The HTTP status is 200, so the failure has to be read from the body, whose code 4041 is
    // passed on unchanged.
    server_.setReply("POST", "/mapi_v2/Lesson/getLesson", 200, R"({"error":{"code":4041,"message":"课时不存在"}})");
    HandlerOutcome outcome;
    runHandler(outcome);
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.error->code(), 4041);
}

// Each failure after the lesson request is a failure, never an empty record.
TEST_F(M3U8HandlerTest, UnreadableAddressesAndPlaylistsFail) {
    struct Case {
        const char* name;
        // Runs inside the loop, after the earlier replies are cleared. The lambdas capture the
        // locals below by reference, so the table must not outlive them.
        std::function<void()> arrange;
        QString domain;
        int code;
    };
    const std::string master = base() + "/vod/f/playlist.m3u8";
    // The /hd/ in this path is what gets it chosen when a master playlist lists nothing else.
    const std::string media = base() + "/vod/f/hd/a.m3u8";
    const auto servesMaster = [this](const std::string& body) {
        server_.setReply("GET", "/vod/f/playlist.m3u8", 200, body, "application/vnd.apple.mpegurl");
    };
    const Case cases[] = {
        {"no media address", [&] { serveLesson(QJsonValue(QJsonValue::Undefined)); }, TLM3U8Handler::kErrorDomain,
         TLM3U8Handler::NoMediaAddress},
        {"a reply that does not map", [&] { serveLesson(QJsonValue(12)); }, TLM3U8Handler::kErrorDomain,
         TLM3U8Handler::NoMediaAddress},
        {"a file: address", [&] { serveLesson(QStringLiteral("file:///etc/hosts")); }, TLM3U8Handler::kErrorDomain,
         TLM3U8Handler::NotHttpAddress},
        {"a master playlist that is not there",
         [&] {
             serveLesson(QString::fromStdString(master));
             server_.setReply("GET", "/vod/f/playlist.m3u8", 404, "gone", "text/plain");
         },
         os::kURLErrorDomain, -1011},
        {"a dropped master playlist",
         [&] {
             serveLesson(QString::fromStdString(master));
             server_.setDropConnection("GET", "/vod/f/playlist.m3u8");
         },
         os::kURLErrorDomain, -1005},
        {"no /hd/ or /sd/ line",
         [&] {
             // "/high/" is not "/hd/": the path part has to match exactly, and there is no falling
             // back to the only address listed.
             serveLesson(QString::fromStdString(master));
             servesMaster("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + base() + "/vod/f/high/a.m3u8\n");
         },
         TLM3U8Handler::kErrorDomain, TLM3U8Handler::NoRendition},
        {"a file: rendition",
         [&] {
             // The address contains /hd/, so it is chosen as a rendition first and then refused
             // for its scheme.
             serveLesson(QString::fromStdString(master));
             servesMaster("file:///srv/hd/a.m3u8\n");
         },
         TLM3U8Handler::kErrorDomain, TLM3U8Handler::NotHttpAddress},
        {"a file: segment",
         [&] {
             // The first segment, s0.ts, is fine. One bad address fails the whole playlist instead
             // of giving a shortened list.
             serveLesson(QString::fromStdString(master));
             servesMaster(media + "\n");
             server_.setReply("GET", "/vod/f/hd/a.m3u8", 200, "#EXTM3U\n#EXTINF:1,\ns0.ts\n#EXTINF:1,\nfile:///etc/hosts\n",
                              "application/vnd.apple.mpegurl");
         },
         TLM3U8Handler::kErrorDomain, TLM3U8Handler::NotHttpAddress},
        {"a file: key",
         [&] {
             // Here the segment is fine and the address inside the key tag is refused, so key
             // addresses are checked like segment addresses.
             serveLesson(QString::fromStdString(master));
             servesMaster(media + "\n");
             server_.setReply("GET", "/vod/f/hd/a.m3u8", 200,
                              "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/key\"\n#EXTINF:1,\ns0.ts\n",
                              "application/vnd.apple.mpegurl");
         },
         TLM3U8Handler::kErrorDomain, TLM3U8Handler::NotHttpAddress},
        {"a media playlist that is not there",
         [&] {
             serveLesson(QString::fromStdString(master));
             servesMaster(media + "\n");
             server_.setReply("GET", "/vod/f/hd/a.m3u8", 500, "broken", "text/plain");
         },
         os::kURLErrorDomain, -1011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearReplies();
        c.arrange();
        HandlerOutcome outcome;
        runHandler(outcome);
        ASSERT_EQ(outcome.failures, 1);
        // Unlike an error of the lesson request itself, which arrives on the main thread, these
        // failures come on a background thread.
        EXPECT_FALSE(outcome.onMainThread);
        EXPECT_EQ(outcome.error->domain(), c.domain);
        EXPECT_EQ(outcome.error->code(), c.code);
    }
    // Nothing but http(s) was read: the file: addresses never left the app.
    for (const auto& request : server_.requests()) EXPECT_NE(request.path, "/srv/hd/a.m3u8");
}

}  // namespace
