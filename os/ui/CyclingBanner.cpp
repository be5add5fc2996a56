/*
 * Lays pictures side by side as pages of a paging scroll view and turns them with a repeating
 * timer. New pictures go through rebuildPages(), which remakes the pages, lays them out and
 * restarts the timer. Between rebuilds the scroll offset decides the current index: turns, drags
 * and scrollToIndex() move the offset, and updateIndexFromOffset() reads m_current back from it.
 * When a movement ends, settle() lands on a whole page and swaps an end copy for its original.
 * m_settling marks the offset jumps that scrollViewDidScroll() must not take for a change of
 * picture.
 */
#include "os/ui/CyclingBanner.h"

#include "os/foundation/Timer.h"
#include "os/ui/PageControl.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace os {

namespace {
constexpr double kDotsHeight = 24;
}  // namespace

CyclingBanner::CyclingBanner(const Rect& frame) : View(frame) {
    setMasksToBounds(true);
    m_scroll = new ScrollView(bounds());
    m_scroll->setPagingEnabled(true);
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setShowsVerticalScrollIndicator(false);
    m_scroll->setDelegate(this);
    m_scroll->addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureRecognizer::State::Ended && numberOfPictures() > 0 && m_onTap)
            m_onTap(m_current);
    }));
    addSubview(m_scroll);

    m_pageControl = new PageControl();
    m_pageControl->setHidesForSinglePage(true);
    // A tap on the dots is a tap on the picture.
    m_pageControl->setUserInteractionEnabled(false);
    addSubview(m_pageControl);
    rebuildPages();
}

CyclingBanner::~CyclingBanner() {
    stopTimer();
    // The scroll view still exists at this point, so it must let go of the delegate before the
    // banner is gone.
    m_scroll->setDelegate(nullptr);
}

void CyclingBanner::setImageURLs(const QList<QUrl>& urls) {
    m_urls = urls;
    // Only one of the two lists is kept filled, because numberOfPictures() and rebuildPages()
    // prefer the addresses whenever there are some.
    m_images.clear();
    m_current = 0;
    rebuildPages();
}

void CyclingBanner::setImages(const QList<Image>& images) {
    m_images = images;
    m_urls.clear();
    m_current = 0;
    rebuildPages();
}

void CyclingBanner::setPlaceholderImage(const Image& image) {
    m_placeholder = image;
    rebuildPages();
}

void CyclingBanner::setPictureContentMode(ContentMode mode) {
    m_contentMode = mode;
    for (ImageView* page : std::as_const(m_pages))
        page->setContentMode(mode);
}

void CyclingBanner::setTurnInterval(double seconds) {
    // The floor of 0.1 seconds keeps a zero or negative interval from reaching the timer.
    m_turnInterval = std::max(0.1, seconds);
    restartTimer();
}

void CyclingBanner::setTurnsAutomatically(bool turns) {
    m_turnsAutomatically = turns;
    restartTimer();
}

bool CyclingBanner::isCycling() const { return m_timer && m_timer->isArmed(); }

int CyclingBanner::pageCount() const {
    const int n = numberOfPictures();
    // Three pictures make five pages; one picture or none makes a single page, which in the empty
    // case carries the placeholder.
    return n > 1 ? n + 2 : std::max(n, 1);
}

int CyclingBanner::pageForIndex(int index) const { return numberOfPictures() > 1 ? index + 1 : 0; }

ImageView* CyclingBanner::imageViewForIndex(int index) const {
    if (index < 0 || index >= numberOfPictures())
        return nullptr;
    return m_pages.value(pageForIndex(index));
}

void CyclingBanner::rebuildPages() {
    for (ImageView* page : std::as_const(m_pages)) {
        page->removeFromSuperview();
        // Deletion waits for the event loop, so a page that is still in use further up the call
        // stack stays valid until then.
        page->deleteLater();
    }
    m_pages.clear();
    const int n = numberOfPictures();
    // With three pictures, pages 0 to 4 show pictures 2, 0, 1, 2, 0.
    for (int page = 0; page < pageCount(); ++page) {
        auto* view = new ImageView();
        view->setContentMode(m_contentMode);
        view->setMasksToBounds(true);
        view->setFadesInImages(true);
        if (n == 0) {
            view->setImage(m_placeholder);
        } else {
            // The copies at the ends show the last and the first picture.
            const int index = n > 1 ? (page - 1 + n) % n : 0;
            if (m_urls.isEmpty())
                view->setImage(m_images[index]);
            else
                view->setImageWithURL(m_urls[index], m_placeholder);
        }
        m_scroll->addSubview(view);
        m_pages << view;
    }
    m_scroll->setScrollEnabled(n > 1);
    m_pageControl->setNumberOfPages(n);
    m_pageControl->setCurrentPage(m_current);
    // No real width equals -1, so the layout pass below moves the offset to the current picture
    // even though the width is unchanged.
    m_laidOutWidth = -1;
    layoutSubviews();
    restartTimer();
}

