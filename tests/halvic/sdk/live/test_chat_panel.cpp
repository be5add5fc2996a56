// The live chat panel with the fake core behind the manager: messages of the
// core's sink, the refresh tick on the manual clock, the store's pages, the
// sends the fake live player records.
#include "PanelTestSupport.h"
#include "halvic/sdk/live/chat/ChatTableViewCell.h"
#include "halvic/sdk/live/chat/DBManager.h"
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"
#include "os/foundation/RunLoop.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The real input bar with a counter on its user list, so a test can tell how often the panel
// pushed a new list and not just what the last one held.
class CountingInputBar : public HVPChatInputToolView {
public:
    CountingInputBar(os::ViewController* controller, HVPChatView* chat)
        : HVPChatInputToolView(controller, chat, nullptr, true)
    {
    }
    void setUserList(const QList<HVPUserInfo>& users) override
    {
        HVPChatInputToolView::setUserList(users);
        ++calls;
    }
    int calls = 0;
};

class ChatPanel : public hvlivetest::JoinedClassTest {
protected:
    // The base SetUp resets the manager and installs the root controller, which joinClass and show
    // need. The panel must be the manager's chat view before a test sends messages through the
    // core.
    void SetUp() override
    {
        JoinedClassTest::SetUp();
        joinClass();
        panel = new HVPChatView(os::Rect(0, 0, 375, 400));
        manager().setChatView(panel);
        show(panel);
        bar = new CountingInputBar(window.rootViewController(), panel);
        show(bar);
        // Drops whatever was counted while the bar was being set up, so tests count only their own
        // updates.
        bar->calls = 0;
    }

    // Public messages of others ("user<n>", chat id 500 + n) in one heartbeat.
    void publicMessages(int from, int count)
    {
        // The bounds are captured by value because the step is handed to the core and run from
        // there. publicMessages(1, 50) sends "m1" to "m50" from chat ids 501 to 550, and the
        // manual clock moves on by 20 ms.
        atNextBeat([from, count](IRtmpPlayerSink& sink) {
            for (int i = from; i < from + count; ++i)
                sink.OnPublicChat(200 + i, "user" + std::to_string(i), 1, "m" + std::to_string(i), "",
                                  uint32_t(500 + i));
        });
    }
    // Lays the panel and its table out, so rows exist and have their width.
    os::TableView* laidOutTable() const
    {
        // The panel's layout comes first because it sizes the table. Moving the offset needs a
        // second table layout, or the cells at the top might not exist when a test asks for row 0.
        panel->layoutIfNeeded();
        os::TableView* table = panel->historyChatInfoTableView();
        table->layoutIfNeeded();
        table->setContentOffset({0, 0});  // the first rows in view
        table->layoutIfNeeded();
        return table;
    }
    // Lets the panel's tick run (it is due at most 2 s from now).
    void tick() { clock.advance(2s); }
    QStringList shownTexts() const
    {
        QStringList texts;
        // Reads the list behind the current mode, not the cells, so rows scrolled out of view
        // count too.
        const auto& list = panel->showOnlyMyChatFlag() ? panel->myChatInfoArray() : panel->historyChatInfoArray();
        for (const HVPChatMessage& m : list)
            texts << m.text;
        return texts;
    }
    static QStringList range(int from, int to)
    {
        // Both ends are included: range(31, 50) gives 20 texts. It is empty when from is greater
        // than to.
        QStringList texts;
        for (int i = from; i <= to; ++i)
            texts << "m" + QString::number(i);
        return texts;
    }
    // Counts what one query returns, not the whole store: after 50 messages it gives 20. Use it to
    // see whether anything was stored, not how much.
    int storedCount() const { return int(DBManager::shareDMManager().queryChatInfo(INT64_MAX, true, false, hvlivetest::kSelfID).size()); }
    QString sentRichText() const
    {
        // Looks at the latest public send only; private ones are recorded under "Chat". Empty when
        // nothing was sent to all.
        const auto calls = core.CallsTo("live", "ChatToAll");
        return calls.empty() ? QString() : QString::fromStdString(calls.back().args.at(1));
    }

