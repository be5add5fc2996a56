/*
 * Drives the live screen's input side through a scripted session: typed text, flowers, questions,
 * emoticon panels and group chats. A test sets the reply the session will give, fills a bar and
 * taps its button, then reads back the payload sent, the toast, the posted notifications and the
 * state of the bars. Group events are fired as JSON and followed into the fourth page, its tab dot
 * and the group list. Sent payloads, notifications and the screen persist through a test, so a
 * loop over cases has to clear or discount what the previous case left.
 */
#include "live_input_support.h"

#include "LumbrixClassroom/GroupChatTableViewController.h"
#include "LumbrixClassroom/GroupTableViewController.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TableView.h"

using namespace liveinput;

namespace {

// Expected texts pass through the toast class's own toastText, so a comparison with toastShown()
// holds whatever that function does to a text.
QString toastOf(const char* text) { return UIViewLumbrixActivityIndicator::toastText(QString::fromUtf8(text)); }

class LiveInput : public LiveScreen {
protected:
    LumbrixTextfieldView* chat() { return screen->chatTFView(); }
    LumbrixTextfieldView* wide() { return screen->longTFView(); }
    LumbrixTextfieldView* ask() { return screen->askTFView(); }
    // The cast gives null when the tag is missing or belongs to another kind of view, and callers
    // tap the result unchecked, so a tag must match a button of that panel.
    os::Button* panelButton(os::View* panel, int tag) { return qobject_cast<os::Button*>(panel->viewWithTag(tag)); }
    // The id is pasted into the JSON unescaped, so it must not contain quotes or backslashes. The
    // group's single member, xid 5, is also its owner.
    void createGroup(const char* id) {
        fire("chat:group:create", QStringLiteral(R"({"groupid":"%1","ownerid":5,"members":[{"xid":5,"nickname":"王老师"}]})")
                                      .arg(id)
                                      .toUtf8());
    }
    // Names the group by id alone; the tests here create that group first.
    void groupMessage(const char* id) {
        fire("chat:group:send",
             QStringLiteral(R"({"groupid":"%1","msg":"你好","nickname":"王老师","role":"spadmin","time":"0"})")
                 .arg(id)
                 .toUtf8());
    }
};

TEST_F(LiveInput, NothingIsSentBeforeTheClassStarts) {
    chat()->myTextField()->setText("早");
    tapControl(chat()->sendButton());
    // The text goes through the chat bar and the flower through the wide bar, so the refusal is
    // seen on both bars.
    tapControl(wide()->flowerButton());
    EXPECT_TRUE(sent("chat:send").empty());
    EXPECT_TRUE(sent("flower:post:send").empty());
    EXPECT_EQ(toastShown(), toastOf("还没开始上课"));
    EXPECT_EQ(chat()->myTextField()->text(), "早");  // refused locally, nothing cleared
}

TEST_F(LiveInput, AFlowerGoesToTheRoomAndClearsBothBars) {
    // Without the start the tap would be refused with a toast, as in the test above, and nothing
    // would be sent.
    start();
    chat()->myTextField()->setText("早");
    wide()->myTextField()->setText("好");
    tapControl(chat()->flowerButton());
    // An assertion, because front() on an empty list below would be undefined.
    ASSERT_EQ(sent("flower:post:send").size(), 1u);
    EXPECT_TRUE(sent("flower:post:send").front().isEmpty());
    EXPECT_TRUE(sent("chat:send").empty());
    EXPECT_EQ(chat()->myTextField()->text(), "");
    EXPECT_EQ(wide()->myTextField()->text(), "");
    EXPECT_EQ(session().pendingReplies("flower:post:send"), 0);  // sent without a callback
}

TEST_F(LiveInput, TheSentTextIsTheFocusedChatBarsThenTheFilledOneThenTheWideBars) {
    struct Case {
        const char* chatText;
        bool chatFocused;
        const char* wideText;
        // Picks only which send button is tapped. The text does not follow the button: the third
        // case taps the wide bar's button and still sends the chat bar's 甲.
        bool fromWide;
        const char* sentText;
    };
    // Focus beats content and the chat bar beats the wide one. In the second case the chat bar is
    // focused but empty, so an empty message is sent although the wide bar holds 乙; in the fourth
    // it is empty and unfocused, so 乙 goes out.
    const Case cases[] = {
        {"甲", true, "乙", false, "甲"},
        {"", true, "乙", false, ""},
        {"甲", false, "乙", true, "甲"},
        {"", false, "乙", true, "乙"},
        {"", false, "", false, ""},
    };
    start();
    // With no reply coming, the cleared bars and the dropped keyboard checked below are the work
    // of the send itself, not of an answer.
    sessions.answers().setNoReply("chat:send");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentText);
        chat()->myTextField()->setText(QString::fromUtf8(c.chatText));
        wide()->myTextField()->setText(QString::fromUtf8(c.wideText));
        // Unfocused cases need no step of their own: the previous send left no first responder,
        // which the loop checks at its end.
        if (c.chatFocused)
            chat()->myTextField()->becomeFirstResponder();
        tapControl(c.fromWide ? wide()->sendButton() : chat()->sendButton());
        // The record of sent messages grows over the cases, so only the newest entry belongs to
        // this one.
        EXPECT_EQ(sent("chat:send").back(), (QVariantMap{{"msg", QString::fromUtf8(c.sentText)}}));
        EXPECT_EQ(chat()->myTextField()->text(), "");
        EXPECT_EQ(wide()->myTextField()->text(), "");
        EXPECT_EQ(os::Keyboard::firstResponder(), nullptr);
        EXPECT_EQ(chat()->myTextField()->rightView(), chat()->flowerButton());
        // The wide bar is back beside the slides, not stretched over them as it is while it holds
        // text.
        EXPECT_EQ(wide()->frame().x(), screen->pptView()->frame().maxX());
    }
}

