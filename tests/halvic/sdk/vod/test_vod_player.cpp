// The recorded-lecture player over the fake core: what it hands the core,
// the one core player of the process, its bridge, and what it makes of the
// core's callbacks (frames, audio, pages, annotations, chat, reports).
#include "halvic/sdk/vod/VodPlayer.h"

#include "VodTestSupport.h"
#include "fakecore.h"
#include "fakeplayers.h"
#include "tests/halvic/sdk/doc_test_support.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include "halvic/sdk/drawing/VodCreateDoc.h"
#include "halvic/sdk/vod/VodEvnManage.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"
#include "os/audio/AudioSession.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;
using vodtest::RecordingPlayDelegate;
using Method = VodPlayDelegate::Method;

namespace {

// The values come back in the expectations below: site 7, user 1000000001 and the name as
// CreatePlayer arguments, the address, "demo-1", "t-9", host 42 and the CDN list as Play
// arguments, and `sc` 3 in the client API address. Changing one here means changing those too.
downItem lecture()
{
    downItem item;
    item.strDownloadID = "demo-1";
    item.strURL = "https://127.0.0.1:4443/cdn/demo-1/record.xml";
    item.tid = "t-9";
    item.llSiteID = 7;
    item.llUserID = 1000000001;
    item.strUserName = "小明";
    item.strAlbAddress = "https://127.0.0.1:443/alb";
    item.mDomain = "site.example:8443";
    item.sc = 3;
    item.hostID = 42;
    item.cdnList = "[\"http://127.0.0.1:1/\"]";
    return item;
}

// Gives a picture page that really decodes, so the player can read its pixels. The format is named
// because a buffer has no file suffix to tell it from.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pointer reaches into the array's own storage, so the array has to outlive the call it is
// passed to. The tests keep theirs in named locals for that reason.
const uint8_t* u8(const QByteArray& bytes) { return reinterpret_cast<const uint8_t*>(bytes.constData()); }

// Tests start a play on `player`, then act as the core by calling `sink()`. What went down to the
// core is read from `core`, what came up to the host from `delegate`, and what reached the
// document view's page renderer from `pages`.
class VodPlayerTest : public ::testing::Test {
protected:
    // The lecture's sound goes to OpenAL's null device (read once, at its first use).
    static void SetUpTestSuite() { qputenv("ALSOFT_DRIVERS", "null"); }

    void SetUp() override
    {
        // The core player belongs to the process and not to one VodPlayer, so one left over from
        // an earlier test is dropped before anything is built.
        VodPlayer::resetForTesting();
        os::AudioSession::setCurrent(&session);
        host.view()->setFrame(os::Rect(0, 0, 375, 667));
        player = std::make_unique<VodPlayer>();
        player->setDelegate(&delegate);
        player->setPlayItem(lecture());
        player->setMCarriedViewCtl(&host);
        player->setHVDocModeType(2);
        player->setMVideoView(video);
        host.view()->addSubview(video);
        player->setDocSwfView(doc);
        host.view()->addSubview(doc);
    }
    // The player goes first, while the fake core and the audio session it used still exist. The
    // session is a fixture member, so the global pointer to it is cleared before the member dies.
    // Events are drained last, so that work still queued runs before the fixture's members are
    // destroyed.
    void TearDown() override
    {
        player.reset();
        VodEvnManage::shareManage().clearEnv();
        os::AudioSession::setCurrent(nullptr);
        VodPlayer::resetForTesting();
        tltest::drainEvents();
    }

