/*
 * Makes the announcement bar appear and disappear in step with its scrolling text. setNoticeInfo()
 * only hands the text to the label; the label's shown and hidden hooks post notifications on the
 * default centre, and the bar's observers switch its visibility in answer. Label and bar have no
 * other link for this.
 */
#include "Controllers/Live/TLLiveNoticeView.h"

#include "os/foundation/UsageStatistics.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/TapGestureRecognizer.h"

namespace {

constexpr double kIconSize = 18;
constexpr double kInset = 10;

}  // namespace

TLDynamicLabel::TLDynamicLabel(const os::Rect& frame) : os::MarqueeLabel(frame) {
    setOnShown([] { os::NotificationCenter::defaultCenter().post(kAnimationStartedNotification); });
    setOnHidden([] { os::NotificationCenter::defaultCenter().post(kAnimationFinishedNotification); });
}

TLLiveNoticeView::TLLiveNoticeView(const os::Rect& frame) : os::View(frame) {
    m_noticeView = new os::View();
    m_noticeView->setBackgroundColor(os::rgb(255, 248, 230, 0.95));
    m_noticeImage = new os::ImageView(os::Image::named(QStringLiteral("liveNoticeIcon")));
    m_noticeImage->setContentMode(os::ContentMode::ScaleAspectFit);
    m_noticeView->addSubview(m_noticeImage);
    m_noticeLabel = new TLDynamicLabel();
    m_noticeView->addSubview(m_noticeLabel);

    auto& center = os::NotificationCenter::defaultCenter();
    // Both observers name this bar as their owner, the key by which the destructor removes them.
    center.addObserver(TLDynamicLabel::kAnimationFinishedNotification,
                       [this](const os::Notification&) { hiddenNoticeView(); }, this);
    center.addObserver(TLDynamicLabel::kAnimationStartedNotification,
                       [this](const os::Notification&) { makeNoticeViewVisible(); }, this);
    addSubview(m_noticeView);
    addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapNoticeView(); }));
    // Places the subviews from the initial frame at once, without waiting for a layout pass.
    layoutSubviews();
}

// The handlers hold a plain `this`; if they stayed registered, the next post from another bar's
// label would call into a destroyed object.
TLLiveNoticeView::~TLLiveNoticeView() { os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this); }

void TLLiveNoticeView::layoutSubviews() {
    const os::Rect area = bounds();
    m_noticeView->setFrame(area);
    m_noticeImage->setFrame(os::Rect(kInset, (area.height() - kIconSize) / 2, kIconSize, kIconSize));
    // The label starts at 10 * 2 + 18 = 38. A bar 320 wide leaves it 320 - 38 - 10 = 272, and one
    // narrower than 48 gives it width 0 instead of a negative one.
    const double left = kInset * 2 + kIconSize;
    m_noticeLabel->setFrame(os::Rect(left, (area.height() - 20) / 2, std::max(0.0, area.width() - left - kInset), 20));
}

void TLLiveNoticeView::setNoticeInfo(const QString& text) {
    m_noticeInfo = text;
    m_noticeLabel->setNoticeString(text);
}

void TLLiveNoticeView::tapNoticeView() { os::UsageStatistics::current().event(QStringLiteral("liveRoom_1minuteDisplayArea")); }
