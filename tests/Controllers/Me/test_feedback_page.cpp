// The feedback page against the demo school: the kind picker, the checks
// before sending, the suggestion the school records and the page's end.
#include "Controllers/Me/TLFeedbackViewController.h"

#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/InputViewHost.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"
#include "tests/support/EventLoop.h"

namespace {

using toolstest::str;

const QString kSuggestionPath = QStringLiteral("/mapi_v2/School/sendSuggestion");
const QString kSentMessage = QStringLiteral("发送成功，感谢您的的反馈");

class FeedbackPageTest : public toolstest::ToolsTest {
protected:
    // The page is pushed on top of a plain root controller, so closing it shows as a stack that
    // shrinks from two controllers to one.
    void SetUp() override {
        ToolsTest::SetUp();
        navigation_ = new os::NavigationController(new os::ViewController);
        // As the app's look has it: pages start below the bar.
        navigation_->navigationBar()->setTranslucent(false);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
        page_ = new TLFeedbackViewController;
        navigation_->pushViewController(page_, false);
        // The tests reach for the fields and the picker at once, so the view is loaded and the
        // pending events are handled before any of them starts.
        page_->loadViewIfNeeded();
        toolstest::drainEvents();
    }
    void TearDown() override {
        // Editing ends while the page and its window still exist. The check on page_ covers tests
        // in which the page has closed itself and the pointer may have become null.
        if (page_ && page_->view())
            os::Keyboard::endEditing(page_->view());
        ToolsTest::TearDown();
    }

    // The user's input, as the keyboard gives it.
    void write(os::TextView* view, const QString& text) {
        // A failed assertion leaves only this helper, not the test that called it. Focus comes
        // first because the text is inserted the way a keyboard would do it, into the view being
        // edited.
        ASSERT_TRUE(view->becomeFirstResponder());
        view->insertText(text);
    }
    void write(os::TextField* field, const QString& text) {
        ASSERT_TRUE(field->becomeFirstResponder());
        field->insertText(text);
    }
    // A tap on a row of the kind picker.
    void chooseKind(int row) {
        os::PickerView* picker = page_->fbTypePicker();
        // The row's rectangle is measured in the picker but the tap is given in the column, so the
        // column's x is taken off: a row centred at 160 in a column that starts at 10 is tapped at
        // 150.
        const os::Rect r = picker->rectForRow(row, 0);
        const os::View* column = picker->columnView(0);
        os::synth::tap(picker->columnView(0), os::Point{r.midX() - column->frame().x(), r.midY()});
    }

    // Gives an empty string when no HUD is shown, so a caller can compare texts without testing
    // for null first.
    QString hudText() const { return shownHUD() ? shownHUD()->labelText() : QString(); }
    // The icon of the HUD's message ("error", "success", ...).
    QString hudIcon() const {
        os::ProgressHUD* hud = shownHUD();
        // Only a HUD in custom view mode carries an icon. Any other mode, or no HUD, gives an
        // empty name, which matches neither "error" nor "success".
        if (!hud || hud->mode() != os::ProgressHUD::Mode::CustomView)
            return {};
        auto* icon = qobject_cast<os::ImageView*>(hud->customView());
        return icon ? icon->image().name() : QString();
    }
    // The list grows through a test, since nothing in this fixture clears it. Callers compare its
    // size with the number of sends so far.
    std::vector<demo::RecordedRequest> suggestionRequests() const {
        return server_.requestsTo("POST", kSuggestionPath.toStdString());
    }