    // Needs a play to have been started: a missing core player is reported as a failure, but the
    // line after still dereferences it. Fetch the sink again after another play, because that play
    // brings a new core player.
    IOfflinePlayerSink& sink()
    {
        EXPECT_TRUE(core.Player() && core.Player()->Sink());
        return *core.Player()->Sink();
    }
    // Arguments of the test's first Play. Tests that play more than once index the calls
    // themselves.
    std::vector<std::string> playArgs() { return core.CallsTo("player", "Play").at(0).args; }

    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    // Whatever the fake core complains about through this callback fails the running test, even
    // when no expectation looks for it.
    hvfake::FakeCore core{[](const std::string& what) { ADD_FAILURE() << what; }};
    os::RecordingAudioSession session;
    os::ViewController host;
    // Has to stand before `doc`: members are initialised in declaration order, and the document
    // view's factory is given this log.
    std::shared_ptr<doctest::PlayerLog> pages = std::make_shared<doctest::PlayerLog>();
    VodGLView* video = new VodGLView(os::Rect(0, 0, 375, 281.25));
    HVVodDocView* doc = new HVVodDocView(os::Rect(0, 281.25, 375, 385.75), doctest::recordingFactory(pages));
    RecordingPlayDelegate delegate;
    std::unique_ptr<VodPlayer> player;
};

}  // namespace

// A file left in the online cache by an earlier play must be gone when the new one starts, while
// the folder itself must still exist, since its path is what the core is given.
TEST_F(VodPlayerTest, OnlinePlayHandsTheCoreTheItemAsBytesAndAnEmptyCache)
{
    const QString cache = os::paths::documentsDir() + "/onLine";
    QDir().mkpath(cache);
    QFile stale(cache + "/old.ts");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    // The first flag turns chat on. The second arrives as the sixth Play argument: "0" here, and
    // "1" for the second play below.
    player->OnlinePlay(true, false);
    ASSERT_EQ(core.CallsTo("core", "CreatePlayer").size(), 1u);
    const auto created = core.CallsTo("core", "CreatePlayer").at(0).args;
    EXPECT_EQ(created.at(1), "7");
    EXPECT_EQ(created.at(2), "1000000001");
    // The name crosses to the core as UTF-8 bytes, so a name outside ASCII is what shows a wrong
    // conversion.
    EXPECT_EQ(created.at(3), QString("小明").toUtf8().toStdString());
    EXPECT_EQ(created.at(7), cache.toStdString());
    EXPECT_FALSE(QFile::exists(cache + "/old.ts"));
    EXPECT_TRUE(QFileInfo(cache).isDir());
    EXPECT_EQ(playArgs(), (std::vector<std::string>{"https://127.0.0.1:4443/cdn/demo-1/record.xml", "1", "demo-1",
                                                    "t-9", "42", "0", "[\"http://127.0.0.1:1/\"]"}));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(session.category(), os::AudioSessionCategory::PlayAndRecord);

    player->OnlinePlay(false, true);
    EXPECT_EQ(core.CallsTo("player", "Stop").size(), 1u);  // the first play was stopped
    EXPECT_EQ(core.CallsTo("player", "Play").at(1).args.at(5), "1");
}

TEST_F(VodPlayerTest, TheClientApiAddressIsHttpsAndOnlyWithChat)
{
    // Built from the item alone, with no play running: the scheme and path are put around
    // `mDomain`, whose port is kept, and `sc` becomes the query.
    EXPECT_EQ(VodPlayer::clientApiAddress(lecture()), "https://site.example:8443/clientapi/apichannel?sc=3");
    player->OnlinePlay(true, false);
    // The core's entry gives the fake the address it was handed; its own
    // rewrite of https is the core's business. With chat, the chat is on.
    EXPECT_EQ(core.CallsTo("core", "CreatePlayer").at(0).args.at(9), "1");
    // Playing again creates a second core player, so this play's arguments are in the second
    // CreatePlayer call.
    player->OnlinePlay(false, false);
    EXPECT_EQ(core.CallsTo("core", "CreatePlayer").at(1).args.at(9), "0");
}

