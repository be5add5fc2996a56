/*
 * Serves a fixed two-row table whose rows are told apart by index alone. The first is a reusable
 * cell that pushes another page, the second a detail cell with the version text from the user
 * defaults. loadView creates the table; viewDidLoad then fills the titles and registers the cell
 * before connecting the data source.
 */
#include "Controllers/Me/TLSAboutsViewController.h"

#include "Controllers/Common/TLGroupedTableViewCell.h"
#include "Controllers/Me/TLAboutViewController.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

namespace {

// The app version the configuration store records at start-up.
const QString kAppVersionKey = QStringLiteral("appVersion");

}  // namespace

TLSAboutsViewController::TLSAboutsViewController() = default;

// Disconnects the table, which could otherwise call back into a destroyed page if it outlives it.
// The pointer is null when the view was never loaded.
TLSAboutsViewController::~TLSAboutsViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLSAboutsViewController::loadView() {
    auto* table = new os::TableView(os::Screen::main().bounds(), os::TableViewStyle::Plain);
    table->setBackgroundColor(os::rgb(246, 246, 246));
    table->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    table->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView = table;
    setView(table);
}

void TLSAboutsViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QStringLiteral("关于"));
    m_aboutsArray = {QStringLiteral("关于网校"), QStringLiteral("当前版本")};

    // An empty view 15 high serves as the gap above the first row.
    m_tableView->setTableHeaderView(new os::View(os::Rect(0, 0, m_tableView->bounds().width(), 15)));
    m_tableView->setTableFooterView(new os::View(os::Rect()));
    // Only the first row's identifier is registered, as the version row is never dequeued.
    m_tableView->registerClass(
        [](const QString& identifier) -> os::TableViewCell* { return TLGroupedTableViewCell::fromInterfaceFile(identifier); },
        kAboutsCellIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->reloadData();
}

// The section is ignored; before viewDidLoad the list is empty and the count is 0.
int TLSAboutsViewController::numberOfRowsInSection(os::TableView*, int) { return int(m_aboutsArray.size()); }

os::TableViewCell* TLSAboutsViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                  const os::IndexPath& indexPath) {
    if (indexPath.row == 0) {
        os::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kAboutsCellIdentifier, indexPath);
        cell->textLabel()->setText(m_aboutsArray.value(0));
        cell->setAccessoryType(os::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::Default);
        return cell;
    }
    // Built directly because the version needs the Value1 style with its detail label, which the
    // registered factory isn't asked for. The text is read each time the cell is built.
    auto* cell = new TLGroupedTableViewCell(os::TableViewCellStyle::Value1, kAboutsDetailCellIdentifier);
    cell->textLabel()->setText(m_aboutsArray.value(1));
    cell->detailTextLabel()->setText(os::UserDefaults::standard().string(kAppVersionKey));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    // The version row ends the list, so it is marked as the last cell.
    cell->setIsLastCell(true);
    return cell;
}

void TLSAboutsViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // The version row has no action, in keeping with its selection style of None.
    if (indexPath.row != 0)
        return;
    // Outside a navigation controller a tap does nothing; the new page is created only when there
    // is one to push it.
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TLAboutViewController, true);
}
