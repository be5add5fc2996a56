/*
 * Runs the pull-to-refresh cycle of a scroll view. Scroll callbacks turn the pull distance into a
 * state while a finger drags, and letting go in the ready state starts a refresh, as
 * beginRefreshing() does from code. Both paths set the state, enlarge the top inset and then run
 * the action; endRefreshing() or detaching takes the inset back. m_addedInset remembers the
 * amount, so the rest position can be worked out unchanged during a refresh.
 */
#include "os/ui/RefreshHeader.h"

#include "os/ui/ActivityIndicator.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <QTime>

#include <algorithm>

namespace os {

namespace {

const QString kLastUpdatedPrefix = QStringLiteral("最后更新：");
constexpr double kLabelGap = 2;
constexpr double kIndicatorGap = 20;

}  // namespace

RefreshHeader::RefreshHeader(Action action)
    : ScrollViewAccessory(Rect(0, -kDefaultHeight, 0, kDefaultHeight)), m_action(std::move(action)) {
    m_texts = {{RefreshHeaderState::Pulling, QStringLiteral("下拉可以刷新")},
               {RefreshHeaderState::Ready, QStringLiteral("松开立即刷新")},
               {RefreshHeaderState::Refreshing, QStringLiteral("正在刷新数据中...")}};
    setAutoresizingMask(AutoresizingFlexibleWidth);
    m_stateLabel = new Label;
    m_stateLabel->setFont(boldSystemFont(14));
    m_lastUpdatedLabel = new Label;
    m_lastUpdatedLabel->setFont(boldSystemFont(12));
    m_lastUpdatedLabel->setText(kLastUpdatedPrefix + QStringLiteral("无记录"));
    for (Label* label : {m_stateLabel, m_lastUpdatedLabel}) {
        label->setTextColor(rgb(90, 90, 90));
        label->setTextAlignment(TextAlignment::Center);
        addSubview(label);
    }
    m_indicator = new ActivityIndicator(ActivityIndicatorStyle::Gray);
    m_indicator->setHidesWhenStopped(false);
    m_indicator->setHidden(false);
    addSubview(m_indicator);
    // Comes last, as setState() writes to the label and the indicator and looks the text up with
    // at(), which throws for a state without one.
    setState(RefreshHeaderState::Pulling);
}

// Done here and not left to the base destructor, where willDetach() of this class could no longer
// be reached and a held inset would stay.
RefreshHeader::~RefreshHeader() { detach(); }

void RefreshHeader::didAttach(ScrollView* scrollView) {
    scrollView->setAlwaysBounceVertical(true);
    setFrame({0, -size().height, scrollView->size().width, size().height});
    updateIndicatorAlpha();
}

void RefreshHeader::willDetach(ScrollView* scrollView) {
    if (m_addedInset != 0) {
        EdgeInsets inset = scrollView->contentInset();
        inset.top -= m_addedInset;
        m_addedInset = 0;
        scrollView->setContentInset(inset);
    }
}

QString RefreshHeader::text(RefreshHeaderState state) const { return m_texts.at(state); }

void RefreshHeader::setText(const QString& text, RefreshHeaderState state) {
    m_texts[state] = text;
    if (state == m_state) {
        m_stateLabel->setText(text);
        setNeedsLayout();
    }
}

QString RefreshHeader::lastUpdatedText() const { return m_lastUpdatedLabel->text(); }

void RefreshHeader::setLastUpdatedText(const QString& text) {
    m_lastUpdatedLabel->setText(text);
    setNeedsLayout();
}

double RefreshHeader::pullDistance() const {
    if (!scrollView())
        return 0;
    // The rest position leaves out the inset held for a refresh. With an own inset of 64 and 54
    // added, the top inset is 118 but rest stays at -64, so an offset of -94 is a pull of 30.
    const double restingY = -(scrollView()->contentInset().top - m_addedInset);
    return std::max(0.0, restingY - scrollView()->contentOffset().y);
}

void RefreshHeader::setState(RefreshHeaderState state) {
    m_state = state;
    m_stateLabel->setText(m_texts.at(state));
    if (state == RefreshHeaderState::Refreshing)
        m_indicator->startAnimating();
    else
        m_indicator->stopAnimating();
    updateIndicatorAlpha();
    setNeedsLayout();
}

void RefreshHeader::updateIndicatorAlpha() {
    // The wheel fades in with the pull, so how far to pull shows before the text changes.
    const double shown = m_state == RefreshHeaderState::Pulling ? std::min(1.0, pullDistance() / size().height) : 1.0;
    m_indicator->setAlpha(shown);
}

void RefreshHeader::beginRefreshing() {
    if (isRefreshing())
        return;
    // The state changes first: scrollViewDidScroll() leaves it alone while refreshing, so the
    // scrolling that follows cannot reset it.
    setState(RefreshHeaderState::Refreshing);
    holdOpen();
    if (scrollView() && !m_layoutOnly) {
        const Point offset = scrollView()->contentOffset();
        scrollView()->setContentOffset({offset.x, -scrollView()->contentInset().top}, true);
    }
    // Last, so an action that calls endRefreshing() straight away finds a refresh to end and the
    // inset to give back.
    if (m_action)
        m_action();
}

void RefreshHeader::holdOpen() {
    // A non-zero m_addedInset means the height is already in the inset; a second addition would
    // not be remembered and so never fully removed.
    if (!scrollView() || m_layoutOnly || m_addedInset != 0)
        return;
    m_addedInset = size().height;
    EdgeInsets inset = scrollView()->contentInset();
    inset.top += m_addedInset;
    scrollView()->setContentInset(inset);
}

void RefreshHeader::endRefreshing() {
    if (!isRefreshing())
        return;
    setState(RefreshHeaderState::Pulling);
    setLastUpdatedText(kLastUpdatedPrefix + QStringLiteral("今天 ") +
                       QTime::currentTime().toString(QStringLiteral("HH:mm")));
    if (!scrollView() || m_addedInset == 0)
        return;
    EdgeInsets inset = scrollView()->contentInset();
    inset.top -= m_addedInset;
    m_addedInset = 0;
    scrollView()->setContentInset(inset);
    // A finger still down keeps the content; otherwise it springs up to rest.
    const Point offset = scrollView()->contentOffset();
    // With the inset back at 64, an offset of -118 moves to -64, while a list scrolled to 200
    // stays where it is.
    if (!scrollView()->isDragging() && offset.y < -inset.top)
        scrollView()->setContentOffset({offset.x, -inset.top}, true);
}

void RefreshHeader::scrollViewDidScroll(ScrollView* scrollView) {
    const double pull = pullDistance();
    const RefreshHeaderState next = pull >= size().height ? RefreshHeaderState::Ready : RefreshHeaderState::Pulling;
    // Only a drag switches between pulling and ready, so content springing back after release does
    // not. setState() updates the wheel itself, hence the else.
    if (!isRefreshing() && scrollView->isDragging() && next != m_state)
        setState(next);
    else if (pull != m_lastPull)
        updateIndicatorAlpha();
    if (pull != m_lastPull) {
        m_lastPull = pull;
        if (m_pullObserver)
            m_pullObserver(pull);
    }
}

// The inset grows before the target is read from it: 64 plus a height of 54 puts the resting
// offset at -118. In layout-only mode the target stays as it came.
void RefreshHeader::scrollViewWillEndDragging(ScrollView* scrollView, Point, Point* target) {
    if (m_state != RefreshHeaderState::Ready)
        return;
    setState(RefreshHeaderState::Refreshing);
    holdOpen();
    // Come to rest with the header in view rather than above it.
    if (!m_layoutOnly)
        target->y = -scrollView->contentInset().top;
    if (m_action)
        m_action();
}

void RefreshHeader::layoutSubviews() {
    const Size s = size();
    const bool showState = !m_stateLabel->hidden();
    const bool showTime = !m_lastUpdatedLabel->hidden();
    const double lineHeight = showState && showTime ? s.height / 2 : s.height;
    double textWidth = 0;
    if (showState) {
        m_stateLabel->setFrame({0, 0, s.width, lineHeight});
        textWidth = m_stateLabel->sizeThatFits({s.width, lineHeight}).width;
    }
    if (showTime) {
        const double top = showState ? lineHeight - kLabelGap : 0;
        m_lastUpdatedLabel->setFrame({0, top, s.width, s.height - top});
        textWidth = std::max(textWidth, m_lastUpdatedLabel->sizeThatFits({s.width, lineHeight}).width);
    }
    // In a width of 320, with texts 120 wide and a wheel 20 wide, the wheel's centre lands at 160
    // - 60 - 20 - 10 = 70.
    const Size wheel = m_indicator->sizeThatFits(s);
    // Left of the texts, or alone in the middle when they are hidden.
    const double centerX = textWidth > 0 ? s.width / 2 - textWidth / 2 - kIndicatorGap - wheel.width / 2 : s.width / 2;
    m_indicator->setFrame({centerX - wheel.width / 2, (s.height - wheel.height) / 2, wheel.width, wheel.height});
}

}  // namespace os
