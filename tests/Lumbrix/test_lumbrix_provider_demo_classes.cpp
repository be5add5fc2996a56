// The demo classes of the window as the provider serves them: the live class
// with its room, stream, chat, vote and flowers from page timers, and the
// recorded class on the build-time media with its album, chapters, chat and
// questions.

#include "demo/LumbrixMedia.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/Programs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The provider is one shared object for the whole test program, so its pages are cleared both
// before and after a test. A page left by an earlier test would otherwise still be there when this
// one loads its own.
class LumbrixProviderDemoClassesTest : public ::testing::Test {
protected:
    static demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }
    // The pages are served under a certificate of the provider's own authority, so curl is handed
    // that CA file to verify against. Without it the TLS check would fail before a status came
    // back.
    static tltest::CurlReply get(const QString& url) {
        return tltest::curl(url, QStringList{"--cacert", QString::fromStdString(provider().caFile())});
    }
    static QString page() { return tltest::LumbrixProvider::pageUrl({}); }
    static QString media() { return QString::fromStdString(provider().mediaBase()); }
    void SetUp() override { provider().clearPages(); }
    void TearDown() override { provider().clearPages(); }

    // The page of `token` loaded, then the messages it is given to send.
    static QJsonArray pageMessages(const QString& token) {
        // The page is loaded before its messages are asked for, and the same token ties the two
        // requests together. The checks are EXPECT because gtest's ASSERT macros can't be used in
        // a function that returns a value.
        const tltest::CurlReply room = get(tltest::LumbrixProvider::pageUrl("/room.php?access_token=" + token));
        EXPECT_EQ(room.status, 200) << room.error.constData();
        const tltest::CurlReply messages =
            get(tltest::LumbrixProvider::pageUrl("/page-messages?access_token=" + token));
        EXPECT_EQ(messages.status, 200);
        // A body that is not a JSON array gives an empty array here, so a bad reply shows up in
        // the callers as a wrong message count or method list.
        return QJsonDocument::fromJson(messages.body).array();
    }
    // The fragment is JSON text held in a string inside the message, so it needs a second parse. A
    // missing or malformed fragment gives an empty object, and reads from it then yield empty
    // values instead of crashing.
    static QJsonObject fragment(const QJsonValue& message) {
        return QJsonDocument::fromJson(message["fragment"].toString().toUtf8()).object();
    }
    // Checks where an address points as well as that it answers: it must lie under the page base
    // or the media base, and fetching it must give 200 with a body.
    static void expectServed(const QString& url) {
        EXPECT_TRUE(url.startsWith(page()) || url.startsWith(media())) << qPrintable(url);
        const tltest::CurlReply reply = get(url);
        EXPECT_EQ(reply.status, 200) << qPrintable(url);
        EXPECT_FALSE(reply.body.isEmpty()) << qPrintable(url);
    }
};

TEST_F(LumbrixProviderDemoClassesTest, TheLiveClassStartsOnItsStreamThenChatsVotesAndSendsFlowersFromTimers) {
    const QJsonArray messages = pageMessages("lbdemo-live");
    // The rows stand in message order, and the rest of the test picks messages by these positions:
    // 3 is audioStart, 5 and 6 are the two broadcasts, 7 opens the vote, 8 and 9 are the flowers
    // and 10 publishes the vote. Inserting a row shifts all the indexes after it.
    struct Expected {
        const char* method;
        int after;  // 0: sent at load
    } const expected[] = {
        {"room:init", 0},       {"live:start", 0},       {"member:total", 0}, {"audioStart", 0},
        {"cameraStart", 0},     {"broadcast", 2000},     {"broadcast", 4000}, {"vote:new", 6000},
        {"flower:send", 8000},  {"flower:total", 8000},  {"vote:pub", 12000},
    };
    // This has to be fatal: the loop runs to messages.size() but also indexes expected, so one
    // message too many would read past the end of the table.
    ASSERT_EQ(messages.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(expected[i].method);
        EXPECT_EQ(messages[i]["method"].toString(), expected[i].method);
        // toInt() gives 0 for a missing key, so a message without "after" matches the rows marked
        // 0.
        EXPECT_EQ(messages[i]["after"].toInt(), expected[i].after);
    }

    const QJsonObject roomInfo = fragment(messages[0])["roomInfo"].toObject();
    EXPECT_FALSE(roomInfo["announce"]["roll"]["content"].toString().isEmpty());
    EXPECT_TRUE(roomInfo["announce"]["roll"]["link"].toString().startsWith(page()));
    EXPECT_FALSE(roomInfo["announce"]["notice"].toString().isEmpty());
    EXPECT_EQ(roomInfo["me"]["xid"].toString(), "1001");
    EXPECT_EQ(roomInfo["me"]["role"].toString(), "user");
    EXPECT_EQ(roomInfo["initEvent"].toArray().size(), 2);
    // The default of -1 keeps a missing "__auto" from passing as the expected 0.
    EXPECT_EQ(roomInfo["initEvent"][1]["args"]["__auto"].toInt(-1), 0);
    EXPECT_FALSE(roomInfo["zhubo"]["nickname"].toString().isEmpty());
    expectServed(roomInfo["zhubo"]["p_150"].toString());
    EXPECT_FALSE(fragment(messages[1])["title"].toString().isEmpty());

    // The stream the demo school starts for this class.
    const QStringList command = fragment(messages[3])["command"].toObject().value("c").toString().split('|');
    // The command packs five fields separated by "|". The first two joined with "/" must give the
    // playlist address, and the size check protects those two reads.
    ASSERT_EQ(command.size(), 5);
    EXPECT_EQ(command[0] + "/" + command[1], media() + "/live/lbdemo-live/index.m3u8");

    // Both broadcasts wrap a chat command of their own, so the command name and its arguments are
    // read from inside the fragment.
    for (int i : {5, 6}) {
        const QJsonObject chat = fragment(messages[i]);
        EXPECT_EQ(chat["cmd"].toString(), "chat:send");
        EXPECT_EQ(chat["args"]["chat"]["enable"].toInt(), 1);
        EXPECT_FALSE(chat["args"]["msg"].toString().isEmpty());
    }
    // The room's vote shapes: the id beside "info" when opened, inside it
    // when published; who and when (date and time of day) inside "info".
    const QJsonObject vote = fragment(messages[7]);
    EXPECT_FALSE(vote["vid"].toString().isEmpty());
    for (const char* key : {"nickname", "startTime", "title"})
        EXPECT_TRUE(vote["info"].toObject().contains(key)) << key;
    // A value such as "2000-01-02 03:04:05" splits at its one space into two parts; a time of day
    // alone would give one.
    EXPECT_EQ(vote["info"]["startTime"].toString().split(' ').size(), 2);
    EXPECT_EQ(vote["opList"].toArray().size(), 4);
    const QJsonObject published = fragment(messages[10]);
    // The result must belong to the vote opened earlier, so the two ids are compared with each
    // other and not with a fixed text.
    EXPECT_EQ(published["info"]["vid"], vote["vid"]);
    for (const char* key : {"nickname", "endTime", "title"})
        EXPECT_TRUE(published["info"].toObject().contains(key)) << key;
    EXPECT_EQ(published["isShow"].toInt(), 1);
    // One entry for each of the four options in the opened vote's opList.
    EXPECT_EQ(published["statsList"].toArray().size(), 4);
    EXPECT_EQ(fragment(messages[8])["amount"].toInt(), 3);
    // The total equals the amount of the one flower:send before it, so the count starts from 0 at
    // page load.
    EXPECT_EQ(fragment(messages[9])["total"].toInt(), 3);
}

