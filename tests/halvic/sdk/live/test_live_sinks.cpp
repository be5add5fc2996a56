// The live player sink and the quick-speaker sink: each of the core's
// callbacks and what it does to the delegate and the views.
#include "halvic/sdk/live/HVPQuickSpeakerSink.h"
#include "halvic/sdk/live/HVPRtmpSink.h"

#include "LiveTestSupport.h"
#include "tests/halvic/sdk/doc_test_support.h"
#include "os/ui/ImageView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <vector>
#include <memory>

using namespace hvlivetest;

namespace {

// Calls the core's callbacks straight on the sinks and checks what comes out on the other side of
// the manager. The fixture registers one recording delegate and recording views, all writing to a
// single log, so a test can compare both the effects and their order across receivers. The
// document view is a real one over a recording player factory, and its work is read from the
// player log instead. Most effects are there when the callback returns; annotations and votes have
// to be waited for.
class LiveSinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is shared by the whole process, so what an earlier test registered is
        // dropped before this test's own receivers are set.
        HVPPlayerManager::resetForTesting();
        // The delegate gets the log by pointer here, while the recording views receive it when
        // they are constructed.
        delegate.shared = &log;
        manager().setDelegate(&delegate);
        manager().setVideoView(&video);
        root.addSubview(doc);
        manager().setDocView(doc);
        manager().setChatView(&chat);
        manager().setQaView(&qa);
        manager().setInvestigationView(&vote);
    }
    void TearDown() override
    {
        // The reset comes while the recorders are still alive, since members are destroyed only
        // after TearDown. Draining then runs what is still queued before they go.
        HVPPlayerManager::resetForTesting();
        tltest::drainEvents();
    }

    static HVPPlayerManager& manager() { return HVPPlayerManager::sharedManager(); }

    tltest::TempDataRoot dataRoot;
    tltest::ManualClockScope clock;
    // Declared ahead of the views that are built with it: members are initialised in this order
    // and destroyed in reverse, so the log outlives its writers.
    QStringList log;
    RecordingDelegate delegate;
    RecordingVideoView video{log};
    // Shared with the factory given to the document view, so the calls made on its players can be
    // read here.
    std::shared_ptr<doctest::PlayerLog> players = std::make_shared<doctest::PlayerLog>();
    os::View root{os::Rect(0, 0, 375, 667)};
    HVPDocView* doc = new HVPDocView(os::Rect(0, 0, 300, 200), doctest::recordingFactory(players));
    RecordingChatView chat{log};
    RecordingQaView qa{log};
    RecordingVoteView vote{log};
    HVPRtmpSink sink{manager()};
};

const uint8_t kBytes[] = {'p', 'i', 'x'};

}  // namespace

