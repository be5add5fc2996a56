#pragma once

#include "os/ui/Geometry.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace os {
class ScrollView;
}
class TLTPSubjectView;

// The question views of a sideways paging scroll view, one per page. A long
// paper opens fast: a view is made only when its page comes within one of
// the page in view, and kept from then on. The count, the content size and
// the page numbers are those of all the pages, made or not.
class TLQuestionPages {
public:
    // Makes the view of a page in the given frame (the pages add it to the
    // scroll view).
    using Factory = std::function<TLTPSubjectView*(int index, const os::Rect& frame)>;

    // Drops the views made so far and starts over with `count` pages.
    void reset(os::ScrollView* scrollView, int count, Factory factory);
    // Forgets the scroll view and the views (they go with the scroll view).
    void clear();

    int count() const { return m_count; }
    // The page whose left edge is nearest the offset, within range.
    int pageInView() const;
    // Makes the view of `page` now and, on the next turn of the main loop,
    // those of its two neighbours (of the page in view by then).
    void showAround(int page);
    // The view of a page, made now when it was not; null outside the range.
    TLTPSubjectView* makeViewAt(int index);
    // The view of a page when made, else null.
    TLTPSubjectView* viewAt(int index) const;
    int madeCount() const;
    // Content size = width x count by the scroll view's height; made views
    // take their page's frame.
    void layout();

private:
    os::Rect frameOfPage(int index) const;

    QPointer<os::ScrollView> m_scrollView;
    int m_count = 0;
    Factory m_factory;
    std::vector<QPointer<TLTPSubjectView>> m_views;
    bool m_neighboursPending = false;
    // Lets a pending neighbour step know the pages are gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
