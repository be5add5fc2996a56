/*
 * Keeps a table of rows in step with pages of rows stored on disk. dataWithDuration replaces the
 * list with the page for a play position, getDataWithFilePath puts the page before it in front,
 * and removeExtraData takes the added rows away again, with sum counting them in between. Table
 * row 0 is a spacer, so data row i is table row i + 1 and m_selectedArray holds one flag more than
 * there are rows. Each change to the rows must change the flags by the same amount.
 */
#include "LumbrixClassroom/BaseTableViewController.h"

#include "LumbrixClassroom/LumbrixEmoji.h"
#include "LumbrixClassroom/LumbrixMessageText.h"
#include "LumbrixClassroom/LumbrixPageCache.h"
#include "os/foundation/Timer.h"
#include "os/ui/Application.h"
#include "os/ui/Color.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/Screen.h"

#include <QJsonArray>

#include <algorithm>

namespace {
// The delay before a prepended page's last row is scrolled to the middle.
constexpr double kScrollDelaySeconds = 0.01;

// A number loses its fraction, so 12.9 gives 12. Text must be a whole number; otherwise the result
// is 0.
qint64 wholeSeconds(const QJsonValue& value) {
    return value.isDouble() ? qint64(value.toDouble()) : value.toString().toLongLong();
}
}  // namespace

BaseTableViewController::BaseTableViewController() : m_dataSource(std::make_shared<LumbrixRows>()) {}

// The handlers added by observe hold a plain pointer to this object, so they have to go before it
// does.
BaseTableViewController::~BaseTableViewController() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

// Loads the view on demand, so callers may use the table before the screen has been shown.
os::TableView* BaseTableViewController::tableView() {
    loadViewIfNeeded();
    return m_tableView;
}

void BaseTableViewController::loadView() {
    auto* table = new os::TableView(os::Screen::main().bounds(), os::TableViewStyle::Plain);
    table->setDataSource(this);
    table->setDelegate(this);
    m_tableView = table;
    setView(table);
}

void BaseTableViewController::viewDidLoad() {
    sum = 0;
    cellNum = 0;
    tableView()->setBackgroundColor(os::white());
    // A new row list is made instead of emptying the old one, so whoever still holds the earlier
    // shared pointer keeps the earlier rows.
    m_dataSource = std::make_shared<LumbrixRows>();
    m_heightArray.clear();
    m_answerHeightDict.clear();
    m_dataDict.clear();
    // The single flag belongs to the spacer row, the only row of an empty list.
    m_selectedArray = {0};
    m_displayCellArray.clear();
    m_expressionDict = LumbrixEmoji::expressionDict();
    observe(os::Application::didEnterBackgroundNotification,
            &BaseTableViewController::onUIApplicationDidEnterBackgroundNotification);
    observe(QStringLiteral("deleteData"), &BaseTableViewController::removeAllDataOnNotice);
}

// Calls the virtual removeAllData, so a derived list's override decides what the notice empties.
void BaseTableViewController::removeAllDataOnNotice(const os::Notification&) {
    removeAllData();
}

void BaseTableViewController::removeAllData() {
    m_dataSource->clear();
    m_dataDict.clear();
    m_heightArray.clear();
    m_answerHeightDict.clear();
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    tableView()->reloadData();
}

void BaseTableViewController::recalculateCellHeight() {
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::SingleLine);
}

// The extra row is the spacer: five data rows make six table rows, and an empty list still has
// one.
int BaseTableViewController::numberOfRowsInSection(os::TableView*, int) {
    return int(m_dataSource->size()) + 1;
}

os::TableViewCell* BaseTableViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath&) {
    static const QString identifier = QStringLiteral("cell");
    os::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new os::TableViewCell(os::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    }
    return cell;
}

// Keeps the list of rows on screen, each entered once, which refreshUIWithIndex consults before it
// scrolls.
void BaseTableViewController::willDisplayCell(os::TableView*, os::TableViewCell*, const os::IndexPath& indexPath) {
    if (!m_displayCellArray.contains(indexPath))
        m_displayCellArray.append(indexPath);
}

void BaseTableViewController::didEndDisplayingCell(os::TableView*, os::TableViewCell*, const os::IndexPath& indexPath) {
    m_displayCellArray.removeAll(indexPath);
}

// The row number counts the spacer, so row 3 lights the third data row. The flags' size bounds the
// row, so the flags must match the rows before this is called.
void BaseTableViewController::refreshUIWithIndex(qint32 row) {
    if (m_dataSource->isEmpty() || row < 0 || row >= m_selectedArray.size())
        return;
    for (qsizetype i = 1; i < m_selectedArray.size(); ++i)
        m_selectedArray[i] = 0;
    m_selectedArray[row] = 1;
    tableView()->reloadData();
    const os::IndexPath path = os::IndexPath::forRow(row, 0);
    if (m_displayCellArray.contains(path))
        tableView()->scrollToRowAtIndexPath(path, os::TableViewScrollPosition::Middle, true);
}

