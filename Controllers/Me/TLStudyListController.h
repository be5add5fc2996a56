#pragma once

#include "os/ui/EmptyStateView.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QPointer>

#include <functional>
#include <utility>

// What the personal lists of the Me tab (courses, classrooms, favourites)
// are built on: a plain list filling the page with pull-to-refresh, an
// optional load-more footer and the "no record" background, the loading
// state, the scroll report to the Me tab, and load generations.
//
// Each load from the first entry (the first page, a pull) is a new
// generation of requests: a reply to an earlier one is dropped, so a page
// under way when the list was refreshed never lands in the new list.
class TLStudyListController : public os::ViewController,
                              public os::TableViewDataSource,
                              public os::TableViewDelegate {
    Q_OBJECT
public:
    using ScrollBlock = std::function<void(bool)>;

    ~TLStudyListController() override;

    const ScrollBlock& scrollToTopOffset() const { return m_scrollToTopOffset; }
    void setScrollToTopOffset(ScrollBlock block) { m_scrollToTopOffset = std::move(block); }
    os::TableView* tableView() const { return m_tableView; }
    os::RefreshHeader* header() const { return m_header; }
    // Null on a list that loads everything at once.
    os::LoadMoreFooter* footer() const { return m_footer; }
    os::EmptyStateView* emptyState() const { return m_empty; }

    void loadView() override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

protected:
    TLStudyListController() = default;

    // The list's set-up once the page has registered its cells: rows of
    // their own height, the empty background, the header running `refresh`
    // and, when given, the footer running `more`; then this page serves
    // the list.
    void setUpList(std::function<void()> refresh, std::function<void()> more);
    // Selection off and the indicator over the page while a load runs.
    void beginLoading();

    // Starts a new generation: replies of the loads so far are dropped.
    void startNewLoad() { ++m_loadGeneration; }
    // `handler` for a reply to a load started now: it is called with the
    // page and the reply while the page lives and no newer load started.
    template <class Page, class Handler>
    auto forCurrentLoad(Page* page, Handler handler) const {
        return [self = QPointer<Page>(page), load = m_loadGeneration,
                handler = std::move(handler)](auto&&... reply) mutable {
            if (self && self->isCurrentLoad(load))
                handler(self.data(), std::forward<decltype(reply)>(reply)...);
        };
    }

    QPointer<os::TableView> m_tableView;
    QPointer<os::RefreshHeader> m_header;
    QPointer<os::LoadMoreFooter> m_footer;
    QPointer<os::EmptyStateView> m_empty;

private:
    bool isCurrentLoad(quint64 load) const { return load == m_loadGeneration; }

    ScrollBlock m_scrollToTopOffset;
    quint64 m_loadGeneration = 0;
};