    // A QPointer turns null when its object is destroyed, which lets the fixture outlive a page
    // that has been popped.
    QPointer<os::NavigationController> navigation_;
    QPointer<TLFeedbackViewController> page_;
};

TEST_F(FeedbackPageTest, BuildsItsFormAndAOneColumnPickerOfTheKinds) {
    EXPECT_EQ(page_->title(), QStringLiteral("意见反馈"));
    ASSERT_NE(page_->feedbackInfo(), nullptr);
    ASSERT_NE(page_->feedbackType(), nullptr);
    ASSERT_NE(page_->feedbackContact(), nullptr);
    ASSERT_NE(page_->sendButton(), nullptr);
    EXPECT_EQ(page_->feedbackInfo()->placeholder(), QStringLiteral("意见描述"));
    EXPECT_EQ(page_->fbTypesArray(), (QStringList{QStringLiteral("客户端有 BUG"), QStringLiteral("功能有缺失")}));

    os::PickerView* picker = page_->fbTypePicker();
    ASSERT_NE(picker, nullptr);
    const os::Rect bounds = page_->view()->bounds();
    // Out of sight below the page until a field shows it.
    EXPECT_GE(picker->frame().y(), bounds.height());
    EXPECT_EQ(picker->frame().x(), 0);
    EXPECT_EQ(picker->frame().width(), bounds.width());
    EXPECT_EQ(picker->frame().height(), 162);
    EXPECT_EQ(picker->numberOfComponents(), 1);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 2);
    EXPECT_EQ(picker->titleForRow(0, 0), QStringLiteral("客户端有 BUG"));
    EXPECT_EQ(picker->titleForRow(1, 0), QStringLiteral("功能有缺失"));
    EXPECT_EQ(page_->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_FALSE(page_->shouldAutorotate());
}

TEST_F(FeedbackPageTest, EditingTheKindShowsThePickerAndFillsTheFirstKind) {
    os::TextField* kind = page_->feedbackType();
    EXPECT_TRUE(kind->text().isEmpty());
    // Focus alone has to fill in the first kind: the field is empty before this line and holds the
    // title of row 0 after it, with no row tapped.
    ASSERT_TRUE(kind->becomeFirstResponder());
    EXPECT_EQ(kind->inputView(), page_->fbTypePicker());
    EXPECT_EQ(os::InputViewHost::owner(), kind) << "the picker stands in for the keyboard";
    EXPECT_EQ(kind->text(), QStringLiteral("客户端有 BUG"));

    // Row 1 is chosen before row 0, so the return to the first kind must come from a tap and not
    // from the text filled in at the start.
    chooseKind(1);
    EXPECT_EQ(kind->text(), QStringLiteral("功能有缺失"));
    chooseKind(0);
    EXPECT_EQ(kind->text(), QStringLiteral("客户端有 BUG"));

    // Return resigns the field; the contact field edits with the keyboard.
    kind->pressReturn();
    EXPECT_FALSE(kind->isEditing());
    os::TextField* contact = page_->feedbackContact();
    ASSERT_TRUE(contact->becomeFirstResponder());
    // A null input view means the ordinary keyboard. The picker belongs to the kind field alone
    // and must not stay behind when the focus moves on.
    EXPECT_EQ(contact->inputView(), nullptr);
    EXPECT_TRUE(contact->text().isEmpty());
    EXPECT_EQ(kind->text(), QStringLiteral("客户端有 BUG"));
}

TEST_F(FeedbackPageTest, ATouchOnTheBackgroundEndsEditing) {
    write(page_->feedbackContact(), QStringLiteral("qq 10003"));
    ASSERT_TRUE(page_->feedbackContact()->isEditing());
    const os::Rect bounds = page_->view()->bounds();
    // The tap lands at mid-width, 40 above the bottom edge, to hit the background and not a field.
    // It ends editing but must leave the typed text as it was.
    os::synth::tap(page_->view(), os::Point{bounds.midX(), bounds.height() - 40});
    EXPECT_FALSE(page_->feedbackContact()->isEditing());
    EXPECT_EQ(page_->feedbackContact()->text(), QStringLiteral("qq 10003"));
}

TEST_F(FeedbackPageTest, RefusesBeforeSendingWithoutNetworkOrText) {
    // The last row breaks both conditions and expects the network message, which fixes the order
    // of the checks: reachability first, then the text.
    const struct {
        const char* name;
        QString info;
        bool reachable;
        QString message;
    } rows[] = {
        {"empty text", QString(), true, QStringLiteral("反馈内容不能为空")},
        {"no network", QStringLiteral("视频卡顿"), false, QStringLiteral("网络不可用")},
        {"no network, empty text", QString(), false, QStringLiteral("网络不可用")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        page_->feedbackInfo()->setText(row.info);
        // The override is set in both directions because the shared object keeps its value from
        // one row to the next.
        os::net::Reachability::shared().setOverride(row.reachable ? os::net::Reachability::Status::ReachableViaWiFi
                                                                  : os::net::Reachability::Status::NotReachable);
        os::synth::tap(page_->sendButton());
        EXPECT_EQ(hudText(), row.message);
        EXPECT_EQ(hudIcon(), QStringLiteral("error"));
        // The message is read before settling, since settling gives it time to hide. It also gives
        // a request sent by mistake time to reach the server before the list is checked.
        toolstest::settle();
        EXPECT_TRUE(suggestionRequests().empty());
        EXPECT_EQ(navigation_->topViewController(), page_.data());
    }
}

TEST_F(FeedbackPageTest, SendsTheFormAndClosesOnceTheSuccessMessageHides) {
    write(page_->feedbackInfo(), QStringLiteral("缓存的视频无法播放"));
    // The kind field takes the focus before a row is tapped, because the picker lies below the
    // page until then.
    ASSERT_TRUE(page_->feedbackType()->becomeFirstResponder());
    chooseKind(1);
    write(page_->feedbackContact(), QStringLiteral("13800000003"));
    os::synth::tap(page_->sendButton());

    // Waiting stops as soon as the message appears. Settling here would run on until the message
    // had hidden and the page had closed, and the checks that the page is still there would fail.
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == kSentMessage; }, 10000)) << str(hudText());
    EXPECT_EQ(hudIcon(), QStringLiteral("success"));
    // Still there while the message shows.
    EXPECT_EQ(navigation_->topViewController(), page_.data());
    const auto requests = suggestionRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The form goes out without the user's token.
    EXPECT_FALSE(requests[0].hasHeader("token"));
    EXPECT_EQ(requests[0].formValue("info"), "缓存的视频无法播放");
    EXPECT_EQ(requests[0].formValue("type"), "功能有缺失");
    EXPECT_EQ(requests[0].formValue("contact"), "13800000003");
    // Looks at what the school stored as well as at the raw form, so the request must also be one
    // that the service accepts.
    const auto recorded = server_.accountService().suggestions();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].info, "缓存的视频无法播放");

    toolstest::settle();
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_EQ(navigation_->viewControllers().size(), 1) << "popped once";
    EXPECT_NE(navigation_->topViewController(), nullptr);
}

