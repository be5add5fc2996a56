/*
 * Shows and removes temporary feedback on a view: alerts, toasts, a spinner and a network warning
 * bar. Apart from the alert, which is remembered in a dynamic property of the view, nothing is
 * stored per view; later calls find the feedback again by its tag. Work that may come from any
 * thread is passed through one helper that holds the view weakly and runs on the main thread.
 * Toasts on all views share a single timer, so each new toast cancels the pending hide and starts
 * the second again. The warning bar is only built here: the caller adds it, and removal finds it
 * by tag.
 */
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"

#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <QPointer>

#include <memory>

namespace UIViewLumbrixActivityIndicator {

namespace {

// The dynamic property under which a view remembers its alert controller.
constexpr const char* kAlertProperty = "lumbrixAlertController";

// Runs `work` on the main thread with the view, now when called there;
// nothing when the view is gone by then.
void onMain(os::View* view, std::function<void(os::View*)> work) {
    // Taken before any thread change, so work that waits for the main thread finds null instead of
    // a deleted view.
    QPointer<os::View> held(view);
    auto run = [held, work = std::move(work)] {
        if (held)
            work(held.data());
    };
    // On the main thread the work is finished when the call returns; from another thread its
    // effect may come later, so a query made straight after can still see the old state.
    if (os::isMainThread())
        run();
    else
        os::dispatchMain(run);
}

// The controller is recorded before the owner is looked up, so it is recorded even when no view
// controller owns the view and nothing is presented.
void present(os::View* view, os::AlertController* controller) {
    setAlertController(view, controller);
    if (os::ViewController* owner = os::ViewController::controllerOfView(view))
        owner->presentViewController(controller, true);
}

// The one timer that hides the toast shown last, on any view.
std::shared_ptr<os::Timer>& toastTimer() {
    static std::shared_ptr<os::Timer> timer;
    return timer;
}

}  // namespace

void alert(os::View* view, const QString& title, const QString& message) {
    // Title and message are captured by copy because the work may run after the caller's strings
    // are gone.
    onMain(view, [title, message](os::View* v) {
        auto* controller = new os::AlertController(title, message, os::AlertController::Style::Alert, v);
        controller->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, {}});
        present(v, controller);
    });
}

void alertStyle(os::View* view, os::AlertController::Style style, const QString& title, const QString& message,
                const os::AlertAction& action) {
    onMain(view, [style, title, message, action](os::View* v) {
        auto* controller = new os::AlertController(title, message, style, v);
        controller->addAction(action);
        // Added after the caller's action and without a handler of its own.
        controller->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        present(v, controller);
    });
}

void setAlertController(os::View* view, os::AlertController* controller) {
    // Stored as a plain QObject pointer, the same type that is read back; a null controller just
    // overwrites the entry.
    view->setProperty(kAlertProperty, QVariant::fromValue<QObject*>(controller));
    if (!controller)
        return;
    // Held weakly: a dismissed controller is released by its presenter.
    QPointer<os::View> held(view);
    // Clears the entry when the controller dies, but only if it still names that controller: with
    // A shown and then B, the end of A leaves B recorded. With the view as context, the connection
    // also ends with the view.
    QObject::connect(controller, &QObject::destroyed, view, [held, controller] {
        if (held && held->property(kAlertProperty).value<QObject*>() == controller)
            held->setProperty(kAlertProperty, QVariant());
    });
}

// Null when nothing was recorded or the recorded controller has been destroyed.
os::AlertController* alertController(os::View* view) {
    return qobject_cast<os::AlertController*>(view->property(kAlertProperty).value<QObject*>());
}

QString toastText(const QString& text) {
    // A text holding "{" passes unchanged, so "a {b}!" keeps all its signs.
    if (text.contains(QLatin1Char('{')))
        return text;
    // The space is among the removed characters but the comma is not: "Hi, all!" becomes "Hi,all".
    static const QString removed = QStringLiteral(".?;'[]{}+_)(*&^%$#@!~`| \\。？：“？）（+——*&……%￥#@！~·");
    QString cleaned;
    for (QChar c : text)
        if (!removed.contains(c))
            cleaned.append(c);
    return cleaned;
}

void toast(os::View* view, const QVariant& text, os::Point position) {
    onMain(view, [text, position](os::View* v) {
        auto* box = qobject_cast<os::Button*>(v->viewWithTag(kToastTag));
        // The tag lookup may return a box that is not a direct child; only the view's own box is
        // reused, otherwise a new one is made.
        if (!box || box->superview() != v) {
            box = new os::Button(os::ButtonType::Custom);
            box->setBackgroundColor(os::rgb(68, 68, 68));
            box->setTitleColor(os::white());
            box->setCornerRadius(4);
            box->setTag(kToastTag);
            box->titleLabel()->setFont(os::systemFont(15));
            // The tap handler lives in the box and holds the view weakly.
            QPointer<os::View> owner(v);
            box->addTarget([owner](os::Control&) {
                if (owner)
                    untoast(owner);
            }, os::ControlEventTouchUpInside);
        }
        // A reused box may be in the middle of its fade; full alpha also tells the fade's
        // completion not to remove it.
        box->setAlpha(1);
        const QString shown = text.typeId() == QMetaType::QString ? toastText(text.toString()) : QString();
        box->setTitle(shown);
        const os::Rect measured =
            getRectWithString(shown, {os::Screen::main().bounds().width(), 40}, 15);
        // The text's width plus 20 points for the sides, at a fixed height of 38. The frame comes
        // before the centre, since setting it afterwards would move the box back to the corner.
        box->setFrame(os::Rect(0, 0, measured.width() + 20, 38));
        const bool zero = position.x == 0 && position.y == 0;
        box->setCenter(zero ? v->bounds().center() : position);
        if (box->superview() != v)
            v->addSubview(box);
        // The pending hide is cancelled first, or it would cut the new toast's second short.
        if (toastTimer())
            toastTimer()->cancel();
        QPointer<os::View> owner(v);
        toastTimer() = os::Timer::schedule(os::seconds(1.0), os::seconds(1.0), false, [owner] {
            if (owner)
                hideToast(owner);
        });
    });
}

