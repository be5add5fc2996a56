/*
 * Puts alerts and action sheets on a presenting controller, taps their buttons by action index or
 * by a synthetic touch, and checks what is reported, in what order, and how the boxes are laid
 * out. Host supplies a root controller that has already appeared, with animations off, so
 * presenting and dismissing finish inside the call and the results can be read on the next line.
 * Two numberings run through the tests: the position among the alert's actions, and the index the
 * helper reports, where 0 is kept for cancel.
 */
#include "ControllerLog.h"

#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Window.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Members are built in this order and destroyed in reverse: animations are off before a view
// exists, and log exists before root takes its address. root is a plain pointer for typed access;
// owner holds the same object and deletes it while log and screen are still there.
struct Host {
    os::AnimationsEnabledScope animationsOff{false};
    std::unique_ptr<os::View> screen{new os::View(os::Screen::main().bounds())};
    QStringList log;
    LoggingController* root = new LoggingController(QStringLiteral("root"), &log);
    std::unique_ptr<os::ViewController> owner{root};

    Host() {
        screen->addSubview(root->view());
        // The appearance calls are made by hand because no window makes them here. The log is
        // cleared afterwards so that it holds only what a test causes.
        root->beginAppearanceTransition(true, false);
        root->endAppearanceTransition();
        log.clear();
    }
};

TEST(AlertHelperButtons, ReportsTheTappedIndexWithCancelAsZero) {
    struct Case {
        QString cancel;
        QStringList others;
        int tapped;  // index among the alert's actions
        int reported;
    };
    // Without a cancel title the reported numbers still start at 1: "Download" is action 0 and
    // reports 1, so a caller can read 0 as cancel in either form.
    const Case cases[] = {
        {"取消", {"升级"}, 0, 0},
        {"取消", {"升级"}, 1, 1},
        {"否", {"是", "也许"}, 2, 2},
        {"知道了", {}, 0, 0},
        {QString(), {"Download", "Ignore"}, 0, 1},
        {QString(), {"Download", "Ignore"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancel.toStdString() + "/" + std::to_string(c.tapped));
        Host host;
        QList<int> reports;
        os::AlertController* alert = os::AlertHelper::showAlertWithTitle(
            host.root, QStringLiteral("提示"), QStringLiteral("message"), c.cancel, c.others,
            [&](int index) { reports << index; });
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(host.root->presentedViewController(), alert);
        EXPECT_TRUE(host.root->isAppeared());  // an alert leaves its presenter on screen
        EXPECT_EQ(alert->actions().size(), c.others.size() + (c.cancel.isEmpty() ? 0 : 1));
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("提示"));
        EXPECT_EQ(alert->message(), QStringLiteral("message"));
        alert->tapAction(c.tapped);
        EXPECT_EQ(reports, QList<int>{c.reported});
        EXPECT_EQ(host.root->presentedViewController(), nullptr);
        // The pointer is used again after the dismissal, so the test relies on the alert not being
        // deleted inside tapAction.
        alert->tapAction(c.tapped);  // a second tap after the first does nothing
        EXPECT_EQ(reports.size(), 1);
    }
}

TEST(AlertHelperButtons, ATouchOnAButtonInAWindowReportsItsIndex) {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff(false);
    os::Window window;
    auto* root = new os::ViewController;
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    QList<int> reports;
    os::AlertController* alert = os::AlertHelper::showAlertWithTitle(
        root, QStringLiteral("提示"), QStringLiteral("客户端版本过低，请升级"), QStringLiteral("取消"),
        {QStringLiteral("升级")}, [&](int index) { reports << index; });
    ASSERT_NE(alert, nullptr);
    // A touch outside the box hits the dimming layer and reports nothing.
    os::synth::tap(&window, os::Point{10, 10});
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(os::synth::tap(alert->viewForAction(1)), alert->viewForAction(1));
    EXPECT_EQ(reports, QList<int>{1});
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(AlertHelperButtons, NoControllerShowsNothing) {
    EXPECT_EQ(os::AlertHelper::showAlertWithTitle(nullptr, "t", "m", "OK", {}, {}), nullptr);
}

TEST(AlertHelperButtons, AControllerAlreadyPresentingShowsNoSecondAlert) {
    Host host;
    // The first alert stays up, so the root is still presenting when the second is asked for. The
    // refusal is a null result, which a caller has to check before using the alert.
    ASSERT_NE(os::AlertHelper::showAlertWithTitle(host.root, "a", "m", "OK", {}, {}), nullptr);
    EXPECT_EQ(os::AlertHelper::showAlertWithTitle(host.root, "b", "m", "OK", {}, {}), nullptr);
}

TEST(AlertActions, HandlerRunsAfterTheDismissalThenTheTapHandler) {
    Host host;
    QStringList order;
    auto* alert = new os::AlertController(QString(), QStringLiteral("登录信息失效"), os::AlertController::Style::Alert);
    // A non-null dummy that is never dereferenced: it becomes nullptr only if the handler ran and
    // found the alert already dismissed.
    os::ViewController* presenterDuringHandler = reinterpret_cast<os::ViewController*>(1);
    alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default,
                      [&](const os::AlertAction& action) {
                          order << "handler:" + action.title;
                          presenterDuringHandler = host.root->presentedViewController();
                      },
                      true});
    alert->setTapHandler([&](int index) { order << QStringLiteral("tap:%1").arg(index); });
    host.root->presentViewController(alert, false);
    ASSERT_NE(alert->viewForAction(0), nullptr);
    alert->tapAction(0);
    EXPECT_EQ(order, (QStringList{"handler:确定", "tap:0"}));
    EXPECT_EQ(presenterDuringHandler, nullptr);
    EXPECT_EQ(alert->tappedIndex(), 0);
}

