/*
 * Shows a list of strings in a bordered table and passes the index of a tapped row to a callback.
 * The view is its own table's data source and delegate, so the rows are read straight from the
 * stored array. Storing a new array does not refresh the table: call reloadData after it.
 */
#include "halvic/sdk/live/chat/VoteThemesListView.h"

#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/VisualFormat.h"

namespace {
const QString kThemeCell = QStringLiteral("themeCell");
}

VoteThemesListView::VoteThemesListView(const os::Rect& frame) : os::View(frame)
{
    setBackgroundColor(Qt::white);
    setBorderWidth(1);
    setBorderColor(QColor(187, 187, 187));
    setCornerRadius(4.5);
    tableView_ = new os::TableView(bounds());
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // Registered under the identifier that cellForRowAtIndexPath dequeues with; the two must stay
    // the same.
    tableView_->registerClass<os::TableViewCell>(kThemeCell);
    setExtraCellLineHidden(tableView_);
    addSubview(tableView_);
    os::activateVisualFormats({"H:|-3-[table]-3-|", "V:|-3-[table]-3-|"}, {{"table", tableView_}});
}

void VoteThemesListView::reloadData()
{
    tableView_->reloadData();
}

void VoteThemesListView::setExtraCellLineHidden(os::TableView* table)
{
    auto* footer = new os::View();
    footer->setBackgroundColor(Qt::transparent);
    table->setTableFooterView(footer);
}

int VoteThemesListView::numberOfRowsInSection(os::TableView*, int)
{
    return int(dataArray_.size());
}

os::TableViewCell* VoteThemesListView::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath)
{
    os::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(kThemeCell, indexPath);
    // value() gives an empty string for a row outside the array instead of failing.
    cell->textLabel()->setText(dataArray_.value(indexPath.row));
    cell->textLabel()->setFont(os::systemFont(12));
    return cell;
}

void VoteThemesListView::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath)
{
    // Without a callback a tap on a row has no effect here.
    if (selectRow_)
        selectRow_(indexPath.row);
}
