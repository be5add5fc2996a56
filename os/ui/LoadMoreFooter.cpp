/*
 * Keeps a strip below a scroll view's content that starts loading more on a tap or when scrolling
 * nears the end. Both routes lead to beginLoading, which acts only from Idle and runs the action;
 * the Loading state then lasts until endLoading or endLoadingWithNoMoreData. m_armed limits
 * automatic loading to one load per approach: a load clears it, and it is set again once the end
 * is out of reach. While attached and shown, the footer adds its height to the scroll view's
 * bottom inset.
 */
#include "os/ui/LoadMoreFooter.h"

#include "os/ui/ActivityIndicator.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>

namespace os {

namespace {

constexpr double kIndicatorGap = 20;

QString defaultIdleText(LoadMoreTrigger trigger) {
    return trigger == LoadMoreTrigger::Tap ? QStringLiteral("点击加载更多") : QStringLiteral("点击或上拉加载更多");
}

}  // namespace

LoadMoreFooter::LoadMoreFooter(Action action, LoadMoreTrigger trigger)
    : ScrollViewAccessory(Rect(0, 0, 0, kDefaultHeight)), m_action(std::move(action)), m_trigger(trigger) {
    m_texts = {{LoadMoreFooterState::Idle, defaultIdleText(trigger)},
               {LoadMoreFooterState::Loading, QStringLiteral("正在加载更多的数据...")},
               {LoadMoreFooterState::NoMoreData, QStringLiteral("已经全部加载完毕")}};
    setAutoresizingMask(AutoresizingFlexibleWidth);
    m_stateLabel = new Label;
    m_stateLabel->setFont(boldSystemFont(14));
    m_stateLabel->setTextColor(rgb(90, 90, 90));
    m_stateLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_stateLabel);
    m_indicator = new ActivityIndicator(ActivityIndicatorStyle::Gray);
    addSubview(m_indicator);
    m_tap = new TapGestureRecognizer([this](GestureRecognizer&) { beginLoading(); });
    addGestureRecognizer(m_tap);
    // Comes last because it uses the label and the tap recognizer created above.
    updateTexts();
}

// Detaching here, while this class is still intact, lets a virtual call still reach willDetach,
// which gives the inset back.
LoadMoreFooter::~LoadMoreFooter() { detach(); }

void LoadMoreFooter::didAttach(ScrollView*) {
    setInsetTaken(!hidden());
    place();
}

void LoadMoreFooter::willDetach(ScrollView*) { setInsetTaken(false); }

void LoadMoreFooter::setTrigger(LoadMoreTrigger trigger) {
    m_trigger = trigger;
    // An idle text set through setText survives a change of trigger.
    if (!m_customIdleText)
        m_texts[LoadMoreFooterState::Idle] = defaultIdleText(trigger);
    updateTexts();
}

void LoadMoreFooter::beginLoading() {
    if (m_state != LoadMoreFooterState::Idle || hidden())
        return;
    m_armed = false;
    // The state changes before the action runs, so an action that finishes at once can call
    // endLoading(), and a nested beginLoading() is refused.
    setState(LoadMoreFooterState::Loading);
    if (m_action)
        m_action();
}

void LoadMoreFooter::endLoading() {
    if (m_state != LoadMoreFooterState::Loading)
        return;
    setState(LoadMoreFooterState::Idle);
    // Still in view: the next load needs a new approach.
    m_armed = !inTriggerZone();
}

// Accepted from any state, not just Loading. Afterwards neither taps nor scrolling start a load
// until resetNoMoreData().
void LoadMoreFooter::endLoadingWithNoMoreData() { setState(LoadMoreFooterState::NoMoreData); }

void LoadMoreFooter::resetNoMoreData() {
    if (m_state != LoadMoreFooterState::NoMoreData)
        return;
    setState(LoadMoreFooterState::Idle);
    m_armed = !inTriggerZone();
}

QString LoadMoreFooter::text(LoadMoreFooterState state) const { return m_texts.at(state); }