    HVPChatView* panel = nullptr;
    CountingInputBar* bar = nullptr;
};

}  // namespace

TEST_F(ChatPanel, FiftyInOneTickAreStoredAndTheNewestTwentyShown)
{
    publicMessages(1, 50);
    EXPECT_TRUE(panel->historyChatInfoArray().isEmpty());  // waiting for the tick
    tick();
    // The newest 20 of 50 start at 50 - 20 + 1 = 31.
    EXPECT_EQ(shownTexts(), range(31, 50));
    EXPECT_EQ(panel->historyChatInfoTableView()->numberOfRowsInSection(0), 20);
    EXPECT_EQ(storedCount(), 20);  // a page of the store
    EXPECT_EQ(DBManager::shareDMManager().lastObectInDB(false, hvlivetest::kSelfID)->text, "m50");
}

TEST_F(ChatPanel, OlderPagesHoldNewMessagesBackUntilPulledUp)
{
    publicMessages(1, 47);
    tick();
    EXPECT_EQ(shownTexts(), range(28, 47));
    // Seven older ones on top of twenty.
    panel->loadOlderPage();
    EXPECT_EQ(shownTexts(), range(8, 27));
    EXPECT_FALSE(panel->refreshHeader()->isRefreshing());
    // Only m1 to m7 are left, so the list is filled up to 20 with the first 13 rows of the page
    // before, m8 to m20.
    panel->loadOlderPage();
    EXPECT_EQ(shownTexts(), range(1, 7) + range(8, 20));

    // New messages while reading are stored, not shown.
    publicMessages(48, 3);
    tick();
    EXPECT_EQ(shownTexts(), range(1, 20));
    panel->loadNewerPage();
    EXPECT_EQ(shownTexts(), range(21, 40));
    // After m40 just ten newer messages exist, m41 to m50, so the last ten rows already shown, m31
    // to m40, stay above them.
    panel->loadNewerPage();
    EXPECT_EQ(shownTexts(), range(31, 50));
    EXPECT_FALSE(panel->refreshFooter()->isLoading());

    // Back at the newest: new messages show again.
    publicMessages(51, 1);
    // The list stays at 20 rows, so m51 pushes out m31.
    tick();
    EXPECT_EQ(shownTexts(), range(32, 51));
}

TEST_F(ChatPanel, OnlyMineShowsPrivateMessagesAndTheUsersOwn)
{
    panel->switchMyChat();  // nothing of the user stored yet: the list stays empty
    EXPECT_TRUE(panel->showOnlyMyChatFlag());
    EXPECT_TRUE(panel->myChatInfoArray().isEmpty());
    // Switching has moved the refresh from every second to every two, which is why the tick below
    // has to cover 2 s.
    EXPECT_DOUBLE_EQ(panel->timerInterval(), 2.0);
    atNextBeat([](IRtmpPlayerSink& sink) {
        sink.OnPublicChat(7, "other", 1, "public", "", 9);
        sink.OnPrivateChat(7, "other", 1, "private", "", 9);
    });
    tick();
    EXPECT_EQ(shownTexts(), QStringList{"private"});
    // The user's own message shows at once, without waiting for a tick.
    EXPECT_TRUE(panel->sendMessage("mine"));
    EXPECT_EQ(shownTexts(), (QStringList{"private", "mine"}));

    panel->switchMyChat();
    // The public message came in while only the user's messages were shown. It was stored all the
    // same, so it appears here in its place by arrival.
    EXPECT_EQ(shownTexts(), (QStringList{"public", "private", "mine"}));
    panel->switchMyChat();
    EXPECT_EQ(shownTexts(), (QStringList{"private", "mine"}));
}