QString BaseTableViewController::getUserNameAndTimeWith(const QJsonObject& row) {
    const QJsonValue time = row.contains(QLatin1String("starttime")) ? row.value(QLatin1String("starttime"))
                                                                       : row.value(QLatin1String("startTime"));
    const qint64 s = wholeSeconds(time);
    // Each part is padded to two digits: 3725 seconds for "Ann" give "Ann:(01:02:05)".
    return QStringLiteral("%1:(%2:%3:%4)")
        .arg(row.value(QLatin1String("nickname")).toString())
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void BaseTableViewController::getImageRange(const QString& text, QStringList& pieces) {
    LumbrixMessageText::appendPieces(text, pieces);
}

os::View* BaseTableViewController::assembleMessageAtIndex(const QString& text) {
    LumbrixMessageText::ViewOptions options;
    options.origin = {20, 22};
    options.wrapWidth = tableView()->frame().width();
    options.alignment = os::TextAlignment::Center;
    return LumbrixMessageText::messageView(text, options);
}

bool BaseTableViewController::saveData(const QByteArray& data, const QString& pageName, const QString& folder) {
    return LumbrixPageCache::save(data, pageName, folder);
}

std::optional<std::chrono::system_clock::time_point> BaseTableViewController::calculateTimeIntervalWithString(
    const QString& pageName, const QString& folder) {
    return LumbrixPageCache::modificationTime(pageName, folder);
}

std::optional<QByteArray> BaseTableViewController::getDataWithUrlStringAndParams(const QString& pageName,
                                                                                 std::chrono::seconds maxAge,
                                                                                 const QString& folder) {
    return LumbrixPageCache::freshData(pageName, maxAge, folder);
}

void BaseTableViewController::dataWithDuration(double seconds, const QString& folder) {
    const QList<qint64> pages = LumbrixPageCache::pageNumbers(folder);
    if (pages.isEmpty())
        return;
    // The last page not after the position; the first when it comes before all.
    auto after = std::upper_bound(pages.cbegin(), pages.cend(), seconds,
                                  [](double position, qint64 page) { return position < double(page); });
    // upper_bound needs the page numbers in ascending order and finds the first page after the
    // position, so the one before it is wanted. With pages 0, 300 and 600, position 450 finds 600
    // and chooses 300; position 300 also chooses 300.
    const qint64 chosen = after == pages.cbegin() ? pages.first() : *(after - 1);
    const QString name = QString::number(chosen);
    // Position updates within one page end here, which keeps the rows, the highlight and any older
    // pages already added in front.
    if (name == numberStr)
        return;
    numberStr = name;
    m_dataSource->clear();
    m_selectedArray.clear();
    if (const auto rows = LumbrixPageCache::freshRows(chosen, folder)) {
        for (const QJsonValue& row : *rows)
            m_dataSource->append(row.toObject());
    }
    // The list now holds only the chosen page, so no added rows are left for removeExtraData to
    // drop.
    sum = 0;
    m_selectedArray.fill(0, m_dataSource->size() + 1);
    recalculateCellHeight();
}

void BaseTableViewController::getDataWithFilePath(const QString& folder, const QString& timeKey) {
    const QList<qint64> pages = LumbrixPageCache::pageNumbers(folder);
    // Starting one past the end makes index - 1 the newest page when the first row names no known
    // page. With pages 0, 300 and 600, a first row from page 300 gives index 1, and page 0 is
    // loaded.
    qsizetype index = pages.size();
    if (!m_dataSource->isEmpty()) {
        const QJsonValue first = m_dataSource->first().value(timeKey);
        if (const auto name = LumbrixPageCache::pageNameOf(first)) {
            const qsizetype at = pages.indexOf(name->toLongLong());
            if (at >= 0)
                index = at;
        }
    }
    // Comes before the early returns so that the header stops refreshing even when there is
    // nothing to add.
    if (m_header)
        m_header->endRefreshing();
    // Index 0 means either that the first page is already shown or that the folder has no pages;
    // in both cases index - 1 would be out of range.
    if (index == 0)
        return;
    const auto rows = LumbrixPageCache::freshRows(pages.at(index - 1), folder);
    if (!rows)
        return;
    LumbrixRows older;
    for (const QJsonValue& row : *rows)
        older.append(row.toObject());
    // The count is taken before the swap, after which older holds the rows shown until now.
    const int n = int(older.size());
    // Swapping and then appending puts the older rows first while the shared list object stays the
    // same for those who hold it.
    m_dataSource->swap(older);
    m_dataSource->append(older);
    // The flags move down with their rows: after 20 older rows, a highlight on row 5 is on row 25.
    for (int i = 0; i < n; ++i)
        m_selectedArray.prepend(0);
    sum += n;
    recalculateCellHeight();
    // The list may be gone or hold fewer rows when the delayed call runs, so both are checked
    // then. Since the spacer is row 0, row n is the last of the n rows added.
    QPointer<BaseTableViewController> self(this);
    os::dispatchAfter(os::seconds(kScrollDelaySeconds), [self, n] {
        if (self && n < self->tableView()->numberOfRowsInSection(0))
            self->tableView()->scrollToRowAtIndexPath(os::IndexPath::forRow(n, 0), os::TableViewScrollPosition::Middle,
                                                      false);
    });
}

void BaseTableViewController::removeExtraData() {
    if (m_footer)
        m_footer->endLoading();
    if (sum == 0)
        return;
    // removeAllData empties the rows but leaves sum alone, so sum can be larger than the number of
    // rows present.
    const qsizetype dropped = std::min<qsizetype>(sum, m_dataSource->size());
    m_dataSource->remove(0, dropped);
    // As many flags as rows leave from the front: dropping 3 of 10 rows takes 11 flags to 8, still
    // one more than the rows.
    m_selectedArray.remove(0, std::min<qsizetype>(dropped, m_selectedArray.size()));
    recalculateCellHeight();
    sum = 0;
}

// Calling this again keeps an existing header and footer and gives the header an action with the
// new folder and time key.
void BaseTableViewController::attachPaging(const QString& folder, const QString& timeKey) {
    if (!m_header) {
        m_header = new os::RefreshHeader;
        m_header->attachTo(tableView());
    }
    m_header->setAction([this, folder, timeKey] { getDataWithFilePath(folder, timeKey); });
    if (!m_footer) {
        m_footer = new os::LoadMoreFooter({}, os::LoadMoreTrigger::Automatic);
        m_footer->attachTo(tableView());
    }
    m_footer->setAction([this] { removeExtraData(); });
}