// The folder's existence alone decides: no record.xml is written in either place, and the path
// handed to the core still changes.
TEST_F(VodPlayerTest, OfflinePlayReadsTheDownloadsFolderElseTheCaches)
{
    struct Case {
        const char* name;
        bool inDownloads;
        QString expected;
    };
    const QString downloads = os::paths::documentsDir() + "/HalvicVodDownloads/demo-1";
    // The order of the cases matters. The caches case has to run before the downloads folder is
    // made, because the folder stays for the rest of the test.
    const Case cases[] = {
        {"caches", false, os::paths::cachesDir() + "/demo-1/record.xml"},
        {"downloads", true, downloads + "/record.xml"},
    };
    for (const Case& c : cases) {
        if (c.inDownloads)
            QDir().mkpath(downloads);
        player->OfflinePlay(false);
        // Each round adds one more Play, so the newest is at the back. Offline, the third and
        // fourth arguments, the download ID and `tid` of an online play, are empty, while the host
        // ID and the CDN list are still passed.
        const auto play = core.CallsTo("player", "Play").back().args;
        EXPECT_EQ(play, (std::vector<std::string>{c.expected.toStdString(), "1", "", "", "42", "0",
                                                  "[\"http://127.0.0.1:1/\"]"}))
            << c.name;
        // The core caches into the data root, never into its own folder in the home.
        EXPECT_EQ(core.CallsTo("core", "CreatePlayer").back().args.at(7), VodPlayer::offlinePlayCachePath().toStdString())
            << c.name;
    }
}

// The second play takes the place of the first player's core player. When the first VodPlayer is
// destroyed afterwards it must notice that the current core player is no longer its own; otherwise
// it would end the second's lecture.
TEST_F(VodPlayerTest, OneCorePlayerForTwoPlayersAndEachReleasesOnlyItsOwn)
{
    player->OnlinePlay(false, false);
    auto second = std::make_unique<VodPlayer>();
    second->setPlayItem(lecture());
    second->OnlinePlay(false, false);
    EXPECT_EQ(core.CallsTo("core", "CreatePlayer").size(), 2u);
    ASSERT_NE(core.Player(), nullptr);  // the second's; the first's was destroyed for it
    // The first player goes: the second's lecture plays on.
    player.reset();
    EXPECT_NE(core.Player(), nullptr);
    EXPECT_TRUE(VodPlayer::hasCorePlayer());
    // Shows that the surviving core player still answers to the second VodPlayer, and not merely
    // that it exists.
    second->pause();
    EXPECT_EQ(core.CallsTo("player", "Pause").size(), 1u);
    second.reset();
    EXPECT_EQ(core.Player(), nullptr);
    EXPECT_FALSE(VodPlayer::hasCorePlayer());
}

TEST_F(VodPlayerTest, ControlsGoToTheCorePlayerAndDoNothingWithoutOne)
{
    player->pause();
    player->resume();
    player->SpeedPlay(1);
    player->closeVideo(true);
    EXPECT_EQ(player->seekTo(1000), -1);
    player->stop();
    // An empty call list also proves that constructing the player and setting its item, views and
    // delegate in SetUp does not touch the core.
    EXPECT_TRUE(core.Calls().empty());

    player->OnlinePlay(false, false);
    // The core's own answer to a seek is passed back unchanged, so a caller can tell it from the
    // -1 that means there is no core player.
    core.SetResult("player", "Seek1", 10001);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    player->resume();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->seekTo(65000), 10001);
    // Both ends of the accepted range and the value just beyond each: -1 and 9 are dropped and 0
    // and 8 pass, which leaves two SpeedPlay calls.
    for (int index : {-1, 0, 8, 9})
        player->SpeedPlay(index);
    player->closeVideo(true);
    player->closeVideo(false);
    EXPECT_EQ(core.CallsTo("player", "Seek1").at(0).args, std::vector<std::string>{"65000"});
    ASSERT_EQ(core.CallsTo("player", "SpeedPlay").size(), 2u);
    EXPECT_EQ(core.CallsTo("player", "SpeedPlay").at(0).args.at(0), "0");
    EXPECT_EQ(core.CallsTo("player", "SpeedPlay").at(1).args.at(0), "8");
    EXPECT_EQ(core.CallsTo("player", "CloseVideo").at(1).args.at(0), "0");
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->psink(), nullptr);
    EXPECT_NE(core.Player(), nullptr);  // stays until the next play or the release
}