TEST_F(LiveSinks, EachCallbackHasItsEffects)
{
    // The two file callbacks in the table are given the path of a file that exists.
    QFile page(dataRoot.path() + "/page.swf");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("CWSpage");
    page.close();
    const std::string path = page.fileName().toStdString();

    struct Slot {
        const char* name;
        std::function<void(IRtmpPlayerSink&)> call;
        // The exact log after the call, in order. An empty list says that neither the delegate nor
        // a recording view heard anything.
        QStringList effects;
    };
    // Several rows pin a choice the sink makes. User status 0, 1 and 2 become join, leave and
    // status, and 3 is dropped. An empty public chat is delivered as a single blank. A document
    // switch with an empty name is a close. OnPublish(false) arrives as paused 1, the opposite
    // sense. Chat and mute reach the views before the delegate, while video reaches the delegate
    // first.
    const Slot table[] = {
        {"OnJoin", [](auto& s) { s.OnJoin(6, "bj"); }, {"join 6", "join 6 idc bj"}},
        {"OnVideoData", [](auto& s) { s.OnVideoData(1, kBytes, 3, 640, 360, 0); },
         {"video 640x360", "view render 640x360 3 0"}},
        {"OnVideoBegin", [](auto& s) { s.OnVideoBegin(); }, {"videoBegin", "view videoStart"}},
        {"OnVideoEnd", [](auto& s) { s.OnVideoEnd(); }, {"videoEnd", "view videoEnd"}},
        // The document view's own effects: DocumentCallbacksReachTheDocumentView.
        {"OnDocPageData", [](auto& s) { s.OnDocPageData(1, kBytes, 3, 800, 600); }, {}},
        {"OnDocPageFile", [&](auto& s) { s.OnDocPageFile(1, path, 4, 3); }, {}},
        {"OnDocPageFileEx", [&](auto& s) { s.OnDocPageFileEx(1, path, 4, 3, "/slide.xml"); }, {}},
        {"OnAnnotation", [](auto& s) { s.OnAnnotation(1, "<annos/>"); }, {}},
        {"OnAnimationStep", [](auto& s) { s.OnAnimationStep(3); }, {}},
        {"OnUserStatus 0", [](auto& s) { s.OnUserStatus(5, "li", 0, 7, 2); }, {"userJoin 5 li 7 2"}},
        {"OnUserStatus 1", [](auto& s) { s.OnUserStatus(5, "li", 1, 7, 2); }, {"userLeave 5 li 7 2"}},
        {"OnUserStatus 2", [](auto& s) { s.OnUserStatus(5, "li", 2, 7, 2); }, {"userStatus 5 li 7 2"}},
        {"OnUserStatus 3", [](auto& s) { s.OnUserStatus(5, "li", 3, 7, 2); }, {}},
        {"OnOnlineNum", [](auto& s) { s.OnOnlineNum(42); }, {"online 42"}},
        {"OnPrivateChat", [](auto& s) { s.OnPrivateChat(9, "wang", 1, "hi", "<b>hi</b>", 3); },
         {"chatView hi", "chat 1 wang [hi] [<b>hi</b>]"}},
        {"OnPublicChat", [](auto& s) { s.OnPublicChat(9, "wang", 1, "&amp;lt;x&amp;gt;", "", 3); },
         {"chatView <x>", "chat 0 wang [<x>] []"}},
        {"OnPublicChat empty", [](auto& s) { s.OnPublicChat(9, "wang", 1, "", "", 3); },
         {"chatView  ", "chat 0 wang [ ] []"}},
        {"OnChatList", [](auto& s) { s.OnChatList(0, nullptr); }, {}},
        {"OnQa", [](auto& s) { s.OnQa("q1", "why?", "li", "a1", "because", "teacher", 10, 20, 5, false); },
         {"qaView 2", "qa 2"}},
        {"OnQaList", [](auto& s) { s.OnQaList(0, nullptr); }, {}},
        {"OnDocSwitch named", [](auto& s) { s.OnDocSwitch(2, "deck"); }, {"docSwitch"}},
        {"OnDocSwitch closed", [](auto& s) { s.OnDocSwitch(0, ""); }, {"docClose"}},
        {"OnMute", [](auto& s) { s.OnMute(true); }, {"qaView enabled 0", "chatView enabled 0", "mute 1"}},
        {"OnVote empty", [](auto& s) { s.OnVote(""); }, {}},
        {"OnChatEnable", [](auto& s) { s.OnChatEnable(false); }, {"chatEnable 0"}},
        {"OnQaEnable", [](auto& s) { s.OnQaEnable(true); }, {"qaEnable 1"}},
        {"OnBuffer", [](auto& s) { s.OnBuffer(true); }, {"buffer 1"}},
        {"OnReconnecting", [](auto& s) { s.OnReconnecting(); }, {"qaView clear", "reconnect"}},
        {"OnLeave", [](auto& s) { s.OnLeave(14); }, {"left 14"}},
        {"OnPublish", [](auto& s) { s.OnPublish(false); }, {"paused 1"}},
        {"OnBroadcastMessage", [](auto& s) { s.OnBroadcastMessage(0, "notice"); }, {"broadcast notice 0"}},
        {"OnLiveText", [](auto& s) { s.OnLiveText("en", "hello"); }, {"liveText hello en"}},
        {"OnRollCall", [](auto& s) { s.OnRollCall(30); }, {"rollCall 30"}},
        {"OnLottery", [](auto& s) { s.OnLottery(2, ""); }, {"lottery [] 2"}},
        {"OnFileArrived", [](auto& s) { s.OnFileArrived(1, "f", "http://127.0.0.1/f"); }, {}},
        {"OnFileDownloaded", [](auto& s) { s.OnFileDownloaded(true, "http://127.0.0.1/f", "/tmp/f"); }, {}},
        {"OnInvite", [](auto& s) { s.OnInvite(1, 1); }, {"invite 1 1"}},
        {"OnModuleFocus", [](auto& s) { s.OnModuleFocus(4); }, {"focus 4"}},
        {"OnScreenStatus", [](auto& s) { s.OnScreenStatus(0); }, {"screen 0"}},
    };
    for (const Slot& slot : table) {
        SCOPED_TRACE(slot.name);
        // Only the log is emptied between rows. The sink and the manager carry on with what
        // earlier rows left in them.
        log.clear();
        slot.call(sink);
        EXPECT_EQ(log, slot.effects);
    }
    // Audio: the delegate hears it and the manager queues it (no player
    // needed); the queue length is the manager's.
    log.clear();
    // Asking for the length before any audio has arrived must work and give zero.
    EXPECT_EQ(sink.GetAudioQueueLength(), 0);
    const uint8_t pcm[640] = {};
    sink.OnAudioData(1, pcm, sizeof pcm, 9);
    EXPECT_EQ(log, QStringList{"audio 640 9"});
    ASSERT_NE(manager().audioHelper(), nullptr);
    EXPECT_EQ(sink.GetAudioQueueLength(), manager().audioQueueLength());
}