void LoadMoreFooter::setText(const QString& text, LoadMoreFooterState state) {
    m_texts[state] = text;
    if (state == LoadMoreFooterState::Idle)
        m_customIdleText = true;
    updateTexts();
}

void LoadMoreFooter::setLoadingTextHidden(bool hidden) {
    m_loadingTextHidden = hidden;
    updateTexts();
}

void LoadMoreFooter::setState(LoadMoreFooterState state) {
    m_state = state;
    if (state == LoadMoreFooterState::Loading)
        m_indicator->startAnimating();
    else
        m_indicator->stopAnimating();
    updateTexts();
}

void LoadMoreFooter::updateTexts() {
    const bool textShown = !(m_state == LoadMoreFooterState::Loading && m_loadingTextHidden);
    // A hidden loading text becomes an empty string, which layoutSubviews takes as the sign to
    // centre the wheel.
    m_stateLabel->setText(textShown ? m_texts.at(m_state) : QString());
    // Only an idle footer answers a tap.
    m_tap->setEnabled(m_state == LoadMoreFooterState::Idle);
    setNeedsLayout();
}

void LoadMoreFooter::setHidden(bool hidden) {
    // The base call goes first because inTriggerZone() reads hidden().
    View::setHidden(hidden);
    setInsetTaken(!hidden);
    if (!hidden)
        m_armed = !inTriggerZone();
}

void LoadMoreFooter::setInsetTaken(bool taken) {
    if (!scrollView())
        return;
    const double wanted = taken ? size().height : 0;
    if (wanted == m_addedInset)
        return;
    EdgeInsets inset = scrollView()->contentInset();
    // Only the difference is applied, so what others put into the inset is kept. A bottom inset of
    // 10 with a footer 44 high becomes 54, and returns to 10 when the footer is hidden.
    inset.bottom += wanted - m_addedInset;
    // Recorded before setContentInset(), so any callback from that call finds the bookkeeping up
    // to date.
    m_addedInset = wanted;
    scrollView()->setContentInset(inset);
}

void LoadMoreFooter::place() {
    if (scrollView())
        setFrame({0, scrollView()->contentSize().height, scrollView()->size().width, size().height});
}

bool LoadMoreFooter::inTriggerZone() const {
    if (!scrollView() || hidden())
        return false;
    const Point offset = scrollView()->contentOffset();
    // Moved up from rest: a pull down on a short list is a refresh, not an approach.
    if (offset.y <= scrollView()->minimumContentOffset().y)
        return false;
    const double visibleBottom = offset.y + scrollView()->size().height;
    // With content 1000 high, a view 600 high and a distance of 50, the zone starts at offset 350.
    return visibleBottom >= scrollView()->contentSize().height - m_triggerDistance;
}

void LoadMoreFooter::scrollViewDidScroll(ScrollView*) {
    const bool near = inTriggerZone();
    if (!near) {
        // Leaving the zone during a load does not arm the footer; endLoading() decides that when
        // the load is over.
        if (m_state == LoadMoreFooterState::Idle)
            m_armed = true;
        return;
    }
    if (m_armed && m_trigger == LoadMoreTrigger::Automatic)
        beginLoading();
}

void LoadMoreFooter::scrollViewDidChangeContentSize(ScrollView*) {
    place();
    // New rows that push the footer out of reach make the next approach count.
    if (m_state == LoadMoreFooterState::Idle && !inTriggerZone())
        m_armed = true;
}

void LoadMoreFooter::layoutSubviews() {
    const Size s = size();
    m_stateLabel->setFrame({0, 0, s.width, s.height});
    const Size wheel = m_indicator->sizeThatFits(s);
    const QString shown = m_stateLabel->text();
    const double textWidth = shown.isEmpty() ? 0 : m_stateLabel->sizeThatFits(s).width;
    // Left of the text, or alone in the middle when no text shows.
    const double centerX = textWidth > 0 ? s.width / 2 - textWidth / 2 - kIndicatorGap - wheel.width / 2 : s.width / 2;
    m_indicator->setFrame({centerX - wheel.width / 2, (s.height - wheel.height) / 2, wheel.width, wheel.height});
}

}  // namespace os