// The refusal comes back as the result of Play, without a callback from the core. The player
// itself turns it into an `onInit` with the code, a zero duration and no documents, so a host has
// one place to learn how a start went.
TEST_F(VodPlayerTest, APlayTheCoreRefusesReachesOnInitWithItsCode)
{
    core.SetResult("player", "Play", 10017);
    player->OfflinePlay(false);
    EXPECT_EQ(delegate.calls, QStringList{"init 10017 0 0 docs 0"});
    EXPECT_FALSE(player->isPlaying());
}

// The test holds the bridge through weak pointers, so it can watch the lifetime without prolonging
// it. A strong pointer here would keep the bridge alive and make the expiry checks fail.
TEST_F(VodPlayerTest, TheBridgeLivesExactlyAsLongAsItsCorePlayer)
{
    player->OnlinePlay(false, false);
    std::weak_ptr<VodAVDocSink> bridge = player->psink()->psink()->owner();
    player->stop();  // the player lets its bridge go; the core player may still call it
    ASSERT_FALSE(bridge.expired());
    // A callback arriving after `stop()` must still land on a live object. The bridge is therefore
    // tied to the core player, which stays until the next play or the release.
    sink().OnSeek(5);
    player->OnlinePlay(false, false);  // the old core player goes, and its bridge with it
    EXPECT_TRUE(bridge.expired());
    std::weak_ptr<VodAVDocSink> second = player->psink()->psink()->owner();
    player.reset();
    EXPECT_TRUE(second.expired());
}

// Calls the slots one after another on the same play, so a row sees the state left by those before
// it. The position told at 2500 is why the video callback at 2600 tells none.
TEST_F(VodPlayerTest, EveryBridgeSlotReachesItsDelegateMethod)
{
    player->OnlinePlay(false, false);
    CPageTimeInfo pageTimes[2];
    pageTimes[0].dwTimeStamp = 0;
    qstrcpy(pageTimes[0].szTitle, "封面");
    pageTimes[1].dwTimeStamp = 9000;
    qstrcpy(pageTimes[1].szTitle, "two");
    CDocumentPageInfo docInfo;
    qstrcpy(docInfo.szDocName, "讲义.ppt");
    docInfo.nPageNum = 2;
    // A plain pointer into the local array: both must stay in scope while the rows below run, as
    // their lambdas capture them by reference.
    docInfo.pPageTimeInfo = pageTimes;
    const QByteArray pcm(640, '\1');
    const QByteArray jpeg = doctest::twoColourJpeg(64, 48);

    struct Slot {
        const char* name;
        std::function<void(IOfflinePlayerSink&)> call;
        QStringList expected;
    };
    // An empty list means that the delegate hears nothing during the call. Annotations go to the
    // views instead, and the chat is delivered later through the event loop. A video callback
    // without data still counts as the start of the video.
    const Slot table[] = {
        {"OnInit", [&](IOfflinePlayerSink& s) { s.OnInit(0, true, 3725000, &docInfo, 1, true); },
         {"init 0 1 3725000 docs 1"}},
        {"OnAudio", [&](IOfflinePlayerSink& s) { s.OnAudio(2500, u8(pcm), uint32_t(pcm.size()), 77); },
         {"position 2500", "level 77"}},
        {"OnVideo", [&](IOfflinePlayerSink& s) { s.OnVideo(2600, nullptr, 0); }, {"videoStart"}},
        {"OnVideoParam", [&](IOfflinePlayerSink& s) { s.OnVideoParam(0, 2, 2, true); }, {}},
        {"OnPage", [&](IOfflinePlayerSink& s) { s.OnPage(100, u8(jpeg), uint32_t(jpeg.size()), 64, 48); },
         {"page 100 64x48"}},
        {"OnPageEx", [&](IOfflinePlayerSink& s) { s.OnPageEx(200, u8(jpeg), uint32_t(jpeg.size()), 64, 48, ""); },
         {"page 200 64x48"}},
        {"OnGoToAnimationStep", [&](IOfflinePlayerSink& s) { s.OnGoToAnimationStep(1); }, {}},
        {"OnAnnotation", [&](IOfflinePlayerSink& s) { s.OnAnnotation(200, "<module></module>"); }, {}},
        {"OnChat", [&](IOfflinePlayerSink& s) { s.OnChat("<chat timestamp=\"1\"><ems sender=\"a\">x</ems></chat>"); },
         {}},
        {"OnSeek", [&](IOfflinePlayerSink& s) { s.OnSeek(61000); }, {"seek 61000"}},
        {"OnBuffer", [&](IOfflinePlayerSink& s) { s.OnBuffer(true); }, {"buffer 1"}},
        {"OnStop", [&](IOfflinePlayerSink& s) { s.OnStop(); }, {"stop"}},
        {"OnDocIndex", [&](IOfflinePlayerSink& s) { s.OnDocIndex(&docInfo, 1); }, {"docInfo 1"}},
        {"OnGetAudioQueueLen", [&](IOfflinePlayerSink& s) { EXPECT_EQ(s.OnGetAudioQueueLen(), 0); }, {}},
    };
    // No events are processed inside this loop, so whatever a row expects has to reach the
    // delegate before the slot returns, and the queued chat cannot slip into a later row.
    for (const Slot& slot : table) {
        delegate.calls.clear();
        slot.call(sink());
        EXPECT_EQ(delegate.calls, slot.expected) << slot.name;
    }
    // The raw page structures have been turned into nested maps by now: a list of documents, each
    // with its name and a list of pages holding title and timestamp, still in the core's
    // milliseconds.
    const QVariantMap first = delegate.lastDocs.at(0).toMap();
    EXPECT_EQ(first.value("docName").toString(), "讲义.ppt");
    const QVariantList docPages = first.value("pages").toList();
    ASSERT_EQ(docPages.size(), 2);
    EXPECT_EQ(docPages.at(0).toMap().value("title").toString(), "封面");
    EXPECT_EQ(docPages.at(1).toMap().value("timestamp").toUInt(), 9000u);
    // The chat arrives later, on the main thread.
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate.calls.contains("chat 1"); }));
    EXPECT_TRUE(delegate.chatOnMain);
}