TEST_F(FeedbackPageTest, SpacesAreSentAsTheyAreWithEmptyKindAndContact) {
    // Only a truly empty text is refused, so three spaces pass and are not trimmed. The kind field
    // never gets the focus here, so its first kind is not filled in and "type" is sent empty.
    write(page_->feedbackInfo(), QStringLiteral("   "));
    os::synth::tap(page_->sendButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == kSentMessage; }, 10000)) << str(hudText());
    const auto requests = suggestionRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].formValue("info"), "   ");
    EXPECT_EQ(requests[0].formValue("type"), "");
    EXPECT_EQ(requests[0].formValue("contact"), "");
    toolstest::settle();
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
}

TEST_F(FeedbackPageTest, ARefusalOrAFailureLeavesThePageWithoutAMessage) {
    // The first three replies arrive with status 200 and refuse in their body; the last two are a
    // server error and a lost connection. The page must treat them alike: no message, no closing,
    // and the text kept for another try.
    const struct {
        const char* name;
        demo::Reply reply;
    } rows[] = {
        {"false", demo::Reply::json(200, "false")},
        {"zero", demo::Reply::json(200, "0")},
        {"error object", demo::Reply::json(200, R"({"error": {"code": 1, "message": "太频繁"}})")},
        {"server failure", demo::Reply::json(500, "<html>down</html>")},
        {"dropped", demo::Reply::drop()},
    };
    write(page_->feedbackInfo(), QStringLiteral("希望支持倍速"));
    // Requests pile up across the rows, so the wait in the second row needs two of them, in the
    // third three, and so on up to five.
    size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.setReply("POST", kSuggestionPath.toStdString(), row.reply);
        os::synth::tap(page_->sendButton());
        ++sent;
        ASSERT_TRUE(tltest::waitUntil([&] { return suggestionRequests().size() == sent; }, 10000));
        // The reply handled to its end, before any message could have timed out.
        tltest::quiet();
        EXPECT_EQ(shownHUD(), nullptr) << str(hudText());
        toolstest::settle();
        EXPECT_EQ(navigation_->topViewController(), page_.data());
        EXPECT_EQ(page_->feedbackInfo()->text(), QStringLiteral("希望支持倍速"));
    }
    // The replies set above stand in for the school's own handling, so no suggestion may have been
    // recorded.
    EXPECT_TRUE(server_.accountService().suggestions().empty());
}

}  // namespace
