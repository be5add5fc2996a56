/*
 * Keeps the live question list as records with parallel data by row: question heights, reply
 * heights, and a map from question id to row. Each notification handler changes the records and
 * then brings the rest into line: a new question appends, a reply replaces one row's entries, a
 * deletion rebuilds everything. A question the user may not see keeps its row at height 0, so row
 * numbers agree throughout. The table then asks for cells and heights, which are read from these
 * containers by row.
 */
#include "LumbrixClassroom/QuestionTableViewController.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "LumbrixClassroom/LumbrixDictionary.h"
#include "LumbrixClassroom/QuestionCell.h"
#include "LumbrixClassroom/QuestionRowDesign.h"
#include "os/foundation/NumberConversion.h"
#include "os/ui/TableView.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>

namespace {


const QString kAskMessageCome = QStringLiteral("askMessageCome");

// A value that is not a map becomes an empty object, so the handlers read its fields as missing
// ones.
QJsonObject objectOf(const QVariant& value) {
    const auto map = LumbrixDictionary::map(value);
    return map ? QJsonObject::fromVariantMap(*map) : QJsonObject();
}

QJsonObject messOf(const os::Notification& notification) {
    return objectOf(notification.userInfo.value(QStringLiteral("mess")));
}

}  // namespace

QuestionTableViewController::QuestionTableViewController() = default;

void QuestionTableViewController::viewDidLoad() {
    RootTableViewController::viewDidLoad();
    using Q = QuestionTableViewController;
    observe(QStringLiteral("questionList"), &Q::questionList);
    observe(QStringLiteral("ask"), &Q::ask);
    observe(QStringLiteral("reply"), &Q::reply);
    observe(QStringLiteral("deleteQuestion"), &Q::deleteQuestion);
}

QString QuestionTableViewController::idText(const QJsonValue& value) {
    // Ids come as numbers or as text and must give the same map key either way: 12.0 becomes "12",
    // like the text "12", while 12.5 keeps its fraction.
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number, 'g', 15);
    }
    return value.toString();
}

double QuestionTableViewController::questionHeight(const QJsonObject& record, double extra) {
    return measuredHeight(record.value(QLatin1String("content")).toString(), listWidth() - 20) + extra;
}

QList<double> QuestionTableViewController::replyHeights(const QJsonArray& replies) {
    QList<double> heights;
    // Each reply takes its text height plus 30, so one measured at 17 gets 47.
    for (const QJsonValue& reply : replies)
        heights << measuredHeight(reply.toObject().value(QLatin1String("content")).toString(), listWidth() - 20) + 30;
    return heights;
}

bool QuestionTableViewController::visibleWithoutReplies(const QJsonObject& record) const {
    return QuestionRowDesign::visibleWithoutReplies(idText(record.value(QLatin1String("xid"))),
                                                    record.value(QLatin1String("role")).toString(), xid);
}

bool QuestionTableViewController::appendHeights(const QJsonObject& record, double extra) {
    // The size before the append is the new row's index, and the reply heights are filed under it.
    // Records must therefore be measured once each, in row order.
    const qint64 row = heightArray().size();
    heightArray() << questionHeight(record, extra);
    // The presence of the key decides, not its contents: a record with an empty answer array keeps
    // its height.
    if (record.contains(QLatin1String("answer"))) {
        answerHeightDict().insert(row, replyHeights(record.value(QLatin1String("answer")).toArray()));
        return true;
    }
    if (visibleWithoutReplies(record))
        return true;
    // The entry is zeroed and not removed, since removing it would shift the height of every later
    // row.
    heightArray().last() = 0;
    return false;
}

void QuestionTableViewController::questionList(const os::Notification& notification) {
    rankArray().clear();
    dataDict().clear();
    dataSource()->clear();
    heightArray().clear();
    answerHeightDict().clear();
    // The user's id must be known before the rows are measured, because appendHeights compares it
    // with each unanswered question's author.
    me = objectOf(notification.userInfo.value(QStringLiteral("xid")));
    xid = idText(me.value(QLatin1String("xid")));

    const QJsonObject data = messOf(notification).value(QLatin1String("data")).toObject();
    QStringList keys = data.keys();
    // QJsonObject gives its keys in text order, where "10" comes before "9". Comparing integer
    // values puts 9 first, and keys of equal value stay in text order.
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return os::integerValueOfText(a) < os::integerValueOfText(b);
    });
    rankArray() = keys;
    // The loop below appends the records in this same order, so key i belongs to row i.
    for (qsizetype i = 0; i < keys.size(); ++i)
        dataDict().insert(keys.at(i), qint64(i));
    for (const QString& key : keys) {
        const QJsonObject record = data.value(key).toObject();
        dataSource()->append(record);
        if (appendHeights(record, 40))
            postNotification(kAskMessageCome);
    }
    if (dataSource()->isEmpty())
        tableView()->reloadData();
    else
        reloadAndScrollToLastRow();
}

void QuestionTableViewController::ask(const os::Notification& notification) {
    const QJsonObject record = messOf(notification);
    dataSource()->append(record);
    // The record is already appended, so its row is size - 1. A repeated qid overwrites the entry,
    // and later replies go to the newer row.
    dataDict().insert(idText(record.value(QLatin1String("qid"))), qint64(dataSource()->size() - 1));
    // A question that comes with its replies posts nothing; a visible one does.
    if (appendHeights(record, 30) && !record.contains(QLatin1String("answer")))
        postNotification(kAskMessageCome);
    showAppendedRow();
}