// Also cancels the shared timer, whichever view's toast started it.
void hideToast(os::View* view) {
    untoast(view);
    if (toastTimer())
        toastTimer()->cancel();
}

void untoast(os::View* view) {
    onMain(view, [](os::View* v) {
        // Held weakly through the fade: a tap and the timer can start two fades of one box, and
        // the first to finish may have deleted it.
        QPointer<os::View> box(getToastBtn(v));
        if (!box)
            return;
        os::animate(0.2, [box] { box->setAlpha(0); }, [box](bool) {
            // A toast shown again during the fade has alpha 1, so the box stays; only one still at
            // 0 is removed.
            if (box && box->alpha() == 0) {
                box->removeFromSuperview();
                box->deleteLater();
            }
        });
    });
}

// A box that is present but fully transparent does not count as a toast.
bool isToast(os::View* view) {
    const os::Button* box = getToastBtn(view);
    return box && box->alpha() != 0;
}

os::Button* getToastBtn(os::View* view) { return qobject_cast<os::Button*>(view->viewWithTag(kToastTag)); }

os::ImageView* getToastImageView(os::View* view) {
    return qobject_cast<os::ImageView*>(view->viewWithTag(kToastImageTag));
}

// Each call adds another picture; an earlier one is not looked for. In a view 600 high it stands
// at y 260.
void InitWithImage(os::View* view, const os::Image& image, os::Point) {
    auto* picture = new os::ImageView(os::Rect(0, view->bounds().center().y - 40, 30, 30));
    picture->setImage(image);
    picture->setTag(kToastImageTag);
    view->addSubview(picture);
}

os::Rect getRectWithString(const QVariant& text, os::Size size, double fontSize) {
    return LumbrixMessageText::rectWithString(text, size, fontSize);
}

void startAnimation(os::View* view) {
    onMain(view, [](os::View* v) {
        // Each old indicator must leave the view before the next lookup: deleteLater only deletes
        // it later, so the loop would find the same one again.
        while (auto* old = qobject_cast<os::ActivityIndicator*>(v->viewWithTag(kIndicatorTag))) {
            old->stopAnimating();
            old->removeFromSuperview();
            old->deleteLater();
        }
        auto* indicator = new os::ActivityIndicator(os::ActivityIndicatorStyle::White);
        indicator->setColor(os::rgb(51, 51, 51));
        const os::Point middle = v->bounds().center();
        indicator->setCenter({middle.x, middle.y - 50});
        indicator->setTag(kIndicatorTag);
        v->addSubview(indicator);
        indicator->startAnimating();
    });
}

void stopAnimation(os::View* view) {
    onMain(view, [](os::View* v) {
        if (auto* indicator = qobject_cast<os::ActivityIndicator*>(v->viewWithTag(kIndicatorTag))) {
            indicator->stopAnimating();
            indicator->removeFromSuperview();
            indicator->deleteLater();
        }
    });
}

// False when the view has no indicator as well as when it has a stopped one.
bool isAnimating(os::View* view) {
    auto* indicator = qobject_cast<os::ActivityIndicator*>(view->viewWithTag(kIndicatorTag));
    return indicator && indicator->isAnimating();
}

// The caller must check for null, which means a bar is already there, and must add the returned
// bar itself.
os::View* networkUnusualView(os::View* view) {
    if (containsNetworkUnusualView(view))
        return nullptr;
    const double screenWidth = os::Screen::main().bounds().width();
    const double width = view->bounds().width();
    auto* bar = new os::View(os::Rect(0, 0, width, 44));
    bar->setTag(kNetworkWarningTag);
    bar->setBackgroundColor(os::rgb(255, 241, 218));
    // Horizontal distances scale from a width of 320: on a screen 375 wide the icon starts at
    // 42.1875 and ends at 64.1875, and with a gap of 14.0625 the label starts at 78.25.
    auto* icon = new os::ImageView(os::Rect(screenWidth * 36 / 320, 11, 22, 22));
    icon->setImage(os::Image::named(QStringLiteral("icon_pop up_warning")));
    bar->addSubview(icon);
    const double x = icon->frame().maxX() + screenWidth * 12 / 320;
    // The label takes the rest of the view's width, not of the screen's.
    auto* label = new os::Label(os::Rect(x, icon->frame().y(), width - x, 22));
    label->setText(QStringLiteral("当前网络异常，请检查你的网络设置"));
    label->setFont(os::systemFont(15));
    label->setTextColor(os::rgb(102, 102, 102));
    bar->addSubview(label);
    return bar;
}

void removeNetworkUnusualView(os::View* view) {
    onMain(view, [](os::View* v) {
        // The lookup can return the view itself if it carries the tag; that must not take the view
        // off its parent.
        if (os::View* bar = v->viewWithTag(kNetworkWarningTag); bar && bar != v) {
            bar->removeFromSuperview();
            bar->deleteLater();
        }
    });
}

bool containsNetworkUnusualView(os::View* view) {
    // The view's own tag does not count as holding a bar, in line with the removal above.
    os::View* found = view->viewWithTag(kNetworkWarningTag);
    return found && found != view;
}

}  // namespace UIViewLumbrixActivityIndicator
