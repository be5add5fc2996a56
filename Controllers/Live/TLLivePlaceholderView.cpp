/*
 * Turns a live state into an image, a text and, while loading, a rotation, and passes taps on as a
 * retry. setLiveState() takes the look from lookOf() while showError() brings its own text; both
 * apply it through showLook() and lay out at once. tapped() goes by m_liveState and not by what is
 * visible, so the failed image of showError() does not offer a retry.
 */
#include "Controllers/Live/TLLivePlaceholderView.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/KeyedAnimation.h"
#include "os/ui/Label.h"
#include "os/ui/TapGestureRecognizer.h"

#include <cmath>
#include <numbers>

namespace {

struct StateLook {
    const char* image;
    QString text;
    bool labelTakesTouches;
    bool spins;
};

// States without a look of their own, Unplayable and the initial -1 among them, give none, and
// setLiveState() then leaves the present look alone.
std::optional<StateLook> lookOf(qint64 state) {
    switch (state) {
    case TLLivePlaceholderView::Loading:
        return StateLook{"loading", QStringLiteral("获取直播中..."), false, true};
    case TLLivePlaceholderView::Failed:
        return StateLook{"failed", QStringLiteral("加载失败，点击重试"), true, false};
    case TLLivePlaceholderView::Rest:
        return StateLook{"HaveARest", QStringLiteral("休息时间..."), false, false};
    case TLLivePlaceholderView::Ended:
        return StateLook{"end", QStringLiteral("直播已结束"), false, false};
    case TLLivePlaceholderView::NotStarted:
        return StateLook{"NoStart", QStringLiteral("直播未开始"), false, false};
    default:
        return std::nullopt;
    }
}

}  // namespace

TLLivePlaceholderView* TLLivePlaceholderView::creatPlaceholderView() { return new TLLivePlaceholderView(); }

TLLivePlaceholderView::TLLivePlaceholderView() : os::View(os::Rect(0, 0, 100, 100)) {
    m_stateImage = new os::ImageView(os::Rect(30, 10, 40, 40));
    m_stateImage->setContentMode(os::ContentMode::ScaleAspectFit);
    addSubview(m_stateImage);
    m_stateLabel = new os::Label(os::Rect(0, 58, 100, 34));
    m_stateLabel->setFont(os::systemFont(12));
    m_stateLabel->setTextColor(os::white());
    m_stateLabel->setTextAlignment(os::TextAlignment::Center);
    m_stateLabel->setNumberOfLines(2);
    addSubview(m_stateLabel);
    // The recognizer sits on the whole view, so a tap beside the label counts too; tapped() sorts
    // out the state.
    addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapped(); }));
}

void TLLivePlaceholderView::setLiveState(qint64 state) {
    m_liveState = state;
    if (const std::optional<StateLook> look = lookOf(state))
        showLook(look->image, look->text, look->labelTakesTouches, look->spins);
    setNeedsLayout();
    layoutIfNeeded();
}

void TLLivePlaceholderView::showError(const QString& message) {
    // Set directly, since lookOf() has no entry for Unplayable and the text comes from the caller.
    m_liveState = Unplayable;
    showLook("failed", message, false, false);
    setNeedsLayout();
    layoutIfNeeded();
}

void TLLivePlaceholderView::showLook(const char* image, const QString& text, bool labelTakesTouches, bool spins) {
    m_stateImage->setImage(os::Image::named(QString::fromLatin1(image)));
    m_stateLabel->setText(text);
    m_stateLabel->setUserInteractionEnabled(labelTakesTouches);
    // The rotation does not end by itself, so every look that does not spin has to remove it.
    if (!spins) {
        os::removeAllKeyedAnimations(m_stateImage);
        return;
    }
    os::KeyframeAnimation spin;
    spin.keyPath = os::kKeyPathRotationZ;
    // One full turn per second; the first and last angles look the same, so the repeat shows no
    // jump.
    spin.values = {0, 2 * std::numbers::pi};
    spin.duration = 1.0;
    // At one second a turn, 2^63 repeats amount to endless.
    spin.repeatCount = std::pow(2.0, 63);
    spin.removedOnCompletion = false;
    os::addAnimation(m_stateImage, spin, QString::fromLatin1(kRotationAnimationKey));
}

void TLLivePlaceholderView::layoutSubviews() {
    const os::Rect area = bounds();
    // Centred across, with the image above the middle and the text below it: bounds of 100 × 100
    // put the image at (30, 10).
    m_stateImage->setFrame(os::Rect(area.width() / 2 - 20, area.height() / 2 - 40, 40, 40));
    // The label reaches 20 points past both sides, which gives it 140 in a view 100 wide.
    m_stateLabel->setFrame(os::Rect(-20, area.height() / 2 + 8, area.width() + 40, 34));
}

void TLLivePlaceholderView::tapped() {
    if (m_delegate && m_liveState == Failed)
        m_delegate->livePlaceholderViewDidClickStateLabel(this, m_stateLabel);
}
