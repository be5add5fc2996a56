/*
 * Drives the helpers that put toasts, a busy indicator, a network warning bar and alerts on a
 * view. They are free functions that take the view as an argument, and the tests find what was
 * shown by asking again with the same view. The timer that hides a toast is shared by the process,
 * so toasts on different views affect each other. Tests advance a manual clock and then run the
 * event loop, since a hide that is due still has to be delivered.
 */
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewController.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

namespace F = UIViewLumbrixActivityIndicator;

class Feedback : public ::testing::Test {
protected:
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    std::unique_ptr<os::View> view = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));

    // The toast goes first and the queue is drained second, both while the view still exists.
    // Otherwise a pending hide on the shared timer could outlast the view it belongs to.
    void TearDown() override { F::hideToast(view.get()); tltest::drainEvents(); }
};

TEST_F(Feedback, ToastTextsLoseTheirPunctuationUnlessTheyHoldABrace) {
    struct Case {
        QString text;
        QString shown;
    };
    // Spaces go along with the marks, as "u v" becoming "uv" shows, and the full-width Chinese
    // marks go too. A text with a brace is kept whole, down to its last "!", so raw JSON stays
    // readable. A text of nothing but marks ends up empty, not null or unchanged.
    const Case cases[] = {
        {"Saved!", "Saved"},
        {"保存成功！", "保存成功"},
        {"a.b?c;d'e[f]g+h_i)j(k*l&m^n%o$p#q@r~s`t|u v\\w", "abcdefghijklmnopqrstuvw"},
        {"问。题？好：“是）（——……￥·", "问题好是"},
        {"{\"code\": 1}!", "{\"code\": 1}!"},
        {"plain", "plain"},
        {"!!!", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F::toastText(c.text), c.shown) << c.text.toStdString();
}

TEST_F(Feedback, AToastIsSizedByItsTextAndCentred) {
    // A point of {0, 0} asks for the middle of the view: 375 / 2 = 187.5 and 667 / 2 = 333.5.
    F::toast(view.get(), QStringLiteral("你好!"), {0, 0});
    os::Button* box = F::getToastBtn(view.get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->superview(), view.get());
    EXPECT_EQ(box->titleForState(os::ControlStateNormal), "你好");
    EXPECT_EQ(box->backgroundColor(), os::rgb(68, 68, 68));
    EXPECT_EQ(box->cornerRadius(), 4);
    EXPECT_EQ(box->titleLabel()->font(), os::systemFont(15));
    const double w = os::boundingRectOfText("你好", {375, 40}, os::systemFont(15)).width();
    // The width is the measured text plus 20, the height a fixed 38. It is the stripped text that
    // is measured, without its "!".
    EXPECT_EQ(box->frame().size, (os::Size{w + 20, 38}));
    EXPECT_EQ(box->center(), (os::Point{187.5, 333.5}));
    // The text strips to nothing, so the width is 0 + 20 = 20, and a point other than zero is used
    // as the centre. The pointer to the first box is still good because the second toast reuses
    // that box.
    F::toast(view.get(), QStringLiteral("!!"), {100, 200});
    EXPECT_EQ(box->frame().size, (os::Size{20, 38}));
    EXPECT_EQ(box->center(), (os::Point{100, 200}));
    EXPECT_TRUE(F::isToast(view.get()));
}

TEST_F(Feedback, TwoQuickToastsShareABoxThatHidesOneSecondAfterTheSecond) {
    F::toast(view.get(), QStringLiteral("first"), {});
    os::Button* box = F::getToastBtn(view.get());
    // The steps straddle the first toast's one second: 1.2 s after it, the second toast is just
    // 0.6 s old. If the second toast did not cancel the first hide, the box would already be gone
    // at the check.
    clock.advanceSeconds(0.6);
    tltest::drainEvents();
    F::toast(view.get(), QStringLiteral("second"), {});
    EXPECT_EQ(F::getToastBtn(view.get()), box);
    EXPECT_EQ(box->titleForState(os::ControlStateNormal), "second");
    clock.advanceSeconds(0.6);  // 1.2 s after the first
    tltest::drainEvents();
    EXPECT_TRUE(F::isToast(view.get()));
    clock.advanceSeconds(0.5);
    ASSERT_TRUE(tltest::waitUntil([&] { return !F::isToast(view.get()); }));
    EXPECT_FALSE(F::getToastBtn(view.get()));
}

TEST_F(Feedback, ATapHidesTheToastAndAToastOnAnotherViewTakesOverTheTimer) {
    F::toast(view.get(), QStringLiteral("tap me"), {});
    F::getToastBtn(view.get())->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_FALSE(F::isToast(view.get()));
    // One timer for the process: a toast elsewhere cancels this view's pending hide.
    os::View other(os::Rect(0, 0, 100, 100));
    F::toast(view.get(), QStringLiteral("one"), {});
    F::toast(&other, QStringLiteral("two"), {});
    clock.advanceSeconds(1.1);
    ASSERT_TRUE(tltest::waitUntil([&] { return !F::isToast(&other); }));
    // More than a second has passed for this view's toast as well, yet it stays, because the timer
    // now serves the other view. TearDown removes it.
    EXPECT_TRUE(F::isToast(view.get()));
}

TEST_F(Feedback, AToastAskedFromAnotherThreadShowsOnTheMainThread) {
    std::thread worker([this] { F::toast(view.get(), QStringLiteral("from a worker"), {}); });
    worker.join();
    // Joining the worker shows no more than that the call returned. The box appears once this
    // thread runs its event loop, so the test has to wait for it. Waiting before the clock moves
    // also means the full second is counted from a visible toast.
    ASSERT_TRUE(tltest::waitUntil([&] { return F::getToastBtn(view.get()) != nullptr; }));
    os::Button* box = F::getToastBtn(view.get());
    EXPECT_EQ(box->thread(), QThread::currentThread());
    EXPECT_EQ(box->titleForState(os::ControlStateNormal), "fromaworker");
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(tltest::waitUntil([&] { return !F::isToast(view.get()); }));
}

TEST_F(Feedback, OneIndicatorAfterTwoStartsAndNoneAfterStop) {
    F::startAnimation(view.get());
    F::startAnimation(view.get());
    tltest::drainEvents();
    int indicators = 0;
    // Counts by type instead of looking up the tag, because a lookup by tag would return one view
    // even if two had been added.
    for (os::View* v : view->subviews())
        indicators += qobject_cast<os::ActivityIndicator*>(v) != nullptr;
    EXPECT_EQ(indicators, 1);
    EXPECT_TRUE(F::isAnimating(view.get()));
    auto* indicator = qobject_cast<os::ActivityIndicator*>(view->viewWithTag(F::kIndicatorTag));
    // Centred across and 50 points above the middle: 333.5 - 50 = 283.5.
    EXPECT_EQ(indicator->center(), (os::Point{187.5, 283.5}));
    EXPECT_EQ(indicator->color(), os::rgb(51, 51, 51));
    F::stopAnimation(view.get());
    EXPECT_FALSE(F::isAnimating(view.get()));
}

TEST_F(Feedback, TheWarningBarIsMadeOnceItIsAdded) {
    std::unique_ptr<os::View> first(F::networkUnusualView(view.get()));
    // While no bar is on the view, a further call makes a new one. The caller owns what it gets,
    // so the second bar is freed by its unique_ptr.
    std::unique_ptr<os::View> second(F::networkUnusualView(view.get()));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frame(), os::Rect(0, 0, 375, 44));
    EXPECT_EQ(first->backgroundColor(), os::rgb(255, 241, 218));
    auto* icon = qobject_cast<os::ImageView*>(first->subviews().at(0));
    auto* label = qobject_cast<os::Label*>(first->subviews().at(1));
    EXPECT_EQ(icon->image().name(), "icon_pop up_warning");
    // The left inset scales with the width from a base of 320: 375 * 36 / 320 = 42.1875. The gap
    // before the label scales likewise to 14.0625, which puts the label at 42.1875 + 22 + 14.0625
    // = 78.25.
    EXPECT_EQ(icon->frame(), os::Rect(375.0 * 36 / 320, 11, 22, 22));
    EXPECT_EQ(label->frame().x(), icon->frame().maxX() + 375.0 * 12 / 320);
    EXPECT_EQ(label->text(), "当前网络异常，请检查你的网络设置");
    // Released because the bar now belongs to the view. From here on asking for a bar gives null,
    // so a caller cannot add a second one.
    view->addSubview(first.release());
    EXPECT_TRUE(F::containsNetworkUnusualView(view.get()));
    EXPECT_FALSE(F::networkUnusualView(view.get()));
    F::removeNetworkUnusualView(view.get());
    EXPECT_FALSE(F::containsNetworkUnusualView(view.get()));
}

