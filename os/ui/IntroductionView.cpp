/*
 * Lays pages side by side in a paging scroll view and follows where it stops. Swipes and animated
 * moves come back through the scroll view's delegate callbacks and meet in pageCameToRest(), which
 * updates m_currentPage and reports a new page or recognises the swipe-out. The skip button and
 * the swipe-out both lead to finishIntroductionWithType(), which m_finished lets through once. A
 * delegate or an override may delete the view during a call, so code that goes on afterwards
 * checks a QPointer first.
 */
#include "os/ui/IntroductionView.h"

#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/PageControl.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

constexpr double kBottomMargin = 20;
constexpr Size kSkipButtonSize{70, 30};

}  // namespace

IntroductionPage::IntroductionPage(const Rect& frame, View* content) : View(frame), m_content(content) {
    setClipsToBounds(true);
    if (m_content) {
        m_content->setFrame(bounds());
        addSubview(m_content);
    }
}

void IntroductionPage::layoutSubviews() {
    if (m_content)
        m_content->setFrame(bounds());
}

IntroductionView::IntroductionView(const Rect& frame) : View(frame) {
    setBackgroundColor(white());
    setClipsToBounds(true);

    m_scrollView = new ScrollView(bounds());
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setBounces(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setDelegate(this);
    addSubview(m_scrollView);

    m_pageControl = new PageControl;
    m_pageControl->setPageIndicatorTintColor(rgb(200, 200, 200));
    m_pageControl->setCurrentPageIndicatorTintColor(rgb(67, 188, 96));
    m_pageControl->addTarget([this](Control&) { changeToPage(m_pageControl->currentPage(), true); },
                             ControlEventValueChanged);
    addSubview(m_pageControl);

    m_rightSkipButton = new Button(ButtonType::Custom);
    m_rightSkipButton->setTitle(QStringLiteral("跳过"));
    m_rightSkipButton->setTitleColor(rgb(102, 102, 102));
    m_rightSkipButton->titleLabel()->setFont(systemFont(15));
    m_rightSkipButton->addTarget([this](Control&) { didPressSkipButton(); }, ControlEventTouchUpInside);
    addSubview(m_rightSkipButton);

    setNeedsLayout();
}

IntroductionView::~IntroductionView() {
    // The scroll view goes with this view; it must not call back into it.
    m_scrollView->setDelegate(nullptr);
}

// At least 1, so an offset can be divided by it while the view still has an empty frame.
double IntroductionView::pageWidth() const {
    return std::max(1.0, bounds().size.width);
}

void IntroductionView::buildIntroductionWithPages(const QList<IntroductionPage*>& pages) {
    // m_pages is emptied before the deletes, so nothing that runs during them finds a dying page
    // in it. Pages in both lists survive: going from A, B to B, C deletes A alone.
    const QList<IntroductionPage*> old = m_pages;
    m_pages.clear();
    for (IntroductionPage* page : old) {
        if (!pages.contains(page))
            delete page;
    }
    m_pages = pages;
    for (IntroductionPage* page : m_pages)
        m_scrollView->addSubview(page);
    m_pageControl->setNumberOfPages(static_cast<int>(m_pages.size()));
    // Reset before the layout, which may place the offset from m_currentPage. The layout in turn
    // comes before the offset below, so the content size already fits the new pages. The delegate
    // hears nothing of this return to page 0.
    m_currentPage = 0;
    m_pageControl->setCurrentPage(0);
    layoutSubviews();
    m_scrollView->setContentOffset({0, 0});
}

void IntroductionView::layoutSubviews() {
    const Rect area = bounds();
    const double width = area.size.width;
    const double height = area.size.height;
    m_scrollView->setFrame(area);
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setFrame({{i * width, 0}, area.size});
    // One empty page beyond the last: resting there is the swipe-out.
    const int extent = m_pages.isEmpty() ? 1 : static_cast<int>(m_pages.size()) + 1;
    m_scrollView->setContentSize({extent * width, height});
    // A new width keeps the current page in view; otherwise the offset is
    // left alone (a drag may be under way).
    if (width != m_laidOutWidth) {
        // It starts at -1, so the first layout also sets the offset. Resting on page 2, a change
        // of width from 320 to 480 moves the offset from 640 to 960.
        m_laidOutWidth = width;
        m_scrollView->setContentOffset({std::min(m_currentPage, std::max(0, extent - 1)) * width, 0});
    }

    const Size dots = PageControl::sizeForNumberOfPages(static_cast<int>(m_pages.size()));
    // The row is as tall as the taller of the dots and the button, and each is centred in it. With
    // a height of 568 and dots 20 high, the row is 30 high and starts at 518, and the dots start
    // at 523.
    const double dotsHeight = std::max(dots.height, kSkipButtonSize.height);
    const double rowTop = height - kBottomMargin - dotsHeight;
    m_pageControl->setFrame({{(width - dots.width) / 2, rowTop + (dotsHeight - dots.height) / 2}, dots});
    m_rightSkipButton->setFrame(
        {{width - kSkipButtonSize.width - 10, rowTop + (dotsHeight - kSkipButtonSize.height) / 2}, kSkipButtonSize});
}

void IntroductionView::changeToPage(int index, bool animated) {
    if (m_pages.isEmpty())
        return;
    // The clamp keeps callers off the empty page, so this method cannot set off a swipe-out.
    index = std::clamp(index, 0, static_cast<int>(m_pages.size()) - 1);
    const Point target{index * pageWidth(), 0};
    // An animated move leaves the report to scrollViewDidEndScrollingAnimation(). A direct move,
    // or one already at its target, has no animation to wait for and reports below at once.
    if (animated && m_scrollView->contentOffset() != target) {
        m_scrollView->setContentOffset(target, true);
        return;
    }
    m_scrollView->setContentOffset(target);
    pageCameToRest();
}

void IntroductionView::didPressSkipButton() {
    QPointer<IntroductionView> self(this);
    if (m_delegate)
        m_delegate->introductionDidPressSkip(*this);
    if (self)
        finishIntroductionWithType(IntroductionFinishType::SkipButton);
}

void IntroductionView::didSwipePastLastPage() {
    finishIntroductionWithType(IntroductionFinishType::SwipeOut);
}

void IntroductionView::finishIntroductionWithType(IntroductionFinishType type) {
    if (m_finished)
        return;
    // Set before the fade, so a second skip during it does nothing and pageCameToRest() stops
    // reporting pages. The view may be deleted while it fades, hence the guarded pointer in the
    // completion.
    m_finished = true;
    QPointer<IntroductionView> self(this);
    animate(kFadeOutDuration, [this] { setAlpha(0); }, [self, type](bool) {
        if (!self)
            return;
        self->setHidden(true);
        if (self->m_delegate)
            self->m_delegate->introductionDidFinish(*self, type);
    });
}

void IntroductionView::scrollViewDidScroll(ScrollView*) {
    if (m_pages.isEmpty())
        return;
    // Rounding switches the dot halfway between pages: at width 320, offset 150 still shows page 0
    // and 170 shows page 1. Over the empty page the clamp keeps the last dot lit. m_currentPage
    // waits until the scrolling rests.
    const int shown = static_cast<int>(std::lround(m_scrollView->contentOffset().x / pageWidth()));
    m_pageControl->setCurrentPage(std::clamp(shown, 0, static_cast<int>(m_pages.size()) - 1));
}

void IntroductionView::scrollViewDidEndDecelerating(ScrollView*) { pageCameToRest(); }

void IntroductionView::scrollViewDidEndScrollingAnimation(ScrollView*) { pageCameToRest(); }

void IntroductionView::pageCameToRest() {
    if (m_pages.isEmpty() || m_finished)
        return;
    const int count = static_cast<int>(m_pages.size());
    const int index = static_cast<int>(std::lround(m_scrollView->contentOffset().x / pageWidth()));
    if (index >= count) {
        QPointer<IntroductionView> self(this);
        didSwipePastLastPage();
        // The default action has set m_finished by now, so the empty page stays in place during
        // the fade. Only an override that did not finish gets the scroll back to the last page.
        if (self && !self->m_finished)
            changeToPage(count - 1, true);
        return;
    }
    m_pageControl->setCurrentPage(index);
    // Resting on the same page again, as after a drag that fell back, is not reported.
    if (index == m_currentPage)
        return;
    m_currentPage = index;
    if (m_delegate)
        m_delegate->introductionDidChangeToPage(*this, index);
}

}  // namespace os
