/*
 * Shows a recorded class's questions and follows the play position through them. The "playbackAsk"
 * handler sorts and measures the questions and keeps them as a page; refreshUIWithDuration then
 * asks for the data of a position and passes on how many rows it has reached. Table row 0 is a
 * spacer, so table row n shows record n - 1, while records, heights and answer heights are all
 * indexed from 0.
 */
#include "LumbrixClassroom/QuestionViewController.h"

#include "LumbrixClassroom/LumbrixPageCache.h"
#include "LumbrixClassroom/PlaybackQuestionModel.h"
#include "LumbrixClassroom/PlaybackTabs.h"
#include "LumbrixClassroom/QuestionTableViewCell.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {
// The time may be a number or text. Missing or unreadable text gives 0, which is not later than
// any position from 0 on.
float questionStartOf(const QJsonObject& question) {
    const QJsonValue value = question.value(QLatin1String("startTime"));
    return value.isDouble() ? float(value.toDouble()) : value.toString().toFloat();
}

QString questionText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toDouble(), 'f', -1) : value.toString();
}
}  // namespace

QuestionViewController::QuestionViewController() = default;
QuestionViewController::~QuestionViewController() = default;

double QuestionViewController::textWidth() { return tableView()->frame().width() - 20; }

void QuestionViewController::viewDidLoad() {
    BaseTableViewController::viewDidLoad();
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    // Pages of an earlier class never show in this one.
    QDir(LumbrixPageCache::questionFolder()).removeRecursively();
    attachPaging(LumbrixPageCache::questionFolder(), QStringLiteral("startTime"));
    observe(QStringLiteral("playbackAsk"), &QuestionViewController::ask);
}

void QuestionViewController::ask(const os::Notification& notification) {
    dataSource()->clear();
    dataDict().clear();
    heightArray().clear();
    answerHeightDict().clear();
    sum = 0;
    const QJsonObject set = PlaybackTabs::messOf(notification).toObject();
    QStringList keys = set.keys();
    for (const QString& key : keys)
        dataDict().insert(key, set.value(key).toVariant());
    // The keys arrive in text order, so "10" would precede "9" without this sort. A key that is
    // not a whole number counts as 0, and equal values keep their text order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    const double width = textWidth();
    for (const QString& key : keys) {
        const QJsonObject question = set.value(key).toObject();
        dataSource()->append(question);
        selectedArray().append(0);
        const qint64 index = dataSource()->size() - 1;
        // Where the qid equals the question's key, this replaces the record stored above with its
        // row index.
        dataDict().insert(questionText(question, "qid"), index);
        heightArray().append(PlaybackTabs::measuredHeight(questionText(question, "content"), width) + 30);
        if (question.contains(QLatin1String("answer"))) {
            QList<double> answers;
            for (const QJsonValue& value : question.value(QLatin1String("answer")).toArray()) {
                const QJsonObject answer = value.toObject();
                // When an answer carries both fields, "message" is the one measured.
                if (answer.contains(QLatin1String("message")))
                    answers.append(PlaybackTabs::measuredHeight(questionText(answer, "message"), width) + 30);
                else if (answer.contains(QLatin1String("content")))
                    answers.append(PlaybackTabs::measuredHeight(questionText(answer, "content"), width) + 30);
            }
            answerHeightDict().insert(index, answers);
        }
    }
    // Runs only after the loop, since the page is made from the sorted rows and named by the first
    // one's start time.
    PlaybackTabs::keepRowsAsPage(*this, QStringLiteral("startTime"), LumbrixPageCache::questionFolder());
    tableView()->reloadData();
}

void QuestionViewController::recalculateCellHeight() {
    BaseTableViewController::recalculateCellHeight();
    // Heights are appended below, so both containers must start empty for index i to match record
    // i again.
    heightArray().clear();
    answerHeightDict().clear();
    const double width = textWidth();
    for (qsizetype i = 0; i < dataSource()->size(); ++i) {
        const QJsonObject& question = dataSource()->at(i);
        heightArray().append(PlaybackTabs::measuredHeight(questionText(question, "content"), width) + 30);
        if (question.contains(QLatin1String("answer"))) {
            QList<double> answers;
            for (const QJsonValue& value : question.value(QLatin1String("answer")).toArray())
                answers.append(PlaybackTabs::measuredHeight(questionText(value.toObject(), "content"), width) + 30);
            answerHeightDict().insert(i, answers);
        }
    }
    tableView()->reloadData();
}

std::optional<double> QuestionViewController::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    if (indexPath.row == 0)
        return 10.0;
    const qsizetype i = indexPath.row - 1;
    // A row beyond the measured ones gets no height, which also keeps the read of heightArray
    // below within its bounds.
    if (i >= heightArray().size())
        return 0.0;
    double height = 0;
    for (double answer : answerHeightDict().value(i))
        height += float(answer);
    height += heightArray().at(i);
    // Table rows run one ahead of the array, so the last question's row equals the array's size.
    // With heights 47 and 64 and no answers, row 1 takes 47 and row 2 takes 64 + 20 = 84.
    if (indexPath.row == heightArray().size())
        height += 20;
    return height;
}

os::TableViewCell* QuestionViewController::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) {
    if (indexPath.row == 0)
        return BaseTableViewController::cellForRowAtIndexPath(table, indexPath);
    auto* cell = qobject_cast<QuestionTableViewCell*>(
        table->dequeueReusableCellWithIdentifier(QuestionTableViewCell::reuseIdentifier()));
    if (!cell)
        cell = new QuestionTableViewCell;
    // The list is held in a copy because deleting the views changes the cell's own.
    const QList<os::View*> old = cell->contentView()->subviews();
    for (os::View* view : old)
        delete view;
    // The width must be set before setModel, which draws the row at the cell's current width.
    os::Rect frame = cell->frame();
    frame.size.width = table->frame().width();
    cell->setFrame(frame);
    // This is the table's row, spacer included, so the first question gets 1 and its record is at
    // number - 1.
    cell->number = indexPath.row;
    cell->expressionDict = expressionDict();
    cell->answerHeightDict = &answerHeightDict();
    cell->heightArray = &heightArray();
    cell->selectedArray = selectedArray();
    cell->setModel(PlaybackQuestionModel::modelWithDictionary(dataSource()->value(indexPath.row - 1)));
    return cell;
}

void QuestionViewController::refreshUIWithDuration(double seconds) {
    // The position's data is asked for first and the rows are read afterwards, so the count below
    // applies to the rows this call leaves.
    dataWithDuration(seconds, LumbrixPageCache::questionFolder());
    const LumbrixRows& rows = *dataSource();
    // A question starting exactly at the position counts as reached: with starts 5, 12 and 30, the
    // test holds for the first two at position 12.
    const qsizetype reached =
        PlaybackTabs::reachedCount(rows.size(), [&](qsizetype i) { return !(questionStartOf(rows.at(i)) > seconds); });
    PlaybackTabs::followPosition(*this, reached);
}