TEST_F(LumbrixProviderDemoClassesTest, TheRecordedClassPlaysTheBuildTimeMediaWithAlbumChaptersChatAndQuestions) {
    const QJsonArray messages = pageMessages("lbdemo-playback");
    QStringList methods;
    for (const QJsonValue& message : messages) {
        methods << message["method"].toString();
        // The key itself must be absent. Comparing toInt() with 0 would not tell a missing delay
        // from a delay of 0.
        EXPECT_FALSE(message.toObject().contains("after"));
    }
    // The video sections come before the camera sections, as the room page
    // sends them: loading video sections resets the recorded-class driver.
    EXPECT_EQ(methods, (QStringList{"live:info", "live:video:sections", "live:camera:sections", "live:chapter:list",
                                    "live:message:append", "live:questions:append"}));

    const QJsonObject info = fragment(messages[0]);
    EXPECT_EQ(info["duration"].toInt(), 60);
    EXPECT_EQ(info["liveid"].toString(), "lbdemo-playback");
    const QJsonArray album = info["album"].toArray();
    ASSERT_EQ(album.size(), 2);
    for (const QJsonValue& entry : album) {
        for (const char* key : {"id", "access_token", "title", "duration"})
            EXPECT_TRUE(entry.toObject().contains(key)) << key;
        expectServed(entry["img_small"].toString());
    }

    // The sections are the build-time class's files, in its order, one
    // address per line: its HLS playlist, then its mp4.
    const demo::LumbrixClassMedia built = demo::demoLumbrixClass();
    const QJsonArray sections = fragment(messages[1])["videoList"].toArray();
    // Fatal, because the loop below uses the same index for the served sections and the built
    // ones.
    ASSERT_EQ(sections.size(), qsizetype(built.sections.size()));
    const QString folder = media() + "/media/" + QString::fromStdString(built.name) + "/";
    // Holds the end of the previous section. The first must start at 0, each later one exactly
    // where the last ended, and the final end must be 60, the duration announced in live:info.
    // Together this leaves no gap or overlap in the timeline.
    double end = 0;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const demo::LumbrixSection& section = built.sections[size_t(i)];
        const QJsonObject entry = sections[i].toObject();
        EXPECT_EQ(entry["name"].toString(), QString::fromStdString(section.kind));
        EXPECT_EQ(entry["st"].toDouble(), end);
        EXPECT_EQ(entry["duration"].toInt(), section.seconds);
        end = entry["et"].toDouble();
        EXPECT_EQ(entry["allUrl"].toArray(),
                  (QJsonArray{folder + QString::fromStdString(demo::lumbrixSectionPlaylist(section)),
                              folder + QString::fromStdString(demo::lumbrixSectionFile(section))}));
    }
    EXPECT_EQ(end, 60);
    const QJsonArray cameras = fragment(messages[2])["cameraSections"].toArray();
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_EQ(cameras[0]["type"].toInt(), 101);

    const QJsonArray chapters = fragment(messages[3])["list"].toArray();
    ASSERT_EQ(chapters.size(), 3);
    for (const QJsonValue& chapter : chapters) {
        EXPECT_FALSE(chapter["course"].toString().isEmpty());
        EXPECT_FALSE(chapter["page"].toString().isEmpty());
        // Only the presence of the start time is checked, not its value.
        EXPECT_TRUE(chapter.toObject().contains("starttime"));
        expectServed(chapter["thumb"].toString());
    }
    EXPECT_EQ(fragment(messages[4])["list"].toArray().size(), 3);
    EXPECT_EQ(fragment(messages[5])["list"].toObject().size(), 2);  // questions by id
}

}  // namespace