TEST(AlertActions, DisabledActionsAndASecondCancelAreRefused) {
    auto alert = std::make_unique<os::AlertController>("t", "m", os::AlertController::Style::Alert);
    alert->addAction({"取消", os::AlertAction::Style::Cancel, {}, true});
    alert->addAction({"另一个取消", os::AlertAction::Style::Cancel, {}, true});
    alert->addAction({"提交", os::AlertAction::Style::Default, {}, false});
    // The second cancel was dropped, so the disabled action has index 1, not 2. The tap on it and
    // the tap on 5, beyond the end, both leave tappedIndex at -1, its value while no tap has
    // counted.
    ASSERT_EQ(alert->actions().size(), 2);
    alert->tapAction(1);
    EXPECT_EQ(alert->tappedIndex(), -1);
    alert->tapAction(5);
    EXPECT_EQ(alert->tappedIndex(), -1);
}

TEST(AlertLayout, TwoButtonsSitSideBySideWithCancelOnTheLeftMoreAreStacked) {
    auto pair = std::make_unique<os::AlertController>("提示", "m", os::AlertController::Style::Alert);
    pair->addAction({"是", os::AlertAction::Style::Default, {}, true});
    pair->addAction({"否", os::AlertAction::Style::Cancel, {}, true});
    pair->view()->layoutIfNeeded();
    // Cancel was added second yet must stand on the left: the position follows the style, while
    // viewForAction keeps the order of adding.
    os::View* yes = pair->viewForAction(0);
    os::View* no = pair->viewForAction(1);
    EXPECT_DOUBLE_EQ(yes->frame().y(), no->frame().y());
    EXPECT_LT(no->frame().x(), yes->frame().x());
    EXPECT_DOUBLE_EQ(yes->superview()->frame().width(), 270);

    auto stack = std::make_unique<os::AlertController>("提示", "m", os::AlertController::Style::Alert);
    stack->addAction({"取消", os::AlertAction::Style::Cancel, {}, true});
    stack->addAction({"一", os::AlertAction::Style::Default, {}, true});
    stack->addAction({"二", os::AlertAction::Style::Default, {}, true});
    // With three buttons the default ones keep their order from top to bottom and cancel goes
    // below them, although it was added first and is still index 0.
    EXPECT_LT(stack->viewForAction(1)->frame().y(), stack->viewForAction(2)->frame().y());
    EXPECT_GT(stack->viewForAction(0)->frame().y(), stack->viewForAction(2)->frame().y());
    // The box is centred on the screen.
    const os::Rect box = stack->viewForAction(1)->superview()->frame();
    EXPECT_NEAR(box.midY(), stack->view()->bounds().midY(), 1);
}

TEST(AlertLayout, ActionSheetSitsAtTheBottomWithCancelApart) {
    auto sheet = std::make_unique<os::AlertController>(QString(), QString(), os::AlertController::Style::ActionSheet);
    sheet->addAction({"拍照", os::AlertAction::Style::Default, {}, true});
    sheet->addAction({"取消", os::AlertAction::Style::Cancel, {}, true});
    sheet->addAction({"从相册选择", os::AlertAction::Style::Default, {}, true});
    // Cancel was added between the other two. It gets a box of its own, ending 8 points above the
    // bottom edge, and the remaining actions keep their order in the box above.
    os::View* cancel = sheet->viewForAction(1);
    os::View* cancelBox = cancel->superview();
    os::View* mainBox = sheet->viewForAction(0)->superview();
    EXPECT_NE(cancelBox, mainBox);
    const double height = sheet->view()->bounds().height();
    EXPECT_DOUBLE_EQ(cancelBox->frame().maxY(), height - 8);
    EXPECT_LT(mainBox->frame().maxY(), cancelBox->frame().minY());
    EXPECT_LT(sheet->viewForAction(0)->frame().y(), sheet->viewForAction(2)->frame().y());
    // Sheets take no text field.
    sheet->addTextFieldWithConfigurationHandler();
    EXPECT_EQ(sheet->textField(), nullptr);
}

TEST(AlertTextField, OneFieldConfiguredAtOnceAndKeptAfterTheTap) {
    Host host;
    auto* alert = new os::AlertController("输入", "请输入密码", os::AlertController::Style::Alert);
    // The configuration handler runs inside this call, before the alert is presented, which is why
    // the secure entry flag can be checked straight away.
    alert->addTextFieldWithConfigurationHandler([](os::TextField* field) {
        field->setSecureTextEntry(true);
        field->setPlaceholder(QStringLiteral("密码"));
    });
    // A second request is ignored, not appended: the count stays at 1 and the field keeps what the
    // first handler set.
    alert->addTextFieldWithConfigurationHandler();
    ASSERT_EQ(alert->textFields().size(), 1);
    EXPECT_TRUE(alert->textField()->secureTextEntry());
    QString typed;
    // An action's handler runs after the dismissal, so the field and its text must outlive the
    // alert's time on screen for this read to work.
    alert->addAction({"确定", os::AlertAction::Style::Default, [&](const os::AlertAction&) { typed = alert->textField()->text(); }, true});
    host.root->presentViewController(alert, false);
    EXPECT_TRUE(alert->textField()->isDescendantOf(alert->view()));
    alert->textField()->setText(QStringLiteral("secret"));
    alert->tapAction(0);
    EXPECT_EQ(typed, QStringLiteral("secret"));
}

}  // namespace