TEST_F(VodPlayerTest, WithoutADelegateOrMethodNothingArrives)
{
    player->OnlinePlay(false, false);
    // One audio callback feeds two delegate methods. With the position ignored, the level from the
    // same callback must still arrive, so the methods have to be checked one by one.
    delegate.ignored = {Method::onInit, Method::onSeek, Method::onPage, Method::onPosition};
    const QByteArray pcm(64, '\0');
    sink().OnInit(0, true, 1000, nullptr, 0, true);
    sink().OnSeek(1);
    sink().OnAudio(5000, u8(pcm), uint32_t(pcm.size()), 1);
    EXPECT_EQ(delegate.calls, QStringList{"level 1"});
    player->setDelegate(nullptr);
    sink().OnStop();
    EXPECT_EQ(delegate.calls, QStringList{"level 1"});
    player.reset();  // the bridge's delegate is gone with it
}

TEST_F(VodPlayerTest, ChatChunksArriveInOrderOnTheMainThread)
{
    player->OnlinePlay(false, false);
    // A single `arg(i)` fills every %1 in the text, so chunk 7 carries timestamp 7, sender s7 and
    // text m7, and a swapped pair shows up by its number.
    for (int i = 0; i < 20; ++i)
        sink().OnChat(QStringLiteral("<chat timestamp=\"%1\"><ems sender=\"s%1\" senderId=\"%1\">m%1</ems></chat>")
                          .arg(i)
                          .toUtf8()
                          .constData());
    // This chunk breaks off inside its second message. The complete first message is still
    // delivered, which makes 20 + 1 = 21 chats in all.
    sink().OnChat("<chat timestamp=\"99\"><ems sender=\"x\">ok</ems><ems sender=\"broken\"");
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate.chats.size() == 21; }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(delegate.chats.at(i).senderName, QStringLiteral("s%1").arg(i));
        EXPECT_EQ(delegate.chats.at(i).text, QStringLiteral("m%1").arg(i));
    }
    EXPECT_EQ(delegate.chats.at(20).text, "ok");  // the messages before the error
    EXPECT_TRUE(delegate.chatOnMain);
}

