/*
 * Base for the list screens that show their rows in a table: it creates the table, serves as its
 * data source and delegate, and holds the rows, heights and lookup map that subclasses fill. The
 * first call of tableView() loads the view; viewDidLoad then resets the containers and starts
 * observing "clear", which empties them again. Row counts come from the row list alone, so a
 * change to it has to be followed by a reload or an insertion.
 */
#include "LumbrixClassroom/RootTableViewController.h"

#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"

#include <QDateTime>

RootTableViewController::RootTableViewController() : m_dataSource(std::make_shared<LumbrixRows>()) {}

RootTableViewController::~RootTableViewController() {
    // Drops the observers this object owns, so that no notification is delivered to it once it is
    // gone.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

os::TableView* RootTableViewController::tableView() {
    // The table exists only after loadView has run, so the view is loaded before the pointer is
    // returned.
    loadViewIfNeeded();
    return m_tableView;
}

void RootTableViewController::loadView() {
    auto* table = new os::TableView(os::Screen::main().bounds(), os::TableViewStyle::Plain);
    table->setDataSource(this);
    table->setDelegate(this);
    m_tableView = table;
    setView(table);
}

void RootTableViewController::viewDidLoad() {
    createArrayAndOther();
}

void RootTableViewController::createArrayAndOther() {
    tableView()->setBackgroundColor(os::white());
    // This makes a new list, whereas clearData empties the current one in place; a shared pointer
    // taken earlier would keep the old rows.
    m_dataSource = std::make_shared<LumbrixRows>();
    m_rankArray.clear();
    m_heightArray.clear();
    m_answerHeightDict.clear();
    m_dataDict.clear();
    observe(QStringLiteral("clear"), &RootTableViewController::clearData);
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
}

void RootTableViewController::clearData(const os::Notification&) {
    m_dataSource->clear();
    m_rankArray.clear();
    m_heightArray.clear();
    m_answerHeightDict.clear();
    m_dataDict.clear();
    tableView()->reloadData();
}

int RootTableViewController::numberOfRowsInSection(os::TableView*, int) {
    return int(m_dataSource->size());
}

os::TableViewCell* RootTableViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath&) {
    static const QString identifier = QStringLiteral("cell");
    os::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(identifier);
    return cell ? cell : new os::TableViewCell(os::TableViewCellStyle::Default, identifier);
}

QString RootTableViewController::getUserNameAndTimeWith(const QJsonObject& row) {
    // The time is in seconds since the epoch, as a number or as text, and is shown in local time.
    // A nickname "Ann" at five past nine gives "Ann:(09:05)".
    const QJsonValue time = row.value(QLatin1String("time"));
    const double seconds = time.isDouble() ? time.toDouble() : time.toString().toDouble();
    const QString clock =
        QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(QStringLiteral("HH:mm"));
    // Both values go in with one arg call, so a nickname containing "%2" is not filled in with the
    // clock.
    return QStringLiteral("%1:(%2)").arg(row.value(QLatin1String("nickname")).toString(), clock);
}

void RootTableViewController::getImageRange(const QString& text, QStringList& pieces) {
    LumbrixMessageText::appendPieces(text, pieces);
}

os::View* RootTableViewController::assembleMessageAtIndex(const QString& text) {
    LumbrixMessageText::ViewOptions options;
    options.origin = {20, 27};
    options.wrapWidth = listWidth();
    options.alignment = os::TextAlignment::Left;
    options.consoleLines = true;
    return LumbrixMessageText::messageView(text, options);
}

QJsonObject RootTableViewController::rowOf(const QVariant& value) {
    // JSON types are unpacked directly and anything else is read as a map; a value that is no map
    // gives an empty object.
    if (value.metaType() == QMetaType::fromType<QJsonObject>())
        return value.value<QJsonObject>();
    if (value.metaType() == QMetaType::fromType<QJsonValue>())
        return value.value<QJsonValue>().toObject();
    return QJsonObject::fromVariantMap(value.toMap());
}

void RootTableViewController::postNotification(const QString& name, const QVariantMap& userInfo) {
    os::NotificationCenter::defaultCenter().post(name, {}, userInfo);
}

double RootTableViewController::listWidth() {
    return tableView()->frame().width();
}

double RootTableViewController::measuredHeight(const QString& text, double width) {
    // The text wraps at the given width, and 9999 only bounds how tall it may grow.
    return os::boundingRectOfText(text, {width, 9999}, os::systemFont(14)).height();
}

void RootTableViewController::showAppendedRow() {
    os::TableView* table = tableView();
    // Only the new row is configured: the rows in view keep their cells.
    const int rows = int(m_dataSource->size());
    // Inserting is right only when the table knows exactly one row fewer than the list: with 5
    // rows against 4, row 4 is inserted. Any other difference means the table is out of step and
    // must reload.
    if (rows > 0 && table->numberOfRowsInSection(0) == rows - 1)
        table->insertRowsAtIndexPaths({os::IndexPath::forRow(rows - 1, 0)}, os::TableViewRowAnimation::None);
    else
        table->reloadData();
    if (rows > 0)
        table->scrollToRowAtIndexPath(os::IndexPath::forRow(rows - 1, 0), os::TableViewScrollPosition::Bottom, true);
}