TEST_F(LiveSinks, DocumentCallbacksReachTheDocumentView)
{
    const QByteArray jpeg = doctest::twoColourJpeg(80, 60);
    QFile file(dataRoot.path() + "/1_1.jpg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    const std::string path = file.fileName().toStdString();
    // Both the page from memory and the page from a file hold the same JPEG, so one expected
    // entry, with its byte count, serves for both.
    const QString memory = QStringLiteral("OpenFile memory %1").arg(jpeg.size());

    sink.OnDocPageData(1, reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), 800, 600);
    EXPECT_EQ(players->with("OpenFile"), QStringList{memory});
    EXPECT_TRUE(doc->placeholder()->hidden());
    EXPECT_EQ(doc->pageDrawingView()->docPage()->pageWidth, 800);

    // Clearing between the callbacks makes each check see only the players' calls caused by its
    // own page.
    players->clear();
    sink.OnDocPageFile(2, path, 640, 480);  // the file's bytes, from memory
    EXPECT_EQ(players->with("OpenFile"), QStringList{memory});

    players->clear();
    sink.OnDocPageFileEx(3, path, 640, 480, "");
    // With the Ex callback the player opens the file by its name, where OnDocPageFile hands over
    // the bytes.
    EXPECT_EQ(players->with("OpenFile"), QStringList{"OpenFile " + file.fileName()});

    sink.OnAnnotation(4, "<annos><command type=\"6\" id=\"5\" color=\"#ff0000,1\" linesize=\"2\"><p>10,10</p>"
                         "<ep>50,40</ep></command></annos>");
    // The annotation is handled in the background. Waiting for its id, 5, shows that it has
    // arrived, and waiting for no blocks in flight keeps late work out of the steps that follow.
    ASSERT_TRUE(tltest::waitUntil([&] {
        return os::backgroundBlocksInFlight() == 0 && doc->pageDrawingView()->docPage()->annos.contains("5");
    }, 10000));

    players->clear();
    sink.OnAnimationStep(1);
    EXPECT_FALSE(players->with("GotoAnimation").isEmpty());

    sink.OnDocSwitch(0, "");
    EXPECT_FALSE(doc->placeholder()->hidden());
    // The log was not cleared in this test, so this also shows that the page, annotation and
    // animation callbacks told the delegate nothing.
    EXPECT_EQ(log, QStringList{"docClose"});
}

