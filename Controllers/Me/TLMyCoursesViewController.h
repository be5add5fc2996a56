#pragma once

#include "os/ui/EmptyStateView.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class TLCProjectData;

// The first generation's "课程" page of the Me tab: the course plans the
// user joined, ten at a time, pull-to-refresh, more pages at the footer; a
// row opens the plan's course page, its more button quits (deleting the
// course's offline lessons) or shares it.
//
// Each load (the first page, a pull) is a new generation of requests: a
// reply to an earlier one is dropped, so a page under way when the list was
// refreshed never lands in the new list.
class TLMyCoursesViewController : public os::ViewController,
                                  public os::TableViewDataSource,
                                  public os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    using ScrollBlock = std::function<void(bool)>;

    TLMyCoursesViewController() = default;
    ~TLMyCoursesViewController() override;

    const QList<std::shared_ptr<TLCProjectData>>& dataArray() const { return m_dataArray; }
    const ScrollBlock& scrollToTopOffset() const { return m_scrollToTopOffset; }
    void setScrollToTopOffset(ScrollBlock block) { m_scrollToTopOffset = std::move(block); }
    os::TableView* tableView() const { return m_tableView; }
    os::RefreshHeader* header() const { return m_header; }
    os::LoadMoreFooter* footer() const { return m_footer; }
    os::EmptyStateView* emptyState() const { return m_empty; }

    void loadView() override;
    void viewDidLoad() override;

    // Empties the list (shown at once) and loads the first page.
    void startReloadData();
    // Loads the next page.
    void requestStudyData();
    // Appends a page and restores the list.
    void handleDataSource(const QList<std::shared_ptr<TLCProjectData>>& projects);
    void unlearnCourseOrClass(std::shared_ptr<TLCProjectData> project);
    void shareCourseOrClass(const std::shared_ptr<TLCProjectData>& project);

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

private:
    QList<std::shared_ptr<TLCProjectData>> m_dataArray;
    ScrollBlock m_scrollToTopOffset;
    quint64 m_loadGeneration = 0;
    QPointer<os::TableView> m_tableView;
    QPointer<os::RefreshHeader> m_header;
    QPointer<os::LoadMoreFooter> m_footer;
    QPointer<os::EmptyStateView> m_empty;
};
