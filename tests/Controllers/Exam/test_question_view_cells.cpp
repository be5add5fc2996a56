// The answer cell of the question view's result rows: the right answer, the
// user's answer in the cell's words, and the verdict image or the teacher's
// comment; values without a letter or word show themselves, typed text
// shows as typed.
#include "Controllers/Exam/TLTPAnswersCell.h"
#include "Controllers/Exam/TLTPChoiceCell.h"
#include "tests/Controllers/Exam/exam_screen_support.h"

namespace {

using namespace examtest;

// Adds nothing to the shared exam fixture; it gives these tests a suite name of their own.
class AnswerCellTest : public ExamScreenTest {};

// Each row builds a question, gives it a result and checks the cell twice: in its html and in the
// text laid out from it. Choice answers are stored as positions counted from zero, so "1" must
// show as B and "2" as C, while "0" in the unanswered row shows as A. For a determine question the
// same "1" stands for the word 正确.
TEST_F(AnswerCellTest, ShowsTheRightAndTheGivenAnswerWithTheVerdict) {
    const struct {
        const char* name;
        QString kind;
        QStringList right, given;
        QString status, teacherSay;
        QStringList htmlParts;  // in this order
        QString shownText;      // part of the laid-out text
        QString image;          // empty: no verdict image
    } rows[] = {
        {"single choice, wrong", QStringLiteral("single_choice"), {QStringLiteral("1")}, {QStringLiteral("2")},
         QStringLiteral("wrong"), {}, {QStringLiteral("正确答案："), QStringLiteral("B "), QStringLiteral("<hr/>"),
                                       QStringLiteral("你的回答："), QStringLiteral("C ")},
         QStringLiteral("你的回答：C"), QStringLiteral("Wrong")},
        {"determine, right", QStringLiteral("determine"), {QStringLiteral("1")}, {QStringLiteral("1")},
         QStringLiteral("right"), {}, {QStringLiteral("正确 "), QStringLiteral("你的回答："), QStringLiteral("正确 ")},
         QStringLiteral("正确"), QStringLiteral("Right")},
        {"fill, partly right", QStringLiteral("fill"), {QStringLiteral("上海"), QStringLiteral("北京")},
         {QStringLiteral("北京")}, QStringLiteral("partRight"), {},
         {QStringLiteral("上海<br/>北京<br/>"), QStringLiteral("你的回答："), QStringLiteral("北京<br/>")},
         QStringLiteral("北京"), QStringLiteral("Partial")},
        {"not answered", QStringLiteral("choice"), {QStringLiteral("0")}, {}, QStringLiteral("noAnswer"), {},
         {QStringLiteral("A "), QStringLiteral("你的回答：未作答")}, QStringLiteral("未作答"), QStringLiteral("Wrong")},
        {"essay without a comment", QStringLiteral("essay"), {QStringLiteral("范文")}, {QStringLiteral("我的")},
         QStringLiteral("reviewing"), {}, {QStringLiteral("范文 "), QStringLiteral("我的 "), QStringLiteral("老师评价："),
                                           QStringLiteral("没有评价")},
         QStringLiteral("没有评价"), {}},
        {"essay with a comment", QStringLiteral("essay"), {QStringLiteral("范文")}, {QStringLiteral("我的")},
         QStringLiteral("right"), QStringLiteral("写得好"), {QStringLiteral("老师评价："), QStringLiteral("写得好")},
         QStringLiteral("写得好"), {}},
        {"a position without a letter", QStringLiteral("single_choice"), {QStringLiteral("12")},
         {QStringLiteral("12")}, QStringLiteral("right"), {}, {QStringLiteral("12 "), QStringLiteral("12 ")},
         QStringLiteral("12"), QStringLiteral("Right")},
        {"a determine value without a word", QStringLiteral("determine"), {QStringLiteral("1")},
         {QStringLiteral("5")}, QStringLiteral("wrong"), {}, {QStringLiteral("正确 "), QStringLiteral("5 ")},
         QStringLiteral("5"), QStringLiteral("Wrong")},
        {"typed text as typed", QStringLiteral("fill"), {QStringLiteral("x<y")}, {QStringLiteral("x<y")},
         QStringLiteral("right"), {}, {QStringLiteral("x&lt;y<br/>")}, QStringLiteral("x<y"), QStringLiteral("Right")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The choices are left empty for all rows, so a letter can come from the stored position
        // alone and not from a choice's text.
        auto question = questionOf(row.kind, QStringLiteral("3"), QStringLiteral("题"), {}, row.right);
        giveResult(*question, row.given, row.status, row.teacherSay);
        // Filled before the table sizes it, then laid out at the row's size.
        TLTPAnswersCell cell;
        cell.questionData(question);
        // The height is asked for before any layout has run, so it has to follow from the question
        // and the width alone.
        cell.setFrame(os::Rect(0, 0, 375, cell.heightForWidth(375)));
        cell.layoutIfNeeded();
        // The cell keeps its two sources apart: a question of this type is held by heQuestionData
        // and leaves questionData null. The testpaper test below fills the other one.
        EXPECT_EQ(cell.heQuestionData(), question);
        EXPECT_EQ(cell.questionData(), nullptr);
        qsizetype from = 0;
        for (const QString& part : row.htmlParts) {
            // The search starts where the last part ended, so the order is checked along with the
            // presence, and the row that lists "12 " twice needs two of them. A part that isn't
            // found leaves the start where it was, so the remaining parts are still looked for.
            const qsizetype at = cell.html().indexOf(part, from);
            EXPECT_GE(at, 0) << str(part) << " in " << str(cell.html());
            from = at < 0 ? from : at + part.size();
        }
        // This reads the finished text rather than the html. In the last row the html holds the
        // escaped x&lt;y, while the reader must see x<y.
        EXPECT_TRUE(cell.richTextView()->attributedString().string().contains(row.shownText))
            << str(cell.richTextView()->attributedString().string());
        // The essay rows have no picture, even the one whose status is "right", and their text
        // then begins 15 from the left instead of at kTextLeft.
        if (row.image.isEmpty()) {
            EXPECT_EQ(cell.verdictImageView(), nullptr);
            EXPECT_EQ(cell.richTextView()->edgeInsets(), (os::EdgeInsets{20, 15, 10, 15}));
        } else {
            ASSERT_NE(cell.verdictImageView(), nullptr);
            EXPECT_EQ(cell.verdictImageView()->image().name(), row.image);
            // The picture on the left, centred in the cell's height; the
            // answers from its right across the rest of the row.
            const double height = cell.contentView()->bounds().height();
            const double side = TLTPAnswersCell::kVerdictSide;
            // Because the picture is centred, 20 more than its side leaves at least 10 above and
            // 10 below, however short the answers are.
            EXPECT_GE(height, side + 20);
            EXPECT_EQ(cell.verdictImageView()->frame(),
                      os::Rect(TLTPAnswersCell::kVerdictLeft, (height - side) / 2, side, side));
            EXPECT_EQ(cell.richTextView()->edgeInsets(), (os::EdgeInsets{20, TLTPAnswersCell::kTextLeft, 10, 15}));
            EXPECT_LE(cell.verdictImageView()->frame().maxX(), TLTPAnswersCell::kTextLeft);
        }
        EXPECT_EQ(cell.richTextView()->frame(), cell.contentView()->bounds());
        EXPECT_GE(cell.bounds().height(), cell.richTextView()->contentHeightForWidth(375));
    }
}

// For a testpaper question the answers, the status and the teacher's comment all come from the
// result attached to the question, not from a separate call as in the test above.
TEST_F(AnswerCellTest, ATestpaperQuestionReadsItsTestResult) {
    auto item = subjectOf(QStringLiteral("essay"), QStringLiteral("16"), QStringLiteral("谈"), {},
                          {QStringLiteral("范文")});
    item->question->testResult = std::make_shared<TLTestResultData>();
    item->question->testResult->answer = {QStringLiteral("计划")};
    item->question->testResult->teacherSay = QStringLiteral("再具体些");
    item->question->testResult->status = QStringLiteral("partRight");
    TLTPAnswersCell cell;
    // The frame is set before the data here, the reverse of the order above, and no layout
    // follows: status, answers and html must be ready as soon as the question is given.
    cell.setFrame(os::Rect(0, 0, 375, 44));
    cell.questionData(item->question);
    EXPECT_EQ(cell.questionData(), item->question);
    EXPECT_EQ(cell.status(), QStringLiteral("partRight"));
    EXPECT_EQ(cell.answers(), QStringList{QStringLiteral("计划")});
    EXPECT_TRUE(cell.html().contains(QStringLiteral("再具体些")));
}

TEST_F(AnswerCellTest, AChoiceCellShowsItsLetterAndReportsItsHeightAfterDrawing) {
    TLTPChoiceCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 44));
    // The height may be reported more than once, so the reports are collected and the last one is
    // compared.
    std::vector<int> heights;
    cell.text(QStringLiteral("<p>选项</p>"), 3, false, [&](int height) { heights.push_back(height); });
    EXPECT_EQ(cell.indexImage().image.name(), QStringLiteral("3_normal"));
    EXPECT_EQ(cell.indexImage().highlightedImage.name(), QStringLiteral("3_select"));
    cell.layoutIfNeeded();
    ASSERT_FALSE(heights.empty());
    // The reported height is the cell's own plus 10, cut to a whole number after the addition.
    EXPECT_EQ(heights.back(), int(cell.heightForWidth(375) + 10));
    // Selecting the cell switches its letter to the highlighted image, which is the 3_select one
    // set above.
    cell.setSelected(true);
    EXPECT_TRUE(cell.indexImage().highlighted);
}

}  // namespace
