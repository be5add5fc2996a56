/*
 * Keeps the pages of a horizontal scroll view and makes their views on demand through a factory.
 * After a reset, showing a page makes its view at once and queues its neighbours on the main loop.
 * Frames, content size and the current page all follow from the scroll view's bounds, so layout
 * must run again when those change.
 */
#include "Controllers/Exam/TLQuestionPages.h"

#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

void TLQuestionPages::reset(os::ScrollView* scrollView, int count, Factory factory) {
    for (const QPointer<TLTPSubjectView>& view : m_views) {
        if (view)
            view->removeFromSuperview();
    }
    m_scrollView = scrollView;
    m_count = std::max(0, count);
    m_factory = std::move(factory);
    // One empty slot per page is set up front, so an index below the count is valid in the list
    // before its view exists.
    m_views.assign(size_t(m_count), nullptr);
    layout();
}

void TLQuestionPages::clear() {
    m_scrollView = nullptr;
    m_factory = nullptr;
    m_views.clear();
    m_count = 0;
}

os::Rect TLQuestionPages::frameOfPage(int index) const {
    const os::Rect bounds = m_scrollView ? m_scrollView->bounds() : os::Rect();
    return {bounds.width() * index, 0, bounds.width(), bounds.height()};
}

int TLQuestionPages::pageInView() const {
    if (!m_scrollView || m_count == 0 || m_scrollView->bounds().width() <= 0)
        return 0;
    // Rounds to the nearest page: at width 320, an offset of 500 gives 1.56 and so page 2. The
    // clamp covers overscroll, where an offset of -200 would give -1.
    const int page = int(std::lround(m_scrollView->contentOffset().x / m_scrollView->bounds().width()));
    return std::clamp(page, 0, m_count - 1);
}

void TLQuestionPages::showAround(int page) {
    makeViewAt(page);
    // The neighbours come right after, so the page in view shows first.
    if (m_neighboursPending)
        return;
    m_neighboursPending = true;
    // The raw pointer is used only after the weak one shows that this object still exists. One
    // pending step serves several quick calls, as it reads the page when it runs.
    os::dispatchMain([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        m_neighboursPending = false;
        const int current = pageInView();
        makeViewAt(current - 1);
        makeViewAt(current + 1);
    });
}

TLTPSubjectView* TLQuestionPages::makeViewAt(int index) {
    // Neighbours of the first and last page, -1 and the count, are turned away here.
    if (index < 0 || index >= m_count || !m_scrollView || !m_factory)
        return nullptr;
    if (TLTPSubjectView* made = m_views[size_t(index)])
        return made;
    TLTPSubjectView* view = m_factory(index, frameOfPage(index));
    if (!view)
        return nullptr;
    view->setAutoresizingMask(os::AutoresizingFlexibleHeight);
    m_scrollView->addSubview(view);
    m_views[size_t(index)] = view;
    return view;
}

TLTPSubjectView* TLQuestionPages::viewAt(int index) const {
    return index >= 0 && size_t(index) < m_views.size() ? m_views[size_t(index)].data() : nullptr;
}

int TLQuestionPages::madeCount() const {
    return int(std::count_if(m_views.begin(), m_views.end(), [](const auto& view) { return !view.isNull(); }));
}

void TLQuestionPages::layout() {
    if (!m_scrollView)
        return;
    const os::Rect bounds = m_scrollView->bounds();
    m_scrollView->setContentSize({bounds.width() * m_count, bounds.height()});
    for (int index = 0; index < int(m_views.size()); ++index) {
        if (TLTPSubjectView* view = m_views[size_t(index)])
            view->setFrame(frameOfPage(index));
    }
}