TEST_F(VodPlayerTest, VideoStartIsToldOncePerChangeAndFramesScaleToTheDisplaySize)
{
    player->OnlinePlay(false, false);
    // Three bytes a pixel for a picture 4 wide and 2 high: 24 bytes.
    const QByteArray frame(4 * 2 * 3, '\x80');
    sink().OnInit(0, true, 1000, nullptr, 0, true);
    // Height comes before width: 2 and 4 give a 4 x 2 picture. With the last flag true the call
    // describes the frames as they arrive; with false, as below, it sets the size they are scaled
    // to for display.
    sink().OnVideoParam(0, 2, 4, true);
    for (int i = 0; i < 3; ++i)
        sink().OnVideo(10, u8(frame), uint32_t(frame.size()));
    EXPECT_EQ(delegate.calls.count("videoStart"), 1);
    EXPECT_EQ(video->movieASImageView()->image().pixels().size(), QSize(4, 2));  // no display size yet

    // New parameters arm the start notice again, so the first of the next two frames raises the
    // count to 2 and the second leaves it there. The stop further down arms it once more.
    sink().OnVideoParam(0, 60, 80, false);
    sink().OnVideo(20, u8(frame), uint32_t(frame.size()));
    sink().OnVideo(30, u8(frame), uint32_t(frame.size()));
    EXPECT_EQ(delegate.calls.count("videoStart"), 2);
    EXPECT_EQ(video->movieASImageView()->image().pixels().size(), QSize(80, 60));
    sink().OnStop();
    sink().OnVideo(40, u8(frame), uint32_t(frame.size()));
    EXPECT_EQ(delegate.calls.count("videoStart"), 3);
}

