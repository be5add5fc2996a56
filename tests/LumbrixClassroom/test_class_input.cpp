// The classroom's input on its own: plain bars, panels and pages under one
// root view, a scripted session, and hooks that record what they are told.
#include "LumbrixClassroom/LumbrixClassInput.h"

#include "LumbrixClassroom/GroupTableViewController.h"
#include "LumbrixClassroom/LumbrixEmoji.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "tests/LumbrixClassroom/test_live_screen_support.h"

#include <QJsonDocument>

namespace {

// Text that does not parse gives an invalid variant and no error, so a typo in a scripted reply
// shows up only as a failed expectation later.
QVariant json(const char* text) { return QJsonDocument::fromJson(text).toVariant(); }
// Fires the touch-up actions directly, without a touch or a hit test, so a tap does not depend on
// where the control lies.
void tap(os::Control* control) { control->sendActionsForControlEvents(os::ControlEventTouchUpInside); }

// A 375 by 667 screen laid out by hand. The input reaches the views and the class state only
// through hooks that read this fixture's members at the time of the call, so a test can change
// started or room halfway and the next tap sees it. Members are built in declaration order: the
// scripted sessions stand before the room that is opened on them, and the views before the input.
struct ClassInput : ::testing::Test {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    ScriptedLumbrixSessions sessions;
    LumbrixSDK* room = LumbrixSDK::initWithAccessToken(QStringLiteral("live-token"), {});
    std::unique_ptr<os::View> root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    os::View* slides = new os::View(os::Rect(0, 0, 375, 211));
    // The slides end at 211 and the tab strip takes 35, so the pages start at 246 and their 421
    // points reach the bottom, 667.
    os::ScrollView* pages = new os::ScrollView(os::Rect(0, 246, 375, 421));
    // This bar lies inside the pages, so its y is counted from their top: 421 - 50 = 371. The
    // question bar has the same y, one page width further right.
    LumbrixTextfieldView* chatBar = new LumbrixTextfieldView(os::Rect(0, 371, 375, 50));
    LumbrixTextfieldView* askBar = new LumbrixTextfieldView(os::Rect(375, 371, 375, 50));
    // This bar lies in the root view, so its y is 667 - 50 = 617. Its x of 375 puts it just past
    // the right edge.
    LumbrixTextfieldView* wideBar = new LumbrixTextfieldView(os::Rect(375, 617, 375, 50));
    os::Button* groupTab = new os::Button(os::Rect(280, 211, 95, 35));
    os::View* groupDot = new os::View(os::Rect(80, 5, 6, 6));
    // The panels stay null until the constructor body, because building them takes the input's own
    // emoji action. The input is built earlier and sees them later through its hooks.
    os::View* chatPanel = nullptr;
    os::View* widePanel = nullptr;

    // The hook asks the opposite question, so true here makes notStarted answer false.
    bool started = true;
    QStringList toasts;
    QStringList taken;
    int editingEnded = 0;
    int panelsHidden = 0;
    // Written by the setPageCount hook alone. Three is the count without a group page.
    qint64 pageCount = 3;
    LumbrixClassInput input{owner.get(),
                            {.chatBar = [this] { return chatBar; },
                             .askBar = [this] { return askBar; },
                             .wideBar = [this] { return wideBar; },
                             .chatPanel = [this] { return chatPanel; },
                             .widePanel = [this] { return widePanel; },
                             .slides = [this] { return slides; },
                             .pages = [this] { return pages; },
                             .groupTab = [this] { return groupTab; },
                             .root = [this] { return root.get(); }},
                            {.session = [this] { return room; },
                             .notStarted = [this] { return !started; },
                             .toast = [this](const QString& text) { toasts << text; },
                             .chatTaken = [this](const QString& text) { taken << text; },
                             .endEditing = [this] { ++editingEnded; },
                             .hidePanels = [this] { ++panelsHidden; },
                             .setPageCount = [this](qint64 count) { pageCount = count; }}};
    PostedNotifications posted{{QStringLiteral("chat")}};

