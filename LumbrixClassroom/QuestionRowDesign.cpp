/*
 * Draws a question row, its header, message and replies, for both the live and the recorded list.
 * live() and recorded() each return a Variant holding the differences, and draw() reads them
 * instead of asking which list it serves. It places replies by heights the list measured
 * beforehand, so those heights and the row number have to belong to the same list state. Views are
 * only added to the content view, never removed.
 */
#include "LumbrixClassroom/QuestionRowDesign.h"

#include "LumbrixClassroom/BaseTableViewController.h"
#include "LumbrixClassroom/RootTableViewController.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"
#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"

namespace QuestionRowDesign {

namespace {

using LumbrixRowDesign::greyLabel;
using LumbrixRowDesign::roleBadge;
using LumbrixRowDesign::roleBadgeText;
using LumbrixRowDesign::width13;

os::Rect measured13(const QString& text, os::Size box) {
    return os::boundingRectOfText(text, box, os::systemFont(13));
}

os::View* questionHeader(const Variant& variant, qint64 n, const QString& role, const QString& nameAndTime,
                         double W) {
    const QString text = headerText(n, role, nameAndTime);
    const os::Point origin = variant.row.headerOrigin;
    // The header is as wide as the full text plus 30 points, which leaves room for the gaps around
    // the badge.
    auto* header = new os::View(os::Rect(origin.x, origin.y, measured13(text, {W, 9999}).width() + 30, 20));
    const QString word = roleBadgeText(role);
    // A role without a badge word needs no split: the whole text goes into one label.
    if (word.isEmpty()) {
        const os::Rect size = measured13(text, {W, 9999});
        header->addSubview(greyLabel(os::Rect(0, 0, size.width(), size.height()), text));
        return header;
    }
    // Cuts the text where the badge word begins, so question 3 leaves "3)" for the first label.
    const QString first = text.left(text.indexOf(word));
    const os::Rect firstSize = measured13(first, {W, 20});
    header->addSubview(greyLabel(os::Rect(0, 0, firstSize.width(), firstSize.height()), first));
    os::Label* badge = roleBadge(role, firstSize.width() + 5, W);
    header->addSubview(badge);
    // The 10 is a gap of 5 on each side of the badge. With a first label 20 wide and a badge 30
    // wide, the badge spans 25 to 55 and the name starts at 60.
    const double nameX = firstSize.width() + badge->frame().width() + 10;
    header->addSubview(greyLabel(os::Rect(nameX, 0, width13(nameAndTime, {W, 20}), 20), nameAndTime));
    return header;
}

os::View* replyHeader(const QString& role, const QString& nameAndTime, double y, double W) {
    const QString indent = QStringLiteral("   ");
    // The width is measured with the same two-character word for every role, plus 30 points to
    // spare; the name below is placed by the real badge's width.
    auto* header = new os::View(
        os::Rect(5, y, width13(indent + QStringLiteral("老师") + nameAndTime, {W, 9999}) + 30, 20));
    const double indentWidth = width13(indent, {W, 20});
    header->addSubview(new os::Label(os::Rect(0, 0, indentWidth, 20)));
    os::Label* badge = roleBadge(role, indentWidth + 5, W);
    header->addSubview(badge);
    const double nameX = indentWidth + badge->frame().width() + 10;
    header->addSubview(greyLabel(os::Rect(nameX, 0, width13(nameAndTime, {W, 20}), 20), nameAndTime));
    return header;
}

}  // namespace

// Only the trait and the name function are set; everything else keeps the Variant's defaults.
Variant live() {
    Variant v;
    v.row = LumbrixRowDesign::liveTrait();
    v.nameAndTime = &RootTableViewController::getUserNameAndTimeWith;
    return v;
}

Variant recorded() {
    Variant v;
    v.row = LumbrixRowDesign::recordedTrait();
    v.nameAndTime = &BaseTableViewController::getUserNameAndTimeWith;
    v.countsVisibleRows = false;
    // Row 1 of the recorded list finds its heights at index 0.
    v.heightRowOffset = -1;
    v.replyBoxHeight = 99999;
    v.replyContentOnlyWhenPresent = true;
    v.hidesUnanswered = false;
    return v;
}

// Unanswered questions hidden from the user have height 0 and must not use up a number. With
// heights 60, 0, 80, row 2 counts one hidden row before it and is numbered 2 + 1 - 1 = 2. Without
// heights nothing counts as hidden.
qint64 rowNumber(const Variant& variant, const Row& row) {
    if (!variant.countsVisibleRows)
        return row.number;
    qint64 hidden = 0;
    if (row.heightArray) {
        for (qint64 i = 0; i < row.number && i < row.heightArray->size(); ++i) {
            if (row.heightArray->at(i) == 0)
                ++hidden;
        }
    }
    return row.number + 1 - hidden;
}

QString headerText(qint64 n, const QString& role, const QString& nameAndTime) {
    // The last two values go in with one arg() call, so a "%1" inside a user's name is not taken
    // for a placeholder. questionHeader() relies on the badge word following the bracket.
    return QStringLiteral("%1)%2%3").arg(n).arg(roleBadgeText(role), nameAndTime);
}

bool visibleWithoutReplies(const QString& authorXid, const QString& role, const QString& userXid) {
    return authorXid == userXid || role == QLatin1String("spadmin") || role == QLatin1String("admin");
}

os::View* assembleMessage(const Variant& variant, const QString& text) {
    LumbrixMessageText::ViewOptions options;
    options.origin = variant.row.emojiOrigin;
    // Wraps at the screen's width, not at that of a cell.
    options.wrapWidth = os::Screen::main().bounds().width();
    options.alignment = variant.row.emojiAlignment;
    options.consoleLines = variant.row.emojiConsoleLines;
    return LumbrixMessageText::messageView(text, options);
}

void draw(const Variant& variant, const Row& row, const Question& question, os::View* content, double W) {
    if (variant.hidesUnanswered && !question.hasAnswer &&
        !visibleWithoutReplies(question.xid, question.role, row.xid))
        return;  // the row is 0 high in its list and stays empty
    const qint64 n = rowNumber(variant, row);
    content->addSubview(questionHeader(variant, n, question.role, variant.nameAndTime(question.keyValues), W));
    content->addSubview(LumbrixRowDesign::messageView(variant.row, question.content, row.expressionDict, W));
    if (!question.hasAnswer)
        return;

    const qint64 heightRow = row.number + variant.heightRowOffset;
    // A row with no measured height counts as 0, which starts its replies at the top.
    const double questionHeight =
        row.heightArray && heightRow >= 0 && heightRow < row.heightArray->size() ? row.heightArray->at(heightRow) : 0;
    const QList<double> replyHeights = row.answerHeightDict ? row.answerHeightDict->value(heightRow) : QList<double>();
    // Each reply starts where the measured heights before it end. A question 60 high with replies
    // of 50 and 40 puts their headers at 60 and 110.
    double y = questionHeight;
    for (qsizetype i = 0; i < question.answer.size(); ++i) {
        const QJsonObject reply = question.answer.at(i).toObject();
        os::View* header = replyHeader(reply.value(QLatin1String("role")).toString(), variant.nameAndTime(reply), y, W);
        content->addSubview(header);
        const QString text = reply.value(QLatin1String("content")).toString();
        // The recorded list adds no label for an empty reply, but its header stays and y still
        // moves on.
        if (!variant.replyContentOnlyWhenPresent || !text.isEmpty()) {
            // The box is 20 narrower than the row because the label starts at x = 20. The text is
            // measured at 14 points and drawn at 13.
            const os::Rect size = os::boundingRectOfText(text, {W - 20, variant.replyBoxHeight}, os::systemFont(14));
            auto* label = new os::Label(os::Rect(20, header->frame().maxY() + 5, size.width(), size.height()));
            label->setText(text);
            label->setFont(os::systemFont(13));
            label->setNumberOfLines(0);
            content->addSubview(label);
        }
        // Moves on by the list's figure rather than the label's own height, which keeps the
        // replies in step with the heights the list holds. A reply without a figure adds nothing.
        y += i < replyHeights.size() ? replyHeights.at(i) : 0;
    }
}

}  // namespace QuestionRowDesign