TEST_F(Feedback, AlertsArePresentedByTheViewsController) {
    os::ViewController screen;
    os::View* root = screen.view();
    F::alert(root, "Title", "Message");
    os::AlertController* shown = F::alertController(root);
    ASSERT_TRUE(shown);
    EXPECT_EQ(screen.presentedViewController(), shown);
    ASSERT_EQ(shown->actions().size(), 1);
    EXPECT_EQ(shown->actions()[0].title, "确定");
    // The first alert has to be off the screen before the next is presented by the same
    // controller.
    screen.dismissViewControllerAnimated(false);
    tltest::drainEvents();

    bool ran = false;
    F::alertStyle(root, os::AlertController::Style::ActionSheet, "T", "M",
                  {"Go", os::AlertAction::Style::Default, [&ran](const os::AlertAction&) { ran = true; }});
    shown = F::alertController(root);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->preferredStyle(), os::AlertController::Style::ActionSheet);
    ASSERT_EQ(shown->actions().size(), 2);
    // The caller passes one action; the cancel action is added after it, so the caller's own stays
    // at index 0.
    EXPECT_EQ(shown->actions()[1].title, "取消");
    EXPECT_EQ(shown->actions()[1].style, os::AlertAction::Style::Cancel);
    shown->tapAction(0);
    ASSERT_TRUE(tltest::waitUntil([&] { return ran; }));

    // A view no controller owns presents nothing.
    F::alert(view.get(), "T", "M");
    // The alert is still made and can be looked up; it just has no presenting controller.
    ASSERT_TRUE(F::alertController(view.get()));
    EXPECT_FALSE(F::alertController(view.get())->presentingViewController());
}

TEST_F(Feedback, AToastPicture) {
    F::InitWithImage(view.get(), os::Image::named("rcircle"), {5, 5});
    os::ImageView* picture = F::getToastImageView(view.get());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frame(), os::Rect(0, 333.5 - 40, 30, 30));
}

}  // namespace
