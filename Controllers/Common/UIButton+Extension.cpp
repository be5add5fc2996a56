/*
 * Drives a count-down shown in a button's title and sets the looks of two state buttons. A
 * count-down is a repeating timer held in a shared set, so it survives the caller dropping it;
 * each tick rewrites the title from a shared count, and cancelling the timer queues its removal
 * from the set on the main thread. The two styling functions keep no state of their own and set
 * the button's look afresh from the flag on each call.
 */
#include "Controllers/Common/UIButton+Extension.h"

#include "Controllers/Common/UIImage+color.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <QCoreApplication>
#include <QPointer>

#include <set>

namespace UIButtonExtension {
namespace {

const QColor kAccent = os::rgb(255, 114, 0);

// Count-downs hold their own timer until they end, as a running dispatch
// source does.
std::set<std::shared_ptr<os::Timer>>& running() {
    // A function-local static is built on first use, so it does not depend on the initialisation
    // order of other globals.
    static std::set<std::shared_ptr<os::Timer>> timers;
    return timers;
}

// The timer handed to the caller: cancelling it, by the count-down itself
// or from outside, also lets the count-down go.
class CountDownTimer final : public os::Timer, public std::enable_shared_from_this<CountDownTimer> {
public:
    CountDownTimer() : m_timer(os::Timer::create()) {}
    void setHandler(Handler handler) override { m_timer->setHandler(std::move(handler)); }
    void arm(os::Duration delay, os::Duration interval, bool repeats) override {
        m_timer->arm(delay, interval, repeats);
    }
    void cancel() override {
        m_timer->cancel();
        // Released on the main thread after the handler under way has returned.
        std::shared_ptr<os::Timer> self = shared_from_this();
        // The lambda's copy of self keeps the object alive until the erase has run, even if the
        // caller has dropped its pointer. A second cancel is harmless, as erasing an absent key
        // does nothing.
        os::dispatchMain([self] { running().erase(self); });
    }
    bool isArmed() const override { return m_timer->isArmed(); }
    os::Queue* queue() const override { return m_timer->queue(); }

private:
    std::shared_ptr<os::Timer> m_timer;
};

QString localized(const char* key) { return QCoreApplication::translate("Localizable", key); }

os::TextAttributes colored(const QColor& color) {
    os::TextAttributes attributes;
    attributes.foregroundColor = color;
    return attributes;
}

// Sets the size, keeping the centre (as setting bounds does).
void setBoundsSize(os::Button* button, os::Size size) {
    // Read the centre before changing the frame. Going from 75 to 94 points wide moves each side
    // out by 9.5.
    const os::Point centre = button->center();
    button->setFrame(os::Rect(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height));
}

}  // namespace

std::shared_ptr<os::Timer> startCountDownWithTime(os::Button* button, long seconds, const QString& title,
                                                  const QString& countDownTitle, const QColor& mainColor,
                                                  const QColor& countDownColor) {
    auto timer = std::make_shared<CountDownTimer>();
    // The timer stores the handler, so a strong pointer captured in it would form a cycle and the
    // timer would never be freed.
    std::weak_ptr<os::Timer> weakTimer = timer;
    QPointer<os::Button> target(button);
    // The count sits behind a shared pointer because the lambda is not mutable, and copies of the
    // handler must share one count.
    auto remaining = std::make_shared<long>(std::max(0L, seconds));
    timer->setHandler([weakTimer, target, remaining, title, countDownTitle, mainColor, countDownColor] {
        const auto self = weakTimer.lock();
        if (!self)
            return;
        // The button was destroyed during the count; cancelling also releases the timer from the
        // set.
        if (!target) {
            self->cancel();
            return;
        }
        // The count is tested before it is lowered: starting from 2, the ticks show "2s", then
        // "1s", and the third restores the title. Starting from 0, the first tick ends the
        // count-down.
        if (*remaining == 0) {
            target->setAttributedTitle(os::AttributedString(title, colored(mainColor)), os::ControlStateNormal);
            target->setUserInteractionEnabled(true);
            self->cancel();
            return;
        }
        os::AttributedString caption(QString::asprintf("%lds", *remaining), colored(mainColor));
        caption.append(countDownTitle, colored(countDownColor));
        target->setAttributedTitle(caption, os::ControlStateNormal);
        target->setUserInteractionEnabled(false);
        --*remaining;
    });
    // This reference keeps the count-down alive when the caller ignores the returned pointer;
    // cancel() gives it up.
    running().insert(timer);
    timer->arm(os::seconds(1), os::seconds(1), true);
    return timer;
}

int heldCountDowns() { return int(running().size()); }

int runningCountDowns() {
    int count = 0;
    // The set's size would count too many, since a cancelled timer stays in it until the main
    // queue runs the erase.
    for (const auto& timer : running())
        count += timer->isArmed() ? 1 : 0;
    return count;
}

void selectFinishedButton(os::Button* button, bool finished, const QColor& unSelectedColor) {
    if (!button)
        return;
    button->setHidden(false);
    button->setSelected(finished);
    button->setBorderWidth(1);
    button->setUserInteractionEnabled(!finished);
    button->setTitle(localized("学过了"), os::ControlStateNormal);
    button->titleLabel()->setFont(os::fontWithName(QStringLiteral("PingFangSC-Regular"), 13));
    button->setTitleEdgeInsets({0, 5, 0, 0});
    if (finished) {
        setBoundsSize(button, {94, 29});
        button->setImage(os::Image::named(QStringLiteral("WhiteSelectIcon")), os::ControlStateNormal);
        button->setBackgroundColor(kAccent);
        button->setBorderColor(kAccent);
        button->setTitleColor(os::white(), os::ControlStateNormal);
    } else {
        setBoundsSize(button, {75, 29});
        // An empty image clears the icon left by an earlier call with finished set, as the same
        // button may switch between both looks.
        button->setImage(os::Image(), os::ControlStateNormal);
        button->setBackgroundColor(os::clearColor());
        button->setBorderColor(unSelectedColor);
        button->setTitleColor(unSelectedColor, os::ControlStateNormal);
    }
    // The radius follows the height just set.
    button->setCornerRadius(button->bounds().height() / 2);
}

void selectCollectButton(os::Button* button, bool collected) {
    if (!button)
        return;
    if (collected) {
        button->setSelected(true);
        const os::Image star = UIImageColor::imageWithColor(os::Image::named(QStringLiteral("Collected")), kAccent);
        button->setImage(star, os::ControlStateNormal);
        // The star is set for the selected state as well, because the button is selected while
        // collected.
        button->setImage(star, os::ControlStateSelected);
        button->setTitle(localized("已收藏"), os::ControlStateNormal);
        button->setTitleColor(kAccent, os::ControlStateNormal);
    } else {
        // Leaving the selected state comes with setting only the normal image; a star set earlier
        // for the selected state stays stored.
        button->setSelected(false);
        button->setImage(os::Image::named(QStringLiteral("Collect")), os::ControlStateNormal);
        button->setTitle(localized("收藏"), os::ControlStateNormal);
        button->setTitleColor(os::rgb(113, 119, 125), os::ControlStateNormal);
    }
}

}  // namespace UIButtonExtension
