/*
 * Runs an announcement's text across a strip in a loop. announceRoll() and roomInit() both reduce
 * their input to a map and hand it to show(), which stores the link, fits and fills the label and
 * starts the scrolling. The animation belongs to the label, so it is removed before a new one
 * starts and when a button closes the strip.
 */
#include "LumbrixClassroom/LumbrixHornView.h"

#include "LumbrixClassroom/LumbrixDictionary.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UrlOpener.h"
#include "os/ui/Animation.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <QUrl>

LumbrixHornView::LumbrixHornView(const os::Rect& frame) : os::View(frame) {
    // The strip's own layout: the horn at the left, the text running
    // beneath the buttons, the close button at the right.
    setBackgroundColor(os::rgb(255, 243, 223));
    // The text begins and ends its run outside the strip, so it has to be clipped here.
    setMasksToBounds(true);
    setHidden(true);
    m_rollLabel = new os::Label(os::Rect(0, 0, frame.width(), frame.height()));
    m_rollLabel->setFont(os::systemFont(12));
    m_rollLabel->setTextColor(os::rgb(255, 127, 0));
    // Added before the buttons so that they lie above it; their background matches the strip's and
    // covers the passing text.
    addSubview(m_rollLabel);
    m_hornButton = new os::Button(os::ButtonType::Custom, os::Rect(0, 0, 25, frame.height()));
    m_hornButton->setImage(os::Image::named(QStringLiteral("horn")));
    m_hornButton->setBackgroundColor(os::rgb(255, 243, 223));
    addSubview(m_hornButton);
    m_closeButton = new os::Button(os::ButtonType::Custom, os::Rect(frame.width() - 25, 0, 25, frame.height()));
    m_closeButton->setImage(os::Image::named(QStringLiteral("close_button")));
    m_closeButton->setBackgroundColor(os::rgb(255, 243, 223));
    // Keeps the button at the right edge when the strip's width changes.
    m_closeButton->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    addSubview(m_closeButton);

    m_rollLabel->setText(QString());
    m_hornButton->addTarget([this](os::Control&) { hornBtnClicked(); }, os::ControlEventTouchUpInside);
    m_closeButton->addTarget([this](os::Control&) { closeBtnClicked(); }, os::ControlEventTouchUpInside);
}

void LumbrixHornView::announceRoll(const QVariant& announcement) {
    const auto dictionary = LumbrixDictionary::map(announcement);
    if (!dictionary) {
        setHidden(true);
        return;
    }
    // The queued block may run after the strip is deleted, so it holds a weak pointer and its own
    // copy of the map.
    QPointer<LumbrixHornView> strip(this);
    os::dispatchMain([strip, roll = *dictionary] {
        if (!strip)
            return;
        // A missing or non-numeric duration converts to 0 too.
        if (roll.value(QStringLiteral("duration")).toLongLong() == 0) {
            strip->setHidden(true);
            return;
        }
        strip->show(roll);
        strip->setHidden(false);
    });
}

void LumbrixHornView::roomInit(const QVariant& room) {
    const auto roll = LumbrixDictionary::map(
        LumbrixDictionary::valueAt(room, {QStringLiteral("roomInfo"), QStringLiteral("announce"), QStringLiteral("roll")}));
    if (!roll) {
        setHidden(true);
        return;
    }
    // Runs at once and does not read the duration, unlike announceRoll().
    show(*roll);
}

void LumbrixHornView::show(const QVariantMap& roll) {
    // A missing link becomes an empty text, which hornBtnClicked() treats as nothing to open.
    m_link = LumbrixDictionary::text(roll.value(QStringLiteral("link")));
    const QString content = LumbrixDictionary::text(roll.value(QStringLiteral("content")));
    // The 9999-point box lets the text measure its full length instead of wrapping at the strip's
    // width.
    const os::Rect size = os::boundingRectOfText(content, {9999, kHeight}, os::systemFont(12));
    // A text wider than the strip gets its own width; a shorter one keeps
    // the label as it is (a long announcement's width stays).
    if (size.width() > frame().width())
        m_rollLabel->setFrame(os::Rect(0, 0, size.width(), frame().height()));
    m_rollLabel->setText(content);
    rollLabelAddAnimation();
}

// Restarts the run from just beyond the right edge and moves the label until it has wholly passed
// the left edge. The duration comes from the label's width: 350 points give 350 / 35 = 10 seconds.
void LumbrixHornView::rollLabelAddAnimation() {
    stopScrolling();
    const os::Rect start = m_rollLabel->frame();
    m_rollLabel->setFrame(os::Rect(frame().width(), start.y(), start.width(), start.height()));
    const float duration = float(start.width()) / float(kPointsPerSecond);
    QPointer<os::Label> label(m_rollLabel);
    os::animate(duration, 0, os::AnimationOptionCurveLinear | os::AnimationOptionRepeat, [label] {
        if (label) {
            const os::Rect at = label->frame();
            label->setFrame(os::Rect(-at.width(), at.y(), at.width(), at.height()));
        }
    });
}

void LumbrixHornView::stopScrolling() { os::removeAllAnimations(m_rollLabel); }

// Opening the link closes the strip; with no link, or when openWebURL() returns false, the text
// starts its run again.
void LumbrixHornView::hornBtnClicked() {
    // Room data names the link: only a web address is opened.
    if (!m_link.isEmpty() && os::UrlOpener::shared().openWebURL(QUrl(m_link))) {
        stopScrolling();
        setHidden(true);
        return;
    }
    rollLabelAddAnimation();
}

void LumbrixHornView::closeBtnClicked() {
    stopScrolling();
    setHidden(true);
}