// Code 0 posts the message, -1 shows the server's own text, and another code shows a fixed text:
// code 3 arrives with 其他 but the toast reads 请说点什么吧。
TEST_F(LiveInput, ChatAnswersByCode) {
    struct Case {
        const char* reply;
        bool posted;
        const char* toast;
    };
    const Case cases[] = {
        {R"({"code":0,"msg":"","data":{"msg":"大家好","nickname":"我"}})", true, ""},
        {R"({"code":-1,"msg":"你已被禁言"})", false, "你已被禁言"},
        {R"({"code":3,"msg":"其他"})", false, "请说点什么吧。"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The recorder and the toast outlive a case. Without the reset, the second case would
        // count the first one's post and find 1 where 0 is expected.
        posted.clear();
        UIViewLumbrixActivityIndicator::hideToast(screen->view());
        tltest::drainEvents();
        // The answer has to be in place before the tap that asks for it.
        sessions.answers().setReply("chat:send", json(c.reply));
        chat()->myTextField()->setText("大家好");
        // The comment counter runs on over the cases, so it is compared with its value just before
        // the tap.
        const qint64 comments = screen->getBarrageNum();
        tapControl(chat()->sendButton());
        EXPECT_EQ(posted.count("chat"), c.posted ? 1 : 0);
        // The user's own accepted message walks over the slides too.
        EXPECT_EQ(screen->getBarrageNum(), comments + (c.posted ? 1 : 0));
        if (c.posted) {
            EXPECT_EQ(posted.last("chat").value("mess").toMap().value("msg").toString(), "大家好");
        }
        EXPECT_EQ(toastShown(), toastOf(c.toast));
    }
}

// There is no start() here: unlike chat and flowers, a question goes out before the class begins.
// Code 1202 replaces the server's text with a fixed one, code 0 shows the server's text, and code
// 7, which brings no text, shows none.
TEST_F(LiveInput, QuestionAnswers) {
    struct Case {
        const char* reply;
        const char* toast;
    };
    const Case cases[] = {
        {R"({"code":1202,"msg":"不在直播"})", "当前不在直播中"},
        {R"({"code":0,"msg":"提问成功"})", "提问成功"},
        {R"({"code":0,"msg":""})", ""},
        {R"({"code":7})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        UIViewLumbrixActivityIndicator::hideToast(screen->view());
        tltest::drainEvents();
        sessions.answers().setReply("question:ask", json(c.reply));
        scrollTo(1);
        // Focused first, so that the check after the tap proves the send gave the keyboard up.
        ask()->myTextField()->becomeFirstResponder();
        ask()->myTextField()->setText("为什么");
        tapControl(ask()->askButton());
        EXPECT_EQ(sent("question:ask").back(), (QVariantMap{{"msg", "为什么"}}));
        EXPECT_EQ(ask()->myTextField()->text(), "");
        EXPECT_FALSE(ask()->myTextField()->isFirstResponder());
        EXPECT_EQ(toastShown(), toastOf(c.toast));
    }
}

TEST_F(LiveInput, EmoticonsGoToTheBarOfTheirPanel) {
    screen->orientationLandscape();
    chat()->myTextField()->setText("看");
    chat()->myTextField()->becomeFirstResponder();
    // The wide bar's panel appends to the wide bar even while the chat bar edits.
    tapControl(wide()->expressionButton());
    EXPECT_FALSE(screen->expressionsView2()->hidden());
    EXPECT_EQ(screen->expressionsView2()->frame().x(), screen->pptView()->frame().maxX());
    // The panel button's tag decides the text: 24 gives [good] here and 31 gives [bye] below.
    tapControl(panelButton(screen->expressionsView2(), 24));
    EXPECT_EQ(wide()->myTextField()->text(), "[good]");
    EXPECT_EQ(chat()->myTextField()->text(), "看");
    // Choosing an emoticon also moves the keyboard from the chat bar to the bar that received it.
    EXPECT_TRUE(wide()->myTextField()->isFirstResponder());
    EXPECT_EQ(wide()->myTextField()->rightView(), wide()->sendButton());
    EXPECT_TRUE(screen->expressionsView2()->hidden());

    tapControl(chat()->expressionButton());
    EXPECT_FALSE(screen->expressionsView()->hidden());
    // The emoticon is appended, so the text already in the bar stays in front: 看 becomes 看[bye].
    tapControl(panelButton(screen->expressionsView(), 31));
    EXPECT_EQ(chat()->myTextField()->text(), "看[bye]");
    EXPECT_TRUE(chat()->myTextField()->isFirstResponder());
    EXPECT_TRUE(screen->expressionsView()->hidden());
    EXPECT_TRUE(screen->expressionsView2()->hidden());

    // The wide panel stands at the left edge while the wide bar holds text.
    tapControl(wide()->expressionButton());
    EXPECT_EQ(screen->expressionsView2()->frame().x(), 5);
    // The expression button toggles: a second tap closes the panel it opened.
    tapControl(wide()->expressionButton());
    EXPECT_TRUE(screen->expressionsView2()->hidden());
}

TEST_F(LiveInput, AGroupChatAddsTheFourthPageWithItsDot) {
    createGroup("g1");
    GroupTableViewController* groups = screen->groupTableVC();
    ASSERT_NE(screen->nav(), nullptr);
    EXPECT_EQ(screen->nav()->view()->superview(), screen->scrollView());
    const QList<os::View*> pages = screen->scrollView()->subviews();
    // The new page goes in directly before the chat bar's panel in the subview order, not at the
    // end of the list.
    EXPECT_EQ(pages.indexOf(screen->nav()->view()) + 1, pages.indexOf(screen->expressionsView()));
    // Pages count from zero, so the fourth one starts three page widths in.
    EXPECT_EQ(screen->nav()->view()->frame(),
              os::Rect(3 * pageWidth(), 0, pageWidth(), screen->scrollView()->frame().height()));
    EXPECT_FALSE(screen->groupBtn()->hidden());
    EXPECT_EQ(screen->tableViewNum(), 4);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 4 * pageWidth());
    EXPECT_FALSE(dot(3)->hidden());
    EXPECT_EQ(groups->dataSource()->size(), 1);

    screen->btnViewButtonsClicked(*tab(3));
    EXPECT_TRUE(dot(3)->hidden());
    groupMessage("g1");
    EXPECT_TRUE(dot(3)->hidden());  // the group tab is selected
    EXPECT_EQ(groups->groupDict.value("g1")->size(), 1);
    screen->btnViewButtonsClicked(*tab(0));
    groupMessage("g1");
    EXPECT_FALSE(dot(3)->hidden());

    // A group's row opens its chat on the page's own navigation stack.
    groups->didSelectRowAtIndexPath(groups->tableView(), os::IndexPath::forRow(0, 0));
    tltest::drainEvents();
    EXPECT_EQ(screen->nav()->topViewController(), groups->gcTVC());
    EXPECT_EQ(groups->gcTVC()->groupid, "g1");
}

TEST_F(LiveInput, ARemovalTakesTheGroupNamedByItsIdWithItsMark) {
    createGroup("g1");
    createGroup("g2");
    groupMessage("g2");
    GroupTableViewController* groups = screen->groupTableVC();
    // Marks run parallel to the group list: g1 is at index 0 without news, g2 at index 1 with its
    // message.
    ASSERT_EQ(groups->messageMark, (QList<int>{0, 1}));
    // The removal names the group only by its id.
    fire("chat:group:remove", R"({"groupid":"g1","type":"remove"})");
    ASSERT_EQ(groups->dataSource()->size(), 1);
    EXPECT_EQ(groups->dataSource()->front().value("groupid").toString(), "g2");
    // Removing g1 must drop the mark at its index too. Had the last mark gone instead, {0} would
    // remain and g2's unread message would be lost.
    EXPECT_EQ(groups->messageMark, QList<int>{1});
    EXPECT_FALSE(groups->groupDict.contains("g1"));
    // One group is left, so the page and its tab stay.
    EXPECT_EQ(screen->tableViewNum(), 4);
    EXPECT_FALSE(screen->groupBtn()->hidden());
    // An unknown id removes nothing.
    fire("chat:group:remove", R"({"groupid":"g9"})");
    EXPECT_EQ(groups->dataSource()->size(), 1);
}

TEST_F(LiveInput, TheLastRemovalClosesThePageAndReturnsToChatOnlyFromTheGroupPage) {
    struct Case {
        int page;
        double offsetAfter;
    };
    // Closing from page 3, which disappears, goes to offset 0; closing from page 1 stays there.
    // The second pass also shows that a group can be created again after the page has closed.
    for (const Case c : {Case{3, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.page);
        createGroup("g1");
        scrollTo(c.page);
        // A half-typed text, to show that closing the page empties the chat bar.
        chat()->myTextField()->setText("半句");
        fire("chat:group:remove", R"({"groupid":"g1"})");
        EXPECT_EQ(screen->scrollView()->contentOffset().x, c.offsetAfter * pageWidth());
        EXPECT_TRUE(screen->groupBtn()->hidden());
        EXPECT_FALSE(screen->groupBtn()->selected());
        EXPECT_EQ(screen->tableViewNum(), 3);
        EXPECT_EQ(screen->scrollView()->contentSize().width, 3 * pageWidth());
        EXPECT_EQ(screen->nav(), nullptr);
        EXPECT_EQ(chat()->myTextField()->text(), "");
        EXPECT_EQ(chat()->frame().x(), 0);
        EXPECT_EQ(screen->expressionsView()->frame().origin,
                  (os::Point{chat()->frame().minX() + 5, chat()->frame().minY() - 72 + 5}));
        // Runs what the removal left queued before the next pass creates g1 again.
        tltest::drainEvents();
    }
    // The next group chat builds a fresh page; the next layout has three tabs.
    screen->orientationPortrait(true);
    EXPECT_EQ(tab(0)->frame().width(), 60);
    createGroup("g2");
    EXPECT_EQ(screen->groupTableVC()->dataSource()->size(), 1);
}

TEST_F(LiveInput, RepliesAfterTheScreenWentDoNothing) {
    start();
    sessions.answers().setNoReply("chat:send");
    sessions.answers().setNoReply("question:ask");
    chat()->myTextField()->setText("甲");
    tapControl(chat()->sendButton());
    tapControl(ask()->askButton());
    // A guarded pointer, because the session may go together with the window; it then reads null
    // and the late replies are skipped.
    QPointer<ScriptedLumbrixSession> kept(&session());
    window_.reset();
    tltest::drainEvents();
    // The replies below are late only if the screen is really gone.
    ASSERT_TRUE(screen.isNull());
    if (kept) {
        // An accepted message, the kind that posts a chat notification while the screen lives, so
        // the final count of 0 means something.
        kept->answerPending("chat:send", json(R"({"code":0,"data":{"msg":"甲"}})"));
        kept->answerPending("question:ask", json(R"({"code":1202})"));
        kept->fire("chat:group:create", json(R"({"groupid":"g1"})"));
    }
    EXPECT_EQ(posted.count("chat"), 0);
}

}  // namespace