void CyclingBanner::layoutSubviews() {
    const Rect b = bounds();
    m_scroll->setFrame({0, 0, b.width(), b.height()});
    for (int page = 0; page < m_pages.size(); ++page)
        m_pages[page]->setFrame({b.width() * page, 0, b.width(), b.height()});
    m_scroll->setContentSize({b.width() * m_pages.size(), b.height()});
    // Only a new width or new pictures move the offset: a layout pass must not cut a turn short.
    if (b.width() != m_laidOutWidth && !m_scroll->isDragging() && !m_scroll->isDecelerating()) {
        // Stored only when the offset is really moved: a width change during a drag stays pending
        // for a later layout pass.
        m_laidOutWidth = b.width();
        m_settling = true;
        m_scroll->setContentOffset({b.width() * pageForIndex(m_current), 0});
        m_settling = false;
    }
    m_pageControl->setFrame({0, b.height() - kDotsHeight, b.width(), kDotsHeight});
}

// --- turning -------------------------------------------------------------------

void CyclingBanner::stopTimer() {
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->cancel();
}

void CyclingBanner::restartTimer() {
    stopTimer();
    if (!m_turnsAutomatically || numberOfPictures() < 2)
        return;
    const Duration interval = seconds(m_turnInterval);
    // The timer goes with the banner (destructor), so it may hold `this`.
    m_timer = Timer::schedule(interval, interval, true, [this] { turn(); });
}

void CyclingBanner::turn() {
    if (numberOfPictures() < 2 || m_scroll->isTracking() || m_scroll->isDragging() || m_scroll->isDecelerating())
        return;
    // A turn still moving is finished first, so each turn goes one page.
    settle();
    const double width = m_scroll->bounds().width();
    // From the last picture this runs onto the copy of the first. With three pictures 320 wide,
    // index 2 is page 3, so the target is page 4 at 1280; settle() then jumps to page 1 at 320.
    m_scroll->setContentOffset({width * (pageForIndex(m_current) + 1), 0}, true);
}

void CyclingBanner::scrollToIndex(int index, bool animated) {
    if (numberOfPictures() == 0)
        return;
    // The clamp needs at least one picture, which the return above ensures.
    index = std::clamp(index, 0, numberOfPictures() - 1);
    m_scroll->setContentOffset({m_scroll->bounds().width() * pageForIndex(index), 0}, animated);
    // An animated move updates the index through scrollViewDidScroll() on its way. A second update
    // for the same page does no harm, as an unchanged index returns early.
    if (!animated)
        updateIndexFromOffset();
    restartTimer();
}

void CyclingBanner::settle() {
    const int n = numberOfPictures();
    const double width = m_scroll->bounds().width();
    if (n < 2 || width <= 0)
        return;
    // Rounds to the nearest page: an offset of 500 at width 320 is 1.56, so page 2.
    const int page = int(std::lround(m_scroll->contentOffset().x / width));
    int target = page;
    if (page <= 0)
        target = n;  // the copy of the last: the last itself
    else if (page >= n + 1)
        target = 1;  // the copy of the first: the first itself
    // Also true when the scroll stopped between two pages, which then snaps to the nearest one.
    if (target != page || m_scroll->contentOffset().x != width * page) {
        m_settling = true;
        m_scroll->setContentOffset({width * target, 0});
        m_settling = false;
    }
    updateIndexFromOffset();
}

void CyclingBanner::updateIndexFromOffset() {
    const int n = numberOfPictures();
    const double width = m_scroll->bounds().width();
    if (n < 2 || width <= 0)
        return;
    const int page = std::clamp(int(std::lround(m_scroll->contentOffset().x / width)), 0, n + 1);
    // Copies and originals give the same index: with three pictures, page 0 and page 3 both give
    // 2, and pages 4 and 1 both give 0. The jump between them therefore reports no change.
    const int index = (page - 1 + n) % n;
    if (index == m_current)
        return;
    // Stored before the handler runs, so a handler that asks for currentIndex() gets the new
    // value.
    m_current = index;
    m_pageControl->setCurrentPage(index);
    if (m_onIndexChange)
        m_onIndexChange(index);
}

void CyclingBanner::scrollViewDidScroll(ScrollView*) {
    if (!m_settling)
        updateIndexFromOffset();
}

void CyclingBanner::scrollViewWillBeginDragging(ScrollView*) { stopTimer(); }

void CyclingBanner::scrollViewDidEndDragging(ScrollView*, bool willDecelerate) {
    // While the scroll view still glides, settling is left to scrollViewDidEndDecelerating().
    if (willDecelerate)
        return;
    settle();
    restartTimer();
}

void CyclingBanner::scrollViewDidEndDecelerating(ScrollView*) {
    settle();
    restartTimer();
}

// The timer is not restarted here: it repeats by itself after a turn, and scrollToIndex() has
// already restarted it.
void CyclingBanner::scrollViewDidEndScrollingAnimation(ScrollView*) { settle(); }

}  // namespace os