TEST_F(LiveSinks, ChatEntitiesAreUndoneOnceAmpersandFirst)
{
    EXPECT_EQ(HVPRtmpSink::unescapeChatText("a&nbsp;b&#47;c&#92;d&#39;e&quot;f<br>g"), "a b/c\\d'e\"f \r\ng");
    // "&amp;lt;" first becomes "&lt;" and then "<". With the ampersand undone last, the text would
    // stop at "&lt;b&gt;".
    EXPECT_EQ(HVPRtmpSink::unescapeChatText("&amp;lt;b&amp;gt;"), "<b>");
    EXPECT_EQ(HVPRtmpSink::unescapeChatText("plain"), "plain");
}

TEST_F(LiveSinks, QuestionRecordsCarryTheirFieldsAndStampsNeverTie)
{
    // One callback with both a question and an answer makes two records, the question first. The
    // four calls therefore give four records: two for q1, one for q2, none for q3 and one for q4.
    sink.OnQa("q1", "why?", "li", "a1", "because", "teacher", 10, 20, 5, false);
    sink.OnQa("q2", "", "li", "", "", "", 30, 0, 5, true);    // removed: still delivered
    sink.OnQa("q3", "", "li", "", "", "", 30, 0, 5, false);   // empty and not removed: ignored
    sink.OnQa("q4", "how?", "li", "a4", "lost", "", 40, 50, 6, false);  // no answerer: question only
    ASSERT_EQ(delegate.qa.size(), 4);
    const HVPQaData& q = delegate.qa[0];
    const HVPQaData& a = delegate.qa[1];
    EXPECT_TRUE(q.isQuestion);
    EXPECT_EQ(q.content, "why?");
    EXPECT_EQ(q.ownerName, "li");
    // The times given to the callback are multiplied by a million: 10 becomes 10000000 for the
    // question and 20 becomes 20000000 for the answer.
    EXPECT_EQ(q.time, 10000000);
    EXPECT_EQ(q.ownnerID, 5);
    EXPECT_TRUE(q.answerID.isNull());
    EXPECT_FALSE(a.isQuestion);
    EXPECT_EQ(a.questionID, "q1");
    EXPECT_EQ(a.answerID, "a1");
    EXPECT_EQ(a.ownerName, "teacher");
    EXPECT_EQ(a.time, 20000000);
    // The callback has one user ID, and it goes into both records, even though the answer's name
    // is the teacher's.
    EXPECT_EQ(a.ownnerID, 5);
    EXPECT_TRUE(delegate.qa[2].isCanceled);
    EXPECT_EQ(delegate.qa[2].questionID, "q2");
    EXPECT_EQ(delegate.qa[3].questionID, "q4");
    // The flags must rise strictly, also between the question and the answer of a single callback,
    // and the test does not move its clock in between.
    for (int i = 1; i < delegate.qa.size(); ++i)
        EXPECT_GT(delegate.qa[i].receiveFlag, delegate.qa[i - 1].receiveFlag);
    // Chat stamps come from the same strictly rising source.
    sink.OnPublicChat(1, "a", 0, "x", "", 1);
    // A chat message that follows the questions sorts after them, so the two kinds can be ordered
    // against each other.
    EXPECT_GT(delegate.messages.back().receiveTime, delegate.qa.back().receiveFlag);
}

TEST_F(LiveSinks, APrivateChatIsAddressedToThisUser)
{
    sink.OnPrivateChat(9, "wang", 1, "psst", "", 3);
    ASSERT_EQ(delegate.messages.size(), 1);
    const HVPChatMessage& m = delegate.messages[0];
    EXPECT_EQ(m.chatType, 1);
    EXPECT_EQ(m.senderUserID, 9);
    EXPECT_EQ(m.senderChatID, 3);
    EXPECT_EQ(m.role, 1);
    // The callback names only the sender; the target is filled in from the manager's record of the
    // current user.
    EXPECT_EQ(m.targetUserID, manager().selfUserInfo().userID);
}