void QuestionTableViewController::reply(const os::Notification& notification) {
    const QJsonObject replyRecord = messOf(notification);
    const QString questionId = idText(replyRecord.value(QLatin1String("replyId")));
    const QVariant found = dataDict().value(questionId);
    // An unknown id gives an invalid variant, which would convert to 0 and attach the reply to the
    // first question; -1 keeps the two cases apart.
    const qint64 row = found.isValid() ? found.toLongLong() : -1;
    if (row < 0 || row >= dataSource()->size()) {
        // Nothing to attach it to (a reply before the first full list).
        qCInfo(lcClassroom) << "reply dropped: no question" << questionId;
        return;
    }
    postNotification(kAskMessageCome);
    // Record and reply array are both edited as copies, so the array goes back into the question
    // and the question into its row. A missing "answer" reads as an empty array, so the first
    // reply creates it.
    QJsonObject question = dataSource()->at(row);
    QJsonArray replies = question.value(QLatin1String("answer")).toArray();
    replies.append(replyRecord);
    question.insert(QStringLiteral("answer"), replies);
    (*dataSource())[row] = question;
    // Measured again even though the question's text is unchanged: a hidden question has 0 here
    // and gets its real height with its first reply.
    heightArray()[row] = questionHeight(question, 30);
    answerHeightDict().insert(row, replyHeights(replies));
    reloadAndScrollToLastRow();
}

// The id may name a question or a reply. Each row is tested as a question first, then its replies
// are searched, and the first match ends the search.
void QuestionTableViewController::deleteQuestion(const os::Notification& notification) {
    const QString deleted = LumbrixDictionary::text(notification.userInfo.value(QStringLiteral("qid")));
    const qint64 deletedValue = os::integerValueOfText(deleted);
    LumbrixRows& rows = *dataSource();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (idText(rows.at(i).value(QLatin1String("qid"))) == deleted) {
            rows.removeAt(i);
            break;
        }
        QJsonArray replies = rows.at(i).value(QLatin1String("answer")).toArray();
        const auto match = std::find_if(replies.begin(), replies.end(), [&](const QJsonValueRef reply) {
            return os::integerValueOfText(idText(reply.toObject().value(QLatin1String("qid")))) == deletedValue;
        });
        if (match != replies.end()) {
            replies.erase(match);
            rows[i].insert(QStringLiteral("answer"), replies);
            break;
        }
    }
    // Removing a question moves the later rows up by one, so heights and id map are rebuilt from
    // the rows. This also reloads the table, which is all an emptied list needs.
    recalculateCellHeight();
    if (!rows.isEmpty())
        reloadAndScrollToLastRow();
}

void QuestionTableViewController::reloadAndScrollToLastRow() {
    os::TableView* table = tableView();
    table->reloadData();
    const int rows = table->numberOfRowsInSection(0);
    if (rows > 0)
        table->scrollToRowAtIndexPath(os::IndexPath::forRow(rows - 1, 0), os::TableViewScrollPosition::Bottom, true);
}

void QuestionTableViewController::recalculateCellHeight() {
    heightArray().clear();
    answerHeightDict().clear();
    dataDict().clear();
    const LumbrixRows& rows = *dataSource();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        dataDict().insert(idText(rows.at(i).value(QLatin1String("qid"))), qint64(i));
        // The result is ignored on purpose: a rebuild announces no question as new.
        appendHeights(rows.at(i), 40);
    }
    tableView()->reloadData();
}

os::TableViewCell* QuestionTableViewController::cellForRowAtIndexPath(os::TableView* table,
                                                                      const os::IndexPath& indexPath) {
    auto* cell = qobject_cast<QuestionCell*>(table->dequeueReusableCellWithIdentifier(QuestionCell::reuseIdentifier()));
    if (!cell)
        cell = new QuestionCell;
    // The views of the row last shown would otherwise stay in a reused cell.
    for (os::View* child : cell->contentView()->subviews())
        delete child;
    const int row = indexPath.row;
    cell->setFrame(os::Rect(0, 0, table->frame().width(), heightForRowAtIndexPath(table, indexPath).value_or(0)));
    cell->number = row;
    // The cell receives pointers to this controller's own containers, not copies, so they must
    // outlive its use of them.
    cell->answerHeightDict = &answerHeightDict();
    cell->heightArray = &heightArray();
    cell->xid = xid;
    cell->setModel(QuestionModel::modelWithDictionary(dataSource()->value(row)));
    return cell;
}

std::optional<double> QuestionTableViewController::heightForRowAtIndexPath(os::TableView*,
                                                                           const os::IndexPath& indexPath) {
    const qint64 row = indexPath.row;
    // The row's height is the question's part plus all its replies: 57 with two replies of 47
    // gives 151. A hidden question has 0 and no replies, so it takes no space.
    double height = row < heightArray().size() ? heightArray().at(row) : 0;
    for (double reply : answerHeightDict().value(row))
        height += reply;
    return height;
}