TEST_F(VodPlayerTest, AShortFrameIsNotDrawn)
{
    player->OnlinePlay(false, false);
    sink().OnVideoParam(0, 2, 4, true);
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first one. Eight pixels of three bytes fill the 4 x 2 frame exactly.
    const QByteArray red = QByteArray("\xff\0\0", 3).repeated(8);
    sink().OnVideo(10, u8(red), uint32_t(red.size()));
    const QImage shown = video->movieASImageView()->image().pixels();
    // 7 x 3 = 21 bytes where 24 are needed. Reading it as a full frame would run past the end of
    // the data, so the previous picture has to stay.
    const QByteArray blue = QByteArray("\0\0\xff", 3).repeated(7);  // one pixel short
    sink().OnVideo(20, u8(blue), uint32_t(blue.size()));
    EXPECT_EQ(video->movieASImageView()->image().pixels(), shown);
    // Makes sure that the red frame was drawn in the first place; two equal empty pictures would
    // pass the comparison above. It also fixes the byte order as red first.
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(VodPlayerTest, PositionsAreToldOnceASecondInMilliseconds)
{
    player->OnlinePlay(false, false);
    const QByteArray pcm(32, '\0');
    // Audio and video share one limit. After 1000 is told, 1500 and 1999 are too early, 2001 is
    // told, and 2400 is again too early. With a limit for each kind, the video at 1500 would have
    // been told as well.
    sink().OnAudio(1000, u8(pcm), uint32_t(pcm.size()), 0);
    sink().OnVideo(1500, nullptr, 0);
    sink().OnAudio(1999, u8(pcm), uint32_t(pcm.size()), 0);
    sink().OnVideo(2001, nullptr, 0);
    sink().OnAudio(2400, u8(pcm), uint32_t(pcm.size()), 0);
    QStringList positions;
    for (const QString& call : delegate.calls)
        if (call.startsWith("position"))
            positions << call;
    EXPECT_EQ(positions, (QStringList{"position 1000", "position 2001"}));
}

// JPEG and SWF pages go to the document view and give `docType` 2. PNG pages are handled by the
// player's own composer and give 1. Annotations follow the kind of the page that was shown last.
TEST_F(VodPlayerTest, PagesGoWhereTheirKindBelongsAndSoDoTheirAnnotations)
{
    player->OnlinePlay(false, false);
    const QByteArray jpeg = doctest::twoColourJpeg(64, 48);
    const QString annotation =
        "<module><command type=\"6\" id=\"1\" color=\"#FF0000,1\" linesize=\"2\"><p>1,1</p><ep>9,9</ep></command></module>";

    sink().OnPageEx(100, u8(jpeg), uint32_t(jpeg.size()), 64, 48, "");
    EXPECT_EQ(player->docType(), 2);
    EXPECT_EQ(pages->with("OpenFile memory").size(), 1);
    sink().OnAnnotation(100, annotation.toUtf8().constData());
    // The annotations are parsed in the background for the document view, so the test has to wait.
    // For a picture page further down they are stored under the page's timestamp before the
    // callback returns, and no wait is needed.
    ASSERT_TRUE(tltest::waitUntil([&] { return !doc->vodDocSwfView()->vodDocPage()->annos.isEmpty(); }));
    EXPECT_TRUE(player->docManage()->mAnnoManage().empty());  // not to the composer

    // A compressed SWF's signature and version byte followed by filler. It does not have to be
    // playable, as the recording factory's page player only logs the open.
    const QByteArray swf = QByteArray("CWS\x0a") + QByteArray(16, '\0');
    sink().OnPageEx(200, u8(swf), uint32_t(swf.size()), 640, 480, "");
    EXPECT_EQ(pages->with("OpenFile memory").size(), 2);

    const QByteArray picture = png(40, 30);
    sink().OnPageEx(300, u8(picture), uint32_t(picture.size()), 40, 30, "");
    EXPECT_EQ(player->docType(), 1);
    EXPECT_EQ(pages->with("OpenFile memory").size(), 2);  // not to the document view
    EXPECT_EQ(player->docManage()->mDocInfoManage().value("timestamp"), "300");
    EXPECT_EQ(player->docManage()->mDocInfoManage().value("width"), "40");
    EXPECT_NEAR(player->currentPngRatio(), 40.0 / 30.0, 1e-9);
    sink().OnAnnotation(300, annotation.toUtf8().constData());
    EXPECT_EQ(player->docManage()->mAnnoManage().count("300"), 1u);
    // The picture shows in the page image view over the host's document view.
    os::ImageView* picturePage = player->msDocView();
    ASSERT_NE(picturePage, nullptr);
    EXPECT_TRUE(picturePage->isDescendantOf(doc));
    EXPECT_FALSE(picturePage->hidden());
    EXPECT_FALSE(picturePage->image().isNull());

    // An undecodable image page changes nothing shown.
    const QByteArray junk("\x89PNG-not-really", 15);
    // The data starts like a PNG and so takes the picture route, but cannot be decoded. The
    // recorded page must stay at 300, or later lookups would refer to a page that was never shown.
    sink().OnPageEx(400, u8(junk), uint32_t(junk.size()), 40, 30, "");
    EXPECT_EQ(player->docManage()->mDocInfoManage().value("timestamp"), "300");
    // A page of the document view is not covered by the last picture.
    sink().OnPageEx(500, u8(jpeg), uint32_t(jpeg.size()), 64, 48, "");
    EXPECT_TRUE(picturePage->hidden());
}

TEST_F(VodPlayerTest, EachPlayStartsWithoutAPageKind)
{
    player->OnlinePlay(false, false);
    const QByteArray picture = png(40, 30);
    sink().OnPageEx(300, u8(picture), uint32_t(picture.size()), 40, 30, "");
    ASSERT_EQ(player->docType(), 1);
    player->OnlinePlay(false, false);
    // If the kind were kept, the annotation below would be filed with the composer under "10", as
    // though the old lecture's picture were still up.
    EXPECT_EQ(player->docType(), 0);
    // The new lecture's annotations before its first page go nowhere.
    sink().OnAnnotation(10, "<module><command type=\"6\" id=\"1\"><p>1,1</p><ep>2,2</ep></command></module>");
    EXPECT_EQ(player->docManage()->mAnnoManage().count("10"), 0u);
}

TEST_F(VodPlayerTest, AnnotationParsesReachTheDocumentViewInArrivalOrder)
{
    player->OnlinePlay(false, false);
    const QByteArray jpeg = doctest::twoColourJpeg(64, 48);
    sink().OnPageEx(100, u8(jpeg), uint32_t(jpeg.size()), 64, 48, "");
    // Each set replaces the page's annotations, so the page ends with the
    // set applied last. A long set first, then many short ones: parsed side
    // by side, the short ones would land in any order and the long one last.
    QString many = "<module>";
    for (int i = 1; i <= 20000; ++i)
        many += QStringLiteral("<command type=\"6\" id=\"%1\" color=\"#FF0000,1\"><p>1,1</p><ep>9,9</ep></command>").arg(i);
    many += "</module>";
    sink().OnAnnotation(100, many.toUtf8().constData());
    constexpr int kShortSets = 32;
    for (int set = 0; set < kShortSets; ++set) {
        QString pair = "<module>";
        // The IDs differ from set to set: set 0 has 100000 and 100001, set 31 has 100062 and
        // 100063. Sets that were merged instead of replaced would therefore leave more than two
        // annotations.
        for (int id : {100000 + 2 * set, 100001 + 2 * set})
            pair += QStringLiteral("<command type=\"6\" id=\"%1\" color=\"#FF0000,1\"><p>1,1</p><ep>2,2</ep></command>").arg(id);
        sink().OnAnnotation(100, (pair + "</module>").toUtf8().constData());
    }
    // Two stages have to finish: the parsing in the background, then the results it posted to the
    // main thread. Checking after the first alone could miss the last set.
    ASSERT_TRUE(tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }));
    tltest::drainEvents();
    const QStringList ids = doc->vodDocSwfView()->vodDocPage()->annos.keys();
    const int last = 100000 + 2 * (kShortSets - 1);
    // Expects "100062 100063". If the number of annotations is wrong, the failure shows the count
    // and not up to 20000 IDs.
    EXPECT_EQ((ids.size() == 2 ? ids.join(' ') : QStringLiteral("%1 annotations").arg(ids.size())).toStdString(),
              QStringLiteral("%1 %2").arg(last).arg(last + 1).toStdString());
}