TEST_F(LiveSinks, AnUnansweredMethodIsNeitherCalledNorItsRecordMade)
{
    // OnJoin makes two delegate calls, and only the one with the IDC is ignored here. The plain
    // "join 6" must still come through, so each method is asked about separately.
    delegate.ignored = {Method::didUserJoin, Method::didReceiveSelfJoinResultCurrentIDC, Method::onlineNum};
    sink.OnUserStatus(5, "li", 0, 7, 2);
    sink.OnJoin(6, "bj");
    sink.OnOnlineNum(3);
    EXPECT_EQ(log, QStringList{"join 6"});
    manager().setDelegate(nullptr);
    sink.OnOnlineNum(3);  // no delegate at all
    EXPECT_EQ(log, QStringList{"join 6"});
}

TEST_F(LiveSinks, ViewsAreHeldWeaklyAndGetTheManager)
{
    EXPECT_EQ(chat.manager, &manager());
    EXPECT_EQ(qa.manager, &manager());
    EXPECT_EQ(vote.manager, &manager());
    {
        // The short-lived view writes to a list of its own, which outlives it. Setting it replaces
        // the fixture's video view, so that one stays silent as well.
        QStringList gone;
        auto* shortLived = new RecordingVideoView(gone);
        manager().setVideoView(shortLived);
        delete shortLived;
    }
    // Deleting the view is enough to clear it from the manager; nobody has to unregister it first.
    EXPECT_EQ(manager().videoView(), nullptr);
    sink.OnVideoBegin();  // reaches the delegate only
    EXPECT_EQ(log, QStringList{"videoBegin"});
}

TEST_F(LiveSinks, VotesReachMainAfterLaterCallbacks)
{
    const std::string xml =
        "<module name=\"vote\" siteid=\"9001\" confid=\"demo-live-1\" live=\"1\" ver=\"2\">"
        "<command id=\"v1\" type=\"publish\"><question id=\"q1\" type=\"single\"><item id=\"o1\">A</item></question>"
        "</command></module>";
    sink.OnVote(xml);
    sink.OnOnlineNum(2);  // a later callback comes first
    // The vote's two entries arrive only during this wait, which is why the online count, logged
    // inside its own callback, is ahead of them. Here the delegate is told before the view.
    ASSERT_TRUE(tltest::waitUntil([&] { return log.size() >= 3; }, 10000));
    EXPECT_EQ(log, (QStringList{"online 2", "votes 1", "voteView 1"}));
}

TEST_F(LiveSinks, TheQuickSpeakerSinkPlaysTheClassThenTellsTheDelegate)
{
    HVPQuickSpeakerSink speaker(manager());
    const uint8_t pcm[320] = {};
    speaker.OnPublishInit(6, 0);
    speaker.OnPublishLeave(4);
    // The publisher's start and end are neither reported nor a reason to open the audio output.
    // The first chunk of sound does that.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(manager().audioHelper(), nullptr);
    speaker.OnAudioData(pcm, sizeof pcm, 3);
    ASSERT_NE(manager().audioHelper(), nullptr);  // played first
    EXPECT_EQ(log, QStringList{"audio 320 3"});
    EXPECT_EQ(static_cast<int32_t>(speaker.GetAudioQueueLength()), manager().audioQueueLength());
}

TEST_F(LiveSinks, TheAudioOutputIsRemadeAfterTheAppBecomesActive)
{
    const uint8_t pcm[320] = {};
    sink.OnAudioData(1, pcm, sizeof pcm, 0);
    ASSERT_NE(manager().audioHelper(), nullptr);
    os::NotificationCenter::defaultCenter().post(os::Application::didBecomeActiveNotification);
    // The old output is dropped while the notification is being posted, and nothing replaces it
    // until more audio comes.
    EXPECT_EQ(manager().audioHelper(), nullptr);
    const std::vector<uint8_t> second(32000);  // a second: still queued when counted
    sink.OnAudioData(2, second.data(), uint32_t(second.size()), 0);  // the next chunk makes a new one
    EXPECT_NE(manager().audioHelper(), nullptr);
    // The length counts chunks, not bytes. It is 1 for 32000 bytes, and the chunk given to the old
    // output is not carried over.
    EXPECT_EQ(manager().audioQueueLength(), 1);
}
