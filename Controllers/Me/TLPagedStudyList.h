#pragma once

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Me/TLMyStudyCell.h"
#include "Controllers/Me/TLStudyListController.h"

#include <QList>

#include <functional>
#include <memory>

// A first-generation study list of `Record`s (course plans, classrooms)
// in TLMyStudyCell rows, ten at a time: the footer asks for the next page,
// a pull starts over.
template <class Record>
class TLPagedStudyList : public TLStudyListController {
public:
    using Records = QList<std::shared_ptr<Record>>;
    static constexpr int kPageSize = 10;

    const Records& dataArray() const { return m_dataArray; }

    void viewDidLoad() override {
        m_tableView->registerClass<TLMyStudyCell>(TLMyStudyCell::kReuseIdentifier);
        setUpList([this] { startReloadData(); }, [this] { requestStudyData(); });
        requestStudyData();
    }

    // Empties the list and loads the first page.
    virtual void startReloadData() = 0;
    // Loads the next page.
    virtual void requestStudyData() = 0;

    // Appends a page and restores the list.
    void handleDataSource(const Records& records) {
        m_dataArray.append(records);
        m_footer->endLoading();
        m_header->endRefreshing();
        m_tableView->reloadData();
        m_tableView->setAllowsSelection(true);
        TLHUDView::dismissNativeLoading(view());
    }

    int numberOfRowsInSection(os::TableView*, int) override { return m_dataArray.size(); }

protected:
    // The loading state of a page; the footer shows again, as the page
    // before may have been the last.
    void beginPage() {
        beginLoading();
        m_footer->setHidden(false);
    }

    // The row of `indexPath`: `fill` puts its record into the cell, then the
    // last row loses its footer line (a fill shows it again) and the more
    // button runs `more`.
    os::TableViewCell* studyCell(os::TableView* tableView, const os::IndexPath& indexPath,
                                 const std::function<void(TLMyStudyCell*)>& fill, TLMyStudyCell::MoreAction more) {
        auto* cell = static_cast<TLMyStudyCell*>(
            tableView->dequeueReusableCellWithIdentifier(TLMyStudyCell::kReuseIdentifier, indexPath));
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
        fill(cell);
        if (indexPath.row == m_dataArray.size() - 1)
            cell->hideLastCellFooterLine();
        cell->setMoreAction(std::move(more));
        return cell;
    }

    Records m_dataArray;
};
