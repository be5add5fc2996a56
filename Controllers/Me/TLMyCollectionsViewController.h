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

class TLCourseInfoData;
class V9TLCourseData;

// The "收藏" page of the Me tab, shared by both screen generations: the
// list with pull-to-refresh, the "暂无收藏" empty state, the scroll report,
// the more sheet ("取消收藏", "分享") with its confirmation, and the
// loading state (selection off, indicator over the page). What differs —
// where the records come from, how one is removed, shared and opened — is
// each generation's own (TLMyCollectionsViewController, V9TL…).
class TLCollectionsListController : public os::ViewController,
                                    public os::TableViewDataSource,
                                    public os::TableViewDelegate {
    Q_OBJECT
public:
    using ScrollBlock = std::function<void(bool)>;

    ~TLCollectionsListController() override;

    const ScrollBlock& scrollToTopOffset() const { return m_scrollToTopOffset; }
    void setScrollToTopOffset(ScrollBlock block) { m_scrollToTopOffset = std::move(block); }
    os::TableView* tableView() const { return m_tableView; }
    os::RefreshHeader* header() const { return m_header; }
    // Null in the second generation, which loads everything at once.
    os::LoadMoreFooter* footer() const { return m_footer; }
    os::EmptyStateView* emptyState() const { return m_empty; }

    void loadView() override;
    void viewDidLoad() override;

    // Starts a load from the first entry.
    virtual void requestData() = 0;
    // Fetches the next page (or everything).
    virtual void requestNewData() = 0;
    // Asks "是否取消收藏？" and removes the record of `row` on "是".
    void showAlert(int row);

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

protected:
    TLCollectionsListController() = default;

    virtual int recordCount() const = 0;
    virtual std::shared_ptr<const void> recordAt(int row) const = 0;
    virtual QString cellIdentifier() const = 0;
    virtual void registerCell(os::TableView* tableView) = 0;
    virtual bool pagesWithFooter() const = 0;
    // The removal of one record on the school; `row` is where it was shown.
    virtual void removeRecord(int row) = 0;
    virtual void shareRecord(int row) = 0;

    // The more sheet of a row: the record is looked for again when an
    // action is chosen, so a row that moved meanwhile is not mistaken.
    std::function<void()> moreActionForRow(int row);
    int rowOf(const std::shared_ptr<const void>& record) const;
    void beginLoading();
    void endLoading();

    QPointer<os::TableView> m_tableView;
    QPointer<os::RefreshHeader> m_header;
    QPointer<os::LoadMoreFooter> m_footer;
    QPointer<os::EmptyStateView> m_empty;
    // Bumped by every load from the first entry; replies of an earlier one are dropped.
    quint64 m_loadGeneration = 0;

private:
    ScrollBlock m_scrollToTopOffset;
};

// The first generation (servers above "8.0.13"): course sets from the REST
// API, ten at a time with a load-more footer.
class TLMyCollectionsViewController : public TLCollectionsListController {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    TLMyCollectionsViewController() = default;

    const QList<std::shared_ptr<TLCourseInfoData>>& dataSource() const { return m_dataSource; }

    void requestData() override;
    void requestNewData() override;
    void shareButton(const std::shared_ptr<TLCourseInfoData>& record);

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    int recordCount() const override { return m_dataSource.size(); }
    std::shared_ptr<const void> recordAt(int row) const override { return m_dataSource.value(row); }
    QString cellIdentifier() const override;
    void registerCell(os::TableView* tableView) override;
    bool pagesWithFooter() const override { return true; }
    void removeRecord(int row) override;
    void shareRecord(int row) override { shareButton(m_dataSource.value(row)); }

private:
    QList<std::shared_ptr<TLCourseInfoData>> m_dataSource;
};

// The second generation: the live favourites, then the ordinary ones, from
// the older mobile API in one go (at most 1000 of each).
class V9TLMyCollectionsViewController : public TLCollectionsListController {
    Q_OBJECT
public:
    static constexpr int kAllLimit = 1000;
    using AllCoursesBlock = std::function<void(QList<std::shared_ptr<V9TLCourseData>> courses)>;

    V9TLMyCollectionsViewController() = default;

    const QList<std::shared_ptr<V9TLCourseData>>& dataSource() const { return m_dataSource; }
    quint64 totalDataCount() const { return m_totalDataCount; }

    void requestData() override;
    void requestNewData() override;
    // Live list first, then the ordinary list; a failed step adds nothing
    // and does not stop the other.
    void requestAllUserFavoritedCourseWithCompletion(AllCoursesBlock completion);
    void shareButton(const std::shared_ptr<V9TLCourseData>& record);

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    int recordCount() const override { return m_dataSource.size(); }
    std::shared_ptr<const void> recordAt(int row) const override { return m_dataSource.value(row); }
    QString cellIdentifier() const override;
    void registerCell(os::TableView* tableView) override;
    bool pagesWithFooter() const override { return false; }
    void removeRecord(int row) override;
    void shareRecord(int row) override { shareButton(m_dataSource.value(row)); }

private:
    QList<std::shared_ptr<V9TLCourseData>> m_dataSource;
    quint64 m_totalDataCount = 0;
};
