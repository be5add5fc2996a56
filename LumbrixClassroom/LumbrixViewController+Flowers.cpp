// The flowers of the live class screen: the chat bars' badge and the hint
// with its count-down.
#include "LumbrixClassroom/LumbrixViewController.h"

#include "LumbrixClassroom/LumbrixDictionary.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/foundation/NumberConversion.h"
#include "os/foundation/Timer.h"
#include "os/ui/Animation.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"

#include <QPointer>

#include <algorithm>

namespace {

// Shows the flower number as a badge on both chat bars, or a short hint in its place.
// flowerGetInit(), flowerTotal() and flowerTimeLeft() read the room's payloads through
// flowerValue() and choose between the two. For a hint they set the label's text first and then
// call countdown(), which measures that text, clears the badges and starts the timer;
// countdownStep() fades the hint out when m_time runs down.
const QString kNotRunningHint = QStringLiteral(" 还没开始上课哟~  ");

// Accepts numbers and numeric text alike. A missing field gives 0, so a payload without "code"
// looks like code 0 and the amount then decides.
qint64 flowerValue(const QVariant& payload, const QString& key) {
    const QVariant value = LumbrixDictionary::valueAt(payload, {key});
    if (value.typeId() == QMetaType::QString)
        return os::integerValueOfText(value.toString());
    return value.canConvert<double>() ? os::clampedInteger<qint64>(value.toDouble()) : 0;
}

}  // namespace

void LumbrixViewController::showFlowerBadges(const QString& number) {
    const bool show = !number.isEmpty();
    chatTFView()->flowerBubble(show, number);
    longTFView()->flowerBubble(show, number);
}

void LumbrixViewController::flowerGetInit(const QVariant& payload) {
    const qint64 code = flowerValue(payload, QStringLiteral("code"));
    const qint64 amount = flowerValue(payload, QStringLiteral("amount"));
    // Amounts 1 to 3 show as a badge. Code 0 with an amount of 0 or 4 ends in the last branch,
    // which clears the badges.
    if (code == 0 && amount >= 1 && amount <= 3) {
        showFlowerBadges(QString::number(amount));
    } else if (code == 1202) {
        flowerTipsLabel()->setText(kNotRunningHint);
        countdown();
    } else {
        showFlowerBadges({});
        longTFView()->flowerBubbleCornerImageViewShow(false);
    }
}

void LumbrixViewController::flowerTotal(const QVariant& payload) {
    const qint64 total = flowerValue(payload, QStringLiteral("total"));
    // A total of 0, or none at all, leaves badge and hint as they are.
    if (total == 0)
        return;
    showFlowerBadges(QString::number(total));
    flowerTipsLabel()->setHidden(true);
    longTFView()->flowerBubbleCornerImageViewShow(false);
}

void LumbrixViewController::flowerTimeLeft(const QVariant& payload) {
    if (flowerValue(payload, QStringLiteral("code")) != 15000)
        return;
    // A negative time left, say -3, is shown as 0 seconds.
    const qint64 left = std::max<qint64>(0, flowerValue(payload, QStringLiteral("leftTime")));
    flowerTipsLabel()->setText(QStringLiteral(" %1秒后可获一朵鲜花  ").arg(left));
    countdown();
}

// The hint stays two seconds after the last count-down began: a second one
// while it shows sets the count back to 2 and re-arms the same main-thread
// timer, so nothing waits and nothing blocks the main thread.
void LumbrixViewController::countdown() {
    m_time = 2;
    showFlowerBadges({});
    os::Label* hint = flowerTipsLabel();
    hint->setHidden(false);
    longTFView()->flowerBubbleCornerImageViewShow(true);

    const double textWidth = UIViewLumbrixActivityIndicator::getRectWithString(
                                 hint->text(), {os::Screen::main().bounds().width() - 10, 25}, 12)
                                 .width();
    const os::Rect area = scrollView()->frame();
    const os::Rect old = hint->frame();
    // Right-aligned with a margin of 10: in an area 320 wide, a text of 120 starts at x = 190.
    hint->setFrame(os::Rect(area.width() - textWidth - 10, area.height() - 75, textWidth, old.height()));
    if (!hint->subviews().isEmpty())
        hint->subviews().first()->setFrame(os::Rect(textWidth - 25, old.height(), 10, 5));

    if (!m_flowerCountdown) {
        m_flowerCountdown = os::Timer::create();
        QPointer<LumbrixViewController> self(this);
        m_flowerCountdown->setHandler([self] {
            if (self)
                self->countdownStep();
        });
    }
    // The timer ticks after one second and then every second: m_time goes from 2 to 1 and then to
    // 0, which ends the hint.
    m_flowerCountdown->arm(os::seconds(1.0), os::seconds(1.0), true);
}

void LumbrixViewController::countdownStep() {
    if (--m_time > 0)
        return;
    m_time = 0;
    // The timer repeats, so it must be cancelled here; the object is kept for the next hint.
    m_flowerCountdown->cancel();
    QPointer<LumbrixViewController> self(this);
    os::animate(0.5, [self] {
        if (!self)
            return;
        self->flowerTipsLabel()->setHidden(true);
        self->longTFView()->flowerBubbleCornerImageViewShow(false);
    });
}
