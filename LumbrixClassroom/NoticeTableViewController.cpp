/*
 * Shows a single table row built from three labels that belong to the controller rather than to
 * the cell. A "notice" notification fills the time and content labels; fitContent() then measures
 * the text, sets the row height and reloads the table. That reload makes cellForRowAtIndexPath()
 * put the labels into the cell and unhide them.
 */
#include "LumbrixClassroom/NoticeTableViewController.h"

#include "LumbrixClassroom/LumbrixColors.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace {
os::Label* noticeLabel(const os::Rect& frame, const QColor& colour) {
    auto* label = new os::Label(frame);
    label->setFont(os::systemFont(13));
    label->setTextColor(colour);
    return label;
}

// With 17 significant digits a time sent as a number, such as 1500000000, keeps all its digits
// instead of turning into 1.5e+09. Values that are neither number nor text give an empty string.
QString displayText(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}
}  // namespace

NoticeTableViewController::NoticeTableViewController() = default;

void NoticeTableViewController::viewDidLoad() {
    RootTableViewController::viewDidLoad();
    observe(QStringLiteral("notice"), &NoticeTableViewController::notice);
    makeLabels();
}

void NoticeTableViewController::makeLabels() {
    const double W = listWidth();
    // The list keeps its labels: they are lent to the one row's content view.
    timeLabel = noticeLabel(os::Rect(5, 5, W - 10, 30), LumbrixColors::lightGrey());
    gongGaoLabel = noticeLabel(os::Rect(5, 40, W - 10, 30), os::black());
    gongGaoLabel->setText(QStringLiteral("公告:"));
    content = noticeLabel(os::Rect(5, 75, W - 10, 30), os::black());
    // Until the row takes them, the labels belong to the table and stay hidden, so they do not
    // show outside a cell.
    for (os::Label* label : {timeLabel.data(), gongGaoLabel.data(), content.data()}) {
        label->setParent(this->tableView());
        label->setHidden(true);
    }
}

void NoticeTableViewController::notice(const os::Notification& notification) {
    const QJsonObject notice = rowOf(notification.userInfo.value(QStringLiteral("mess")));
    // Posted before the labels are checked, so listeners hear of the notice even when there is
    // nothing to draw it in.
    postNotification(QStringLiteral("noticeMessageCome"));
    if (!timeLabel || !content)
        return;
    timeLabel->setText(displayText(notice.value(QLatin1String("time"))));
    const QJsonValue text = notice.value(QLatin1String("content"));
    // An explicit null clears the text and leaves the row height alone. A missing "content" is
    // Undefined, not null, so it goes on as empty text and the row is fitted again.
    if (text.isNull()) {
        content->setText(QString());
        return;
    }
    // Zero lifts the line limit, so long text wraps.
    content->setNumberOfLines(0);
    content->setText(text.toString().replace(QLatin1Char('\n'), QLatin1Char(' ')));
    fitContent();
}

void NoticeTableViewController::fitContent() {
    if (!content)
        return;
    // An empty text takes no height.
    const os::Rect measured = content->text().isEmpty()
                                  ? os::Rect()
                                  : os::boundingRectOfText(content->text(), {listWidth() - 10, 9999}, os::systemFont(14));
    content->setFrame(os::Rect(5, 75, measured.width(), measured.height()));
    // The content starts at y = 75, so text 60 high makes the row 135 and empty text makes it 75.
    // The reload is what applies the new height.
    tableView()->setRowHeight(content->frame().maxY());
    tableView()->reloadData();
}

void NoticeTableViewController::recalculateCellHeight() {
    fitContent();
}

int NoticeTableViewController::numberOfRowsInSection(os::TableView*, int) {
    return 1;
}

os::TableViewCell* NoticeTableViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath&) {
    static const QString identifier = QStringLiteral("cell");
    os::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new os::TableViewCell(os::TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    for (os::Label* label : {timeLabel.data(), gongGaoLabel.data(), content.data()}) {
        // The labels are held by guarded pointers; one that has been destroyed is passed over.
        if (!label)
            continue;
        cell->contentView()->addSubview(label);
        label->setHidden(false);
    }
    return cell;
}