TEST_F(ChatPanel, MutedAndRefusedSendsAlertAndStoreNothing)
{
    atNextBeat([](IRtmpPlayerSink& sink) { sink.OnMute(true); });
    ASSERT_FALSE(panel->isChatEnabled());
    EXPECT_FALSE(panel->sendMessage("hello"));
    EXPECT_EQ(alertShown(), "您已经被禁止聊天！");
    // Lifts the mute again, so that the next refusal can only come from the missing live player.
    panel->setIsChatEnabled(true);

    manager().invalidate();  // no live player: the send is refused
    EXPECT_FALSE(panel->sendMessage("hello"));
    EXPECT_EQ(alertShown(), "消息发送失败，请重试");
    EXPECT_EQ(storedCount(), 0);
    EXPECT_TRUE(panel->historyChatInfoArray().isEmpty());
    // A successful send would have set the interval to 2 s; a refused one leaves it at 1.
    EXPECT_DOUBLE_EQ(panel->timerInterval(), 1.0);
}

TEST_F(ChatPanel, PrivateTitlesBothWaysAndEscapedNames)
{
    HVPUserInfo target;
    target.userID = 42;
    target.userName = "Li <b>";
    target.chatID = 77;
    panel->setChatTargetUser(target);
    EXPECT_TRUE(panel->sendMessage("hi"));
    const auto sent = core.CallsTo("live", "Chat");
    ASSERT_EQ(sent.size(), 1u);
    // The message is addressed by chat id, 77, while the stored copy below names the target by
    // user id, 42.
    EXPECT_EQ(sent[0].args.at(2), "77");
    const HVPChatMessage mine = panel->historyChatInfoArray().last();
    EXPECT_EQ(mine.chatType, 1);
    EXPECT_EQ(mine.targetUserID, 42);

    // The receive time is in microseconds; dividing by 1000 gives the milliseconds QDateTime
    // expects.
    const QString time = QDateTime::fromMSecsSinceEpoch(mine.receiveTime / 1000).toString("HH:mm:ss");
    EXPECT_EQ(panel->titleMarkup(mine),
              "<font face='Arial' size=12 color='#b6322c'>我</font><font face='Arial' size=12 color='#626262'> 对 </font>"
              "<font face='Arial' size=12 color='#b6322c'>Li &lt;b&gt;</font><font face='Arial' size=12 "
              "color='#626262'> 说</font><font face='Arial' size=12 color='#b6322c'> " + time + "</font>");
    // The other direction: the target's user id is the user's own, so "我" takes the target's place
    // and the sender is named, with "&" escaped.
    HVPChatMessage toMe;
    toMe.chatType = 1;
    toMe.senderName = "Wang & co";
    toMe.targetUserID = hvlivetest::kSelfID;
    toMe.receiveTime = mine.receiveTime;
    const QString title = panel->titleMarkup(toMe);
    EXPECT_TRUE(title.startsWith("<font face='Arial' size=12 color='#b6322c'>Wang &amp; co</font>"));
    EXPECT_TRUE(title.contains(" 对 </font><font face='Arial' size=12 color='#b6322c'>我</font>"));
    // The row draws the title as text, not markup.
    auto* cell = dynamic_cast<ChatTableViewCell*>(laidOutTable()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->titleLabel()->attributedText().string(), "我 对 Li <b> 说 " + time);
}

TEST_F(ChatPanel, EmoticonCodesBecomeTheServicesImageTags)
{
    const QString span = "<SPAN style=\"FONT-SIZE: 10pt; FONT-WEIGHT: normal; COLOR: #000000; FONT-STYLE: normal\">";
    // Covers a known code after text, a known code alone, codes that are not known and so stay as
    // text, and a message whose own "<", "&" and ">" must be escaped while the inserted tag is
    // not.
    const std::vector<std::pair<QString, QString>> cases = {
        {"好【鼓掌】", "好<IMG src=\"emotion_guzhang\" custom=\"false\">【鼓掌】"},
        {"【微笑】", "<IMG src=\"emotion_weixiao\" custom=\"false\">"},
        {"【没有】【ok】", "【没有】【ok】"},
        {"a<b & c>【再见】", "a&lt;b &amp; c&gt;<IMG src=\"emotion_zaijian\" custom=\"false\">"},
    };
    for (const auto& [text, tagged] : cases)
        EXPECT_EQ(panel->chatString(text), span + tagged + "</SPAN>") << text.toStdString();
    EXPECT_TRUE(panel->sendMessage("好【鼓掌】"));
    // What goes out to the class is the same markup chatString builds.
    EXPECT_EQ(sentRichText(), span + "好<IMG src=\"emotion_guzhang\" custom=\"false\">【鼓掌】</SPAN>");

    // The row draws known codes as images.
    auto* cell = dynamic_cast<ChatTableViewCell*>(laidOutTable()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->contentLabel()->attributedText().attachments().size(), 1u);
    // U+FFFC is the character that stands for an attachment in attributed text, so the row holds
    // one character and one image.
    EXPECT_EQ(cell->contentLabel()->attributedText().string(), QString("好") + QChar(0xFFFC));
}

