#pragma once

#include "LumbrixClassroom/LumbrixRowDesign.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace os {
class View;
}

// The one drawing of a question row with its replies, shared by the live
// question cell and the recorded one; what differs is the variant below.
namespace QuestionRowDesign {

struct Variant {
    LumbrixRowDesign::Trait row;
    // The header's "name:(time)" from a question or reply record.
    std::function<QString(const QJsonObject&)> nameAndTime;
    // Live rows count from number + 1 less the hidden rows before; recorded
    // rows (a spacer in row 0) show `number` itself.
    bool countsVisibleRows = true;
    // Recorded rows read their heights at number - 1.
    qint64 heightRowOffset = 0;
    double replyBoxHeight = 9999;
    // Recorded replies without content get no content label.
    bool replyContentOnlyWhenPresent = false;
    // Live rows: an unanswered question of another ordinary member is drawn empty.
    bool hidesUnanswered = true;
};

Variant live();
Variant recorded();

// What the list hands the cell before the record.
struct Row {
    qint64 number = 0;
    const QList<double>* heightArray = nullptr;
    const QHash<qint64, QList<double>>* answerHeightDict = nullptr;
    QString xid;                             // the user's participant id (live)
    QHash<QString, QString> expressionDict;  // the code table (recorded)
};

// The question as the cell reads it.
struct Question {
    QJsonObject keyValues;  // the record's map form, for the header's name and time
    QString role;
    QString content;
    QString xid;
    bool hasAnswer = false;
    QJsonArray answer;
};

// "n)" and the header of the question: "%ld)%@", "%ld)老师%@", "%ld)助教%@".
qint64 rowNumber(const Variant& variant, const Row& row);
QString headerText(qint64 n, const QString& role, const QString& nameAndTime);

// A question without replies is seen only by its author, and everybody sees
// a teacher's or an assistant's.
bool visibleWithoutReplies(const QString& authorXid, const QString& role, const QString& userXid);

// The variant's emoji message view of a text (its origin, alignment and
// log lines, wrapping at the screen's width); the caller owns it.
os::View* assembleMessage(const Variant& variant, const QString& text);

// Adds the whole row to `content` (emptied by the list before).
void draw(const Variant& variant, const Row& row, const Question& question, os::View* content, double cellWidth);

}  // namespace QuestionRowDesign
