#pragma once

#include "Controllers/Me/TLFavoritedCourseCell.h"
#include "Controllers/Me/TLStudyListController.h"

#include <QList>

#include <functional>
#include <memory>

class TLCourseInfoData;
class V9TLCourseData;

// The "收藏" page of the Me tab, shared by both screen generations: the
// list with pull-to-refresh, the "暂无收藏" empty state, the more sheet
// ("取消收藏", "分享") with its confirmation, and the end of a load. What
// differs — where the records come from, how one is removed, shared and
// opened — is each generation's own (TLMyCollectionsViewController, V9TL…).
class TLCollectionsListController : public TLStudyListController {
    Q_OBJECT
public:
    void viewDidLoad() override;

    // Starts a load from the first entry.
    virtual void requestData() = 0;
    // Fetches the next page (or everything).
    virtual void requestNewData() = 0;
    // Asks "是否取消收藏？" and removes the record of `row` on "是".
    void showAlert(int row);

    int numberOfRowsInSection(os::TableView* tableView, int section) override;

protected:
    TLCollectionsListController() = default;

    virtual int recordCount() const = 0;
    virtual std::shared_ptr<const void> recordAt(int row) const = 0;
    virtual void registerCell(os::TableView* tableView) = 0;
    virtual bool pagesWithFooter() const = 0;
    // The removal of one record on the school; `row` is where it was shown.
    virtual void removeRecord(int row) = 0;
    virtual void shareRecord(int row) = 0;

    // The more sheet of a row: the record is looked for again when an
    // action is chosen, so a row that moved meanwhile is not mistaken.
    std::function<void()> moreActionForRow(int row);
    int rowOf(const std::shared_ptr<const void>& record) const;
    void endLoading();
};

// A favourites list of `Record`s in `Cell` rows.
template <class Record, class Cell>
class TLCollectionsListOf : public TLCollectionsListController {
public:
    const QList<std::shared_ptr<Record>>& dataSource() const { return m_dataSource; }
    virtual void shareButton(const std::shared_ptr<Record>& record) = 0;

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override {
        auto* cell = static_cast<Cell*>(tableView->dequeueReusableCellWithIdentifier(Cell::kReuseIdentifier, indexPath));
        cell->setFavoritedCourseData(m_dataSource.at(indexPath.row));
        cell->setMoreAction(moreActionForRow(indexPath.row));
        return cell;
    }

protected:
    int recordCount() const override { return m_dataSource.size(); }
    std::shared_ptr<const void> recordAt(int row) const override { return m_dataSource.value(row); }
    void registerCell(os::TableView* tableView) override { tableView->registerClass<Cell>(Cell::kReuseIdentifier); }
    void shareRecord(int row) override { shareButton(m_dataSource.value(row)); }

    QList<std::shared_ptr<Record>> m_dataSource;
};

// The first generation (servers above "8.0.13"): course sets from the REST
// API, ten at a time with a load-more footer.
class TLMyCollectionsViewController : public TLCollectionsListOf<TLCourseInfoData, TLFavoritedCourseCell> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    TLMyCollectionsViewController() = default;

    void requestData() override;
    void requestNewData() override;
    void shareButton(const std::shared_ptr<TLCourseInfoData>& record) override;

    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    bool pagesWithFooter() const override { return true; }
    void removeRecord(int row) override;
};

// The second generation: the live favourites, then the ordinary ones, from
// the older mobile API in one go (at most 1000 of each).
class V9TLMyCollectionsViewController : public TLCollectionsListOf<V9TLCourseData, V9TLFavoritedCourseCell> {
    Q_OBJECT
public:
    static constexpr int kAllLimit = 1000;
    using AllCoursesBlock = std::function<void(QList<std::shared_ptr<V9TLCourseData>> courses)>;

    V9TLMyCollectionsViewController() = default;

    quint64 totalDataCount() const { return m_totalDataCount; }

    void requestData() override;
    void requestNewData() override;
    // Live list first, then the ordinary list; a failed step adds nothing
    // and does not stop the other.
    void requestAllUserFavoritedCourseWithCompletion(AllCoursesBlock completion);
    void shareButton(const std::shared_ptr<V9TLCourseData>& record) override;

    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    bool pagesWithFooter() const override { return false; }
    void removeRecord(int row) override;

private:
    quint64 m_totalDataCount = 0;
};