    ClassInput() {
        input.setUpChatBar(chatBar);
        input.setUpAskBar(askBar);
        input.setUpWideBar(wideBar);
        chatPanel = UIViewLumbrixView::initExpressionViewWithFrame(chatBar->frame(), input.emojiAction());
        widePanel = UIViewLumbrixView::initExpressionViewWithFrame(slides->frame(), input.emojiAction());
        // Tabs count from 0, so 3 marks the dot of the fourth tab, the group one. The dot and its
        // tab both start hidden, so a test can see the first group reveal them.
        groupDot->setTag(UIViewLumbrixView::kTabDotTag + 3);
        groupDot->setHidden(true);
        groupTab->addSubview(groupDot);
        groupTab->setHidden(true);
        // The chat panel is added last, so it lies above the bars. The group page test relies on
        // its place in this list.
        for (os::View* view : {static_cast<os::View*>(chatBar), static_cast<os::View*>(askBar), chatPanel})
            pages->addSubview(view);
        for (os::View* view : {slides, static_cast<os::View*>(pages), static_cast<os::View*>(wideBar), widePanel,
                               static_cast<os::View*>(groupTab)})
            root->addSubview(view);
    }
    // The input is a member, so it is still alive while the views and its owner go. It is
    // destroyed only after this body has run.
    ~ClassInput() override {
        root.reset();
        owner.reset();
        tltest::drainEvents();
    }
    // Picks the emitted events with this name out of the session log, oldest first: argument 0 is
    // the event name and argument 1 its payload. The log is not cleared between rows, so counts
    // add up over a whole test.
    std::vector<QVariantMap> sent(const char* name) {
        std::vector<QVariantMap> found;
        for (const ScriptedLumbrixCall& call : sessions.log().calls())
            if (call.name == "emitEvent" && call.arguments.value(0).toString() == name)
                found.push_back(call.arguments.value(1).toMap());
        return found;
    }
    // Gives null when the panel has no button with that tag, and tap does not check for null.
    os::Button* emojiIn(os::View* panel, int index) {
        return qobject_cast<os::Button*>(panel->viewWithTag(UIViewLumbrixView::kEmojiButtonTag + index));
    }
};

TEST_F(ClassInput, ChatBeforeTheClassIsRefusedAndKeepsItsText) {
    started = false;
    chatBar->myTextField()->setText("早");
    tap(chatBar->sendButton());
    // The flower goes through the other bar, so the refusal is shown to cover both bars and both
    // kinds of message.
    tap(wideBar->flowerButton());
    EXPECT_TRUE(sent("chat:send").empty());
    EXPECT_TRUE(sent("flower:post:send").empty());
    EXPECT_EQ(toasts, QStringList({"还没开始上课", "还没开始上课"}));
    EXPECT_EQ(editingEnded, 2);
    // A refused chat stays in the bar. Once the class has started, a sent chat empties the bar
    // even when the room turns it down, as the next test shows.
    EXPECT_EQ(chatBar->myTextField()->text(), "早");
}

TEST_F(ClassInput, AChatGoesToTheRoomAndItsReplyDecidesWhatFollows) {
    struct Row {
        const char* reply;
        bool taken;
        const char* toast;
    };
    // The code comes as a number or as a string. Code 0 takes the chat, "-1" shows the reply's own
    // msg, and 3, which brings no msg, falls back to a fixed text.
    for (const Row& row : {Row{R"({"code":0,"data":{"msg":"早"}})", true, nullptr},
                           Row{R"({"code":"-1","msg":"你已被禁言"})", false, "你已被禁言"},
                           Row{R"({"code":3})", false, "请说点什么吧。"}}) {
        SCOPED_TRACE(row.reply);
        toasts.clear();
        taken.clear();
        // Notifications add up over the rows, so each row compares with the count from before its
        // tap.
        const int chatsPosted = posted.count("chat");
        // Set before the tap, because the results are checked straight after it, with no event
        // loop run in between.
        sessions.answers().setReply(QStringLiteral("chat:send"), json(row.reply));
        wideBar->myTextField()->setText("早");
        tap(wideBar->sendButton());
        ASSERT_FALSE(sent("chat:send").empty());
        EXPECT_EQ(sent("chat:send").back().value("msg").toString(), "早") << "the wide bar's text, the chat bar empty";
        EXPECT_EQ(wideBar->myTextField()->text(), "");
        // After sending, the bar is back at its resting place in root coordinates: x is the
        // slides' right edge, 375, and y is 667 - 50 = 617.
        EXPECT_EQ(wideBar->frame(), os::Rect(slides->frame().maxX(), pages->frame().maxY() - 50, 375, 50));
        EXPECT_EQ(taken, row.taken ? QStringList{"早"} : QStringList{});
        EXPECT_EQ(posted.count("chat"), chatsPosted + (row.taken ? 1 : 0));
        if (row.taken) {
            // The notification carries the reply's data map under "mess", not the text that was
            // typed.
            EXPECT_EQ(posted.last("chat").value("mess").toMap().value("msg").toString(), "早");
        }
        EXPECT_EQ(toasts, row.toast ? QStringList{row.toast} : QStringList{});
    }
    tap(chatBar->flowerButton());
    ASSERT_EQ(sent("flower:post:send").size(), 1u);
    // One chat per row makes three. The flower is an event of its own and must not add a fourth.
    EXPECT_EQ(sent("chat:send").size(), 3u);
}

TEST_F(ClassInput, AQuestionGoesToTheRoomAndItsReplyIsShown) {
    struct Row {
        const char* reply;
        const char* toast;
    };
    // Code 1202 shows a fixed text even though the reply has a msg, here "x". With code 0 the msg
    // is shown if there is one, and without it no toast appears.
    for (const Row& row : {Row{R"({"code":1202,"msg":"x"})", "当前不在直播中"}, Row{R"({"code":0,"msg":"提问成功"})", "提问成功"},
                           Row{R"({"code":0})", nullptr}}) {
        SCOPED_TRACE(row.reply);
        toasts.clear();
        sessions.answers().setReply(QStringLiteral("question:ask"), json(row.reply));
        askBar->myTextField()->setText("为什么");
        tap(askBar->askButton());
        ASSERT_FALSE(sent("question:ask").empty());
        EXPECT_EQ(sent("question:ask").back().value("msg").toString(), "为什么");
        EXPECT_EQ(askBar->myTextField()->text(), "");
        EXPECT_EQ(toasts, row.toast ? QStringList{row.toast} : QStringList{});
    }
    // Without a session the bar still empties and nothing is asked.
    room = nullptr;
    askBar->myTextField()->setText("还在吗");
    tap(askBar->askButton());
    // Still the three questions from the rows above.
    EXPECT_EQ(sent("question:ask").size(), 3u);
    EXPECT_EQ(askBar->myTextField()->text(), "");
}

TEST_F(ClassInput, AnEmojiGoesIntoTheBarOfItsPanel) {
    const QStringList& names = LumbrixEmoji::panelNames();
    // The taps below use buttons 0 and 1, so the test stops here if the panel has fewer than two
    // names.
    ASSERT_GE(names.size(), 2);
    // Hidden first, so that the next tap has something to reveal.
    chatPanel->setHidden(true);
    tap(chatBar->expressionButton());
    EXPECT_FALSE(chatPanel->hidden());
    tap(emojiIn(chatPanel, 1));
    EXPECT_EQ(chatBar->myTextField()->text(), "[" + names.at(1) + "]");
    EXPECT_EQ(wideBar->myTextField()->text(), "");
    // The wide panel's button is tapped while the chat bar already holds text, so a mix-up of the
    // two bars would show.
    tap(emojiIn(widePanel, 0));
    EXPECT_EQ(wideBar->myTextField()->text(), "[" + names.at(0) + "]");
    // Three taps in all, but two calls of hidePanels.
    EXPECT_EQ(panelsHidden, 2);
}

TEST_F(ClassInput, TheGroupPageComesWithTheFirstGroupAndGoesWithTheLast) {
    EXPECT_EQ(input.groupNavigation(), nullptr);
    // Two groups that differ only in their id. The second must join the list without adding a page
    // of its own, so the count goes from 3 to 4 and not to 5.
    for (const char* id : {"g1", "g2"})
        input.groupCreate(json(QStringLiteral(R"({"groupid":"%1","ownerid":5,"members":[{"xid":5,"nickname":"王老师"}]})")
                                   .arg(QString::fromUtf8(id))
                                   .toUtf8()
                                   .constData()));
    EXPECT_FALSE(groupTab->hidden());
    EXPECT_FALSE(groupDot->hidden());
    EXPECT_EQ(pageCount, 4);
    EXPECT_EQ(pages->contentSize().width, 4 * 375);
    os::NavigationController* navigation = input.groupNavigation();
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->parent(), owner.get());
    // The group page is the fourth, so it starts at 3 * 375 = 1125. It fills the whole 421 points,
    // with no room left for a bar.
    EXPECT_EQ(navigation->view()->frame(), os::Rect(3 * 375, 0, 375, 421));
    const auto pageViews = pages->subviews();
    // Later subviews are drawn on top, so the group page sits directly beneath the chat panel and
    // cannot cover it.
    EXPECT_EQ(pageViews.indexOf(navigation->view()) + 1, pageViews.indexOf(chatPanel));
    EXPECT_EQ(input.groupList()->dataSource()->size(), 2);

    // Scrolled to the group page first, at x = 1125. When the last group goes, that offset would
    // lie past the three pages left, so the input has to scroll back to 0.
    pages->setContentOffset(os::Point{3 * 375, 0});
    input.groupRemove(json(R"({"groupid":"g1"})"));
    EXPECT_EQ(pageCount, 4) << "one group is left";
    input.groupRemove(json(R"({"groupid":"g2"})"));
    EXPECT_TRUE(groupTab->hidden());
    EXPECT_EQ(pageCount, 3);
    EXPECT_EQ(input.groupNavigation(), nullptr);
    EXPECT_EQ(pages->contentOffset().x, 0);
    EXPECT_EQ(pages->contentSize().width, 3 * 375);
}

}  // namespace
