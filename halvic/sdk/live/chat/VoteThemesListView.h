#pragma once

#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QStringList>

#include <functional>

// A small drop-down list of texts (one row each) that reports the chosen
// row: the chat bar's recipient list and the vote panel's list of votes.
class VoteThemesListView : public os::View, private os::TableViewDataSource, private os::TableViewDelegate {
public:
    explicit VoteThemesListView(const os::Rect& frame = {});

    os::TableView* tableView() const { return tableView_; }
    const QStringList& dataArray() const { return dataArray_; }
    void setDataArray(const QStringList& rows) { dataArray_ = rows; }
    void reloadData();
    void setSelectRow(std::function<void(int row)> selectRow) { selectRow_ = std::move(selectRow); }
    // An empty clear footer, so no separator lines show below the last row.
    static void setExtraCellLineHidden(os::TableView* table);

private:
    int numberOfRowsInSection(os::TableView*, int) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;

    os::TableView* tableView_ = nullptr;
    std::function<void(int)> selectRow_;
    QStringList dataArray_;
};