TEST_F(ChatPanel, SendersAreListedOncePerChatID)
{
    atNextBeat([](IRtmpPlayerSink& sink) {
        sink.OnPublicChat(7, "a", 1, "1", "", 9);
        sink.OnPublicChat(7, "a", 1, "2", "", 9);
        sink.OnPrivateChat(8, "b", 1, "3", "", 10);
    });
    // Three messages come from two chat ids, 9 twice and 10 once. The list is updated as messages
    // arrive, without a tick.
    ASSERT_EQ(panel->senderChatUsers().size(), 2);
    EXPECT_EQ(panel->senderChatUsers()[0].userName, "a");
    EXPECT_EQ(panel->senderChatUsers()[1].chatID, 10u);
    // Two updates for three messages: a sender already listed does not push the list again.
    EXPECT_EQ(bar->calls, 2);
    EXPECT_EQ(bar->userList().size(), 2);
}

TEST_F(ChatPanel, RowsAreMeasuredAtTheTablesWidth)
{
    HVPChatMessage system;
    system.chatType = 2;
    system.text = "class starts";
    panel->receiveMessage(system);
    tick();
    auto* d = dynamic_cast<os::TableViewDelegate*>(laidOutTable()->delegate());
    EXPECT_EQ(d->heightForRowAtIndexPath(panel->historyChatInfoTableView(), {0, 0}), 60);
    const QString longText = QString("long words ").repeated(30);
    // A narrower row wraps the same text into more lines and so must be taller.
    EXPECT_GT(ChatTableViewCell::cellHeightFor(longText, 320), ChatTableViewCell::cellHeightFor(longText, 600));
    HVPChatMessage wide;
    wide.text = longText;
    panel->receiveMessage(wide);
    tick();
    // 375 is the panel's width from SetUp. The system message took row 0, so the long one is row
    // 1.
    EXPECT_EQ(d->heightForRowAtIndexPath(panel->historyChatInfoTableView(), {0, 1}),
              ChatTableViewCell::cellHeightFor(longText, 375));
}

TEST_F(ChatPanel, TheTickRunsEverySecondThenEveryTwoAndWaitsWhileDragging)
{
    publicMessages(1, 1);
    clock.advance(1s);
    EXPECT_EQ(shownTexts(), range(1, 1));
    EXPECT_TRUE(panel->sendMessage("sent"));
    EXPECT_DOUBLE_EQ(panel->timerInterval(), 2.0);
    publicMessages(2, 1);
    // With the 20 ms of the heartbeat this is 1.02 s after the send, short of the new interval;
    // the next second takes it past 2 s.
    clock.advance(1s);
    EXPECT_EQ(shownTexts(), (QStringList{"m1", "sent"}));  // not yet: every 2 s now
    clock.advance(1s);
    EXPECT_EQ(panel->historyChatInfoArray().size(), 3);
    {
        // Puts the run loop into its dragging state until the end of the block. The tick that
        // falls due meanwhile is held back and runs as the scope closes, so the check after the
        // block needs no clock step.
        os::runloop::TrackingScope dragging;
        publicMessages(3, 1);
        clock.advance(4s);
        EXPECT_EQ(panel->historyChatInfoArray().size(), 3);
    }
    EXPECT_EQ(panel->historyChatInfoArray().size(), 4);
}