TEST_F(VodPlayerTest, TheFitOfAPageInTheDocumentArea)
{
    player->setDocFrame(os::Rect(0, 300, 320, 180));  // 16:9
    // The page is narrower than the 16:9 area, so the height limits it: 180 x 4/3 = 240 wide. A
    // ratio of 3 is wider than the area, so the width limits it: 320 / 3, about 106.7 high. A
    // ratio close to zero is not used as a shape, since it would give a width of 0.09; the full
    // width of 320 is kept.
    const os::Rect fit = player->adjustMovieGLView(4.0 / 3.0);
    EXPECT_DOUBLE_EQ(fit.height(), 180);
    EXPECT_DOUBLE_EQ(fit.width(), 240);
    EXPECT_DOUBLE_EQ(player->adjustMovieGLView(0.0005).width(), 320);
    EXPECT_DOUBLE_EQ(player->adjustMovieGLView(3).height(), 320.0 / 3);
}

// Views that the player built itself are its own to remove, so `stop()` clears them. Views handed
// in through the setters belong to the host and must survive a stop.
TEST_F(VodPlayerTest, TheViewBuildingFormTakesItsViewsAwayOnStop)
{
    os::ViewController other;
    other.view()->setFrame(os::Rect(0, 0, 375, 667));
    VodPlayer built(&other, os::Rect(0, 0, 375, 281), os::Rect(0, 281, 375, 386), lecture(), &delegate);
    ASSERT_NE(built.mVideoView(), nullptr);
    ASSERT_NE(built.msDocView(), nullptr);
    EXPECT_TRUE(built.initFlag());
    built.OnlinePlay(false, false);
    built.stop();
    EXPECT_EQ(built.mVideoView(), nullptr);
    EXPECT_EQ(built.msDocView(), nullptr);
    // The init form leaves the host's video view alone.
    player->OnlinePlay(false, false);
    player->stop();
    EXPECT_EQ(player->mVideoView(), video);
}
