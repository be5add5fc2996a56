// The question view driven as the user drives it: taps on its rows and
// buttons and typing into its fields, with the answer form messages it
// reports in each key style, in order.
#include "Controllers/Exam/TLTPAnswersCell.h"
#include "Controllers/Exam/TLTPChoiceCell.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TextField.h"

#include <QImage>
#include "tests/Controllers/Exam/exam_screen_support.h"

namespace {

using namespace examtest;

// Answers are reported as positions in this list, counted from 0, so tapping 三 is expected to
// report "2", not its text.
const QStringList kFourChoices{QStringLiteral("<p>一</p>"), QStringLiteral("<p>二</p>"), QStringLiteral("<p>三</p>"),
                               QStringLiteral("<p>四</p>")};

// Who shows the question, and so which key style the view uses.
enum class Owner { Testpaper, Homework, Exercise };

// The expected keys carry the question id 12. show() gives each question that same id, so the two
// must change together.
struct StyleRow {
    const char* name;
    Owner owner;
    QString key0;  // the key of a one-answer kind
    QString keyK;  // the several-choice and fill key, "%1" for k
};

// Testpaper and homework expect the same keys but reach the view by different calls in show(), so
// both are run. With k = 1, keyK gives data[12][1] for these two and data[12][answer][1] for the
// exercise.
const StyleRow kStyles[] = {
    {"testpaper", Owner::Testpaper, QStringLiteral("data[12][]"), QStringLiteral("data[12][%1]")},
    {"homework", Owner::Homework, QStringLiteral("data[12][]"), QStringLiteral("data[12][%1]")},
    {"exercise", Owner::Exercise, QStringLiteral("data[12][answer][]"), QStringLiteral("data[12][answer][%1]")},
};

// Holds the one view under test, its data and the log of its messages. show() replaces the view
// and the log, so a test can call it once per style in a loop and start afresh each time.
class QuestionViewTest : public ExamScreenTest {
protected:
    // A question view filling the window's root page, as the answering pages hold it.
    TLTPSubjectView* show(Owner owner, const QString& kind, const QString& stem, const QStringList& metas,
                          const QStringList& answer, bool showResult = false,
                          const QMap<QString, QString>& materials = {}, const QString& parentId = {}) {
        auto* page = window()->rootViewController();
        // The view of the previous pass goes first, so the page holds a single question view. On
        // the first call the pointer is null and the delete does nothing.
        delete view_;
        view_ = new TLTPSubjectView(page->view()->bounds());
        page->view()->addSubview(view_);
        // A test paper passes its item straight to subjectData. The other two owners pass null
        // there and hand over the question beforehand.
        if (owner == Owner::Testpaper) {
            item_ = subjectOf(kind, QStringLiteral("12"), stem, metas, answer, parentId);
            view_->subjectData(item_, 1, materials, showResult, {});
        } else {
            // The question and the exercise flag are set before subjectData, because that call
            // gets no item here and has to build the rows from what the view already holds.
            question_ = questionOf(kind, QStringLiteral("12"), stem, metas, answer, parentId);
            view_->setQuestionData(question_);
            view_->setIsExercise(owner == Owner::Exercise);
            view_->subjectData(nullptr, 1, materials, showResult, {});
        }
        // The log is emptied and attached after the question is loaded, so it holds what later
        // taps and typing report and nothing left from the style before.
        log_ = {};
        log_.attach(view_);
        settleTable();
        return view_;
    }
    // Lets the rows measure themselves and take their heights.
    void settleTable() {
        // Laying out can queue events, and handling them can change a height and call for another
        // layout. Both steps are therefore repeated a fixed four times before a test looks at
        // rows.
        for (int i = 0; i < 4; ++i) {
            view_->tableView()->layoutIfNeeded();
            tltest::drainEvents();
        }
    }
    // Taps a row the way a finger would, scrolling to it first because the table gives no cell for
    // a row out of sight. A failed ASSERT here leaves this helper alone; the calling test runs on
    // and fails at its own checks.
    void tapRow(int section, int row) {
        os::TableView* table = view_->tableView();
        table->scrollToRowAtIndexPath(os::IndexPath{section, row}, os::TableViewScrollPosition::None, false);
        table->layoutIfNeeded();
        os::TableViewCell* cell = table->cellForRowAtIndexPath(os::IndexPath{section, row});
        ASSERT_NE(cell, nullptr) << "no row " << section << "/" << row;
        ASSERT_GT(cell->bounds().height(), 0) << "row " << section << "/" << row << " has no height";
        // The tap lands 20 from the right edge at half height, so a row 375 wide is hit at x =
        // 355.
        ASSERT_NE(os::synth::tap(cell, os::Point{cell->bounds().width() - 20, cell->bounds().height() / 2}), nullptr);
        // Queued work from the tap is finished here, so callers can read the log and the selection
        // straight away.
        tltest::drainEvents();
    }
    // Finds a field by its tag, the base plus the blank's position from 0. A tag that is not there
    // gives null, and the cast passes null on, which lets a test check that a blank does not
    // exist.
    os::TextField* fillField(int blank) const {
        return qobject_cast<os::TextField*>(view_->tobeAnsweredCell()->viewWithTag(TLTPSubjectView::kFillFieldTagBase + blank));
    }
    QString stemText() const { return view_->stem()->attributedString().string(); }

    // Turns null by itself when the view is destroyed, so the delete in show() cannot hit a view
    // that is already gone.
    QPointer<TLTPSubjectView> view_;
    // show() fills either item_ or question_, depending on the owner, and leaves the other as it
    // was. Read item_ only after showing a test paper.
    std::shared_ptr<TLTPSubjectData> item_;
    std::shared_ptr<TLHEQuestionData> question_;
    MessageLog log_;
};

TEST_F(QuestionViewTest, SingleChoiceReportsThePositionAsksForTheNextPageAndTheTextTapRemovesIt) {
    for (const StyleRow& style : kStyles) {
        SCOPED_TRACE(style.name);
        show(style.owner, QStringLiteral("single_choice"), QStringLiteral("单选"), kFourChoices, {QStringLiteral("1")});
        EXPECT_EQ(view_->subjectType(), 0);
        EXPECT_EQ(view_->tableView()->numberOfRowsInSection(1), 4);
        // Rows count from 0, so the third choice reports "2". One tap gives one report and one
        // request for the next page.
        tapRow(1, 2);
        ASSERT_EQ(log_.changes, (QList<Form>{entry(style.key0, QStringLiteral("2"))}));
        EXPECT_EQ(log_.nextPages, 1);
        tapRow(1, 0);
        // value(1) gives an empty form when the second report is missing, so the check fails with
        // a readable mismatch instead of reading past the end of the list.
        EXPECT_EQ(log_.changes.value(1), entry(style.key0, QStringLiteral("0")));
        EXPECT_EQ(log_.nextPages, 2);
        // Tapping the question's text withdraws the answer. The report then has "nill" in the
        // key's place and the question's own key as the value, and no further page is asked for.
        tapRow(0, 0);
        ASSERT_EQ(log_.changes.size(), 3);
        EXPECT_EQ(log_.changes[2], entry(QStringLiteral("nill"), style.key0));
        EXPECT_EQ(log_.nextPages, 2);
        // The text row takes over the selection, which is how the choice in row 0 loses its mark.
        EXPECT_TRUE(view_->tableView()->indexPathsForSelectedRows().contains(os::IndexPath{0, 0}));
        EXPECT_FALSE(view_->tableView()->indexPathsForSelectedRows().contains(os::IndexPath{1, 0}));
    }
}

TEST_F(QuestionViewTest, SeveralChoicesRenumberTheChosenPositionsAndAGivenUpChoiceClears) {
    for (const StyleRow& style : kStyles) {
        // Both kinds must behave alike, so each is run in every key style, six passes in all.
        for (const char* kind : {"choice", "uncertain_choice"}) {
            SCOPED_TRACE(std::string(style.name) + " " + kind);
            show(style.owner, QString::fromLatin1(kind), QStringLiteral("多选"), kFourChoices,
                 {QStringLiteral("1"), QStringLiteral("3")});
            EXPECT_TRUE(view_->tableView()->allowsMultipleSelection());
            tapRow(1, 3);
            tapRow(1, 1);
            // Each tap reports the whole chosen set again, in order of position and not of
            // tapping. Tapping 3 gives k0 = 3; tapping 1 next gives k0 = 1 and k1 = 3, three
            // entries together.
            const QList<Form> expected{entry(style.keyK.arg(0), QStringLiteral("3")),
                                       entry(style.keyK.arg(0), QStringLiteral("1")),
                                       entry(style.keyK.arg(1), QStringLiteral("3"))};
            EXPECT_EQ(log_.changes, expected);
            // Unlike a single choice, a tap here does not move on, since the user may want to
            // choose more.
            EXPECT_EQ(log_.nextPages, 0);
            // Giving up position 1: the key that held it, with what is left renumbered.
            tapRow(1, 1);
            ASSERT_EQ(log_.clears.size(), 1);
            // Position 1 was the lowest chosen and so sat under k = 0, which is the key to clear.
            // Position 3 was under k = 1 and moves down to k = 0 in the form that comes with it.
            EXPECT_EQ(log_.clears[0].first, style.keyK.arg(0));
            EXPECT_EQ(log_.clears[0].second, entry(style.keyK.arg(0), QStringLiteral("3")));
            EXPECT_EQ(log_.changes.size(), 3) << "a deselection sets nothing";
            // The question's text changes no answer.
            tapRow(0, 0);
            EXPECT_EQ(log_.changes.size(), 3);
            EXPECT_EQ(log_.clears.size(), 1);
        }
    }
}

TEST_F(QuestionViewTest, FillFieldsReportEachBlankAsTyped) {
    for (const StyleRow& style : kStyles) {
        SCOPED_TRACE(style.name);
        // Each [[...]] in the text marks a blank. On screen the blanks are numbered from 1, while
        // their tags and keys count from 0, so the blank shown as (2) is field 1 and reports under
        // k = 1.
        show(style.owner, QStringLiteral("fill"), QStringLiteral("A[[x]]B[[yy]]C"), {},
             {QStringLiteral("x"), QStringLiteral("yy")});
        EXPECT_EQ(stemText(), QStringLiteral("1.A (1) B (2) C"));
        ASSERT_NE(fillField(0), nullptr);
        ASSERT_NE(fillField(1), nullptr);
        // Two marks give two fields, so there is no third.
        EXPECT_EQ(fillField(2), nullptr);
        EXPECT_EQ(fillField(1)->placeholder(), QStringLiteral("填空 (2)"));
        EXPECT_EQ(fillField(1)->frame(), os::Rect(15, 70, 345, 40));
        // The second blank is filled first on purpose. Its key stays k = 1 although nothing else
        // is answered yet: blanks keep their own numbers, where chosen positions are renumbered.
        ASSERT_TRUE(fillField(1)->becomeFirstResponder());
        fillField(1)->insertText(QStringLiteral("b"));
        ASSERT_TRUE(fillField(0)->becomeFirstResponder());
        fillField(0)->insertText(QStringLiteral("a"));
        // Each insertion reports the field's whole text, so the third report is "a<" and not "<".
        // The sign arrives as typed, without being turned into an HTML entity.
        fillField(0)->insertText(QStringLiteral("<"));
        const QList<Form> expected{entry(style.keyK.arg(1), QStringLiteral("b")),
                                   entry(style.keyK.arg(0), QStringLiteral("a")),
                                   entry(style.keyK.arg(0), QStringLiteral("a<"))};
        EXPECT_EQ(log_.changes, expected);
        fillField(0)->pressReturn();
        EXPECT_FALSE(fillField(0)->isEditing());
        // The row has to hold both fields: the second begins at 70 and is 40 high, so it ends at
        // 110, within the 140.
        EXPECT_EQ(view_->tableView()->rectForRowAtIndexPath(os::IndexPath{1, 0}).height(), 140);

        // The blank draws its answer and, empty, its placeholder over its background picture.
        const QImage typed = fillField(0)->snapshot(1);
        // Three pictures of the same field are compared, with one thing taken away each time:
        // first the text, then the placeholder. A difference between neighbours can then only come
        // from what was removed.
        fillField(0)->setText(QString());
        const QImage placeholder = fillField(0)->snapshot(1);
        fillField(0)->setPlaceholder(QString());
        const QImage bare = fillField(0)->snapshot(1);
        EXPECT_NE(typed, placeholder) << "the typed answer shows";
        EXPECT_NE(placeholder, bare) << "the placeholder shows";
    }
}

TEST_F(QuestionViewTest, DetermineButtonsReportRightAndWrongOnceEach) {
    for (const StyleRow& style : kStyles) {
        SCOPED_TRACE(style.name);
        show(style.owner, QStringLiteral("determine"), QStringLiteral("对吗"), {}, {QStringLiteral("1")});
        os::Button* right = view_->rightButton();
        os::Button* wrong = view_->wrongButton();
        ASSERT_NE(right, nullptr);
        // Both buttons sit on one line, 120 apart, with "right" on the right-hand side.
        EXPECT_EQ(right->center(), os::Point(315, 35));
        EXPECT_EQ(wrong->center(), os::Point(195, 35));
        EXPECT_EQ(right->currentImage().name(), QStringLiteral("YES_normal"));
        os::synth::tap(right);
        EXPECT_EQ(right->currentImage().name(), QStringLiteral("YES_select"));
        EXPECT_EQ(right->backgroundColor(), os::rgb(255, 114, 0));
        // A second tap on the button already chosen must report nothing. If it did, the list below
        // would have three entries instead of two.
        os::synth::tap(right);
        os::synth::tap(wrong);
        EXPECT_EQ(log_.changes, (QList<Form>{entry(style.key0, QStringLiteral("1")), entry(style.key0, QStringLiteral("0"))}));
        EXPECT_TRUE(wrong->selected());
        // The two buttons exclude each other: choosing wrong also takes the selection and the
        // coloured background off right.
        EXPECT_FALSE(right->selected());
        EXPECT_EQ(wrong->backgroundColor(), os::rgb(253, 72, 82));
        EXPECT_EQ(wrong->borderColor(), os::rgb(253, 72, 82));
        EXPECT_TRUE(os::isClear(right->backgroundColor()));
    }
}

TEST_F(QuestionViewTest, EssayReportsTheWholeText) {
    for (const StyleRow& style : kStyles) {
        SCOPED_TRACE(style.name);
        show(style.owner, QStringLiteral("essay"), QStringLiteral("谈谈"), {}, {QStringLiteral("范文")});
        os::TextView* essay = view_->essayTextView();
        ASSERT_NE(essay, nullptr);
        EXPECT_EQ(essay->placeholder(), QStringLiteral("你的回答..."));
        ASSERT_TRUE(essay->becomeFirstResponder());
        essay->insertText(QStringLiteral("我"));
        essay->insertText(QStringLiteral("想"));
        // Every insertion sends the complete text so far under the one-answer key, so the latest
        // report alone is enough to know the answer.
        EXPECT_EQ(log_.changes, (QList<Form>{entry(style.key0, QStringLiteral("我")), entry(style.key0, QStringLiteral("我想"))}));
        EXPECT_EQ(view_->tableView()->rectForRowAtIndexPath(os::IndexPath{1, 0}).height(), 320);
    }
}

TEST_F(QuestionViewTest, AMaterialQuestionShowsItsMaterialAboveTheNumberedText) {
    // Materials are looked up by the question's parent id. The mark inside this one also checks
    // that [[...]] is numbered in material text as it is in a question.
    const QMap<QString, QString> materials{{QStringLiteral("90"), QStringLiteral("<p>材料[[一]]</p>")}};
    show(Owner::Testpaper, QStringLiteral("single_choice"), QStringLiteral("<p>问</p>"), kFourChoices, {}, false,
         materials, QStringLiteral("90"));
    ASSERT_NE(view_->materialStem(), nullptr);
    EXPECT_TRUE(view_->materialStem()->attributedString().string().contains(QStringLiteral("材料 (1)")));
    // The material takes a row of its own in section 0, so the question's text is no longer that
    // section's only row.
    EXPECT_EQ(view_->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(stemText(), QStringLiteral("1. 问"));

    // Parent id 91 has no entry in the map. The question is then shown without material, and
    // section 0 is back to one row.
    show(Owner::Testpaper, QStringLiteral("single_choice"), QStringLiteral("问"), kFourChoices, {}, false, materials,
         QStringLiteral("91"));
    EXPECT_EQ(view_->materialStem(), nullptr);
    EXPECT_EQ(view_->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(QuestionViewTest, ChoiceRowsTakeTheHeightTheirCellsMeasured) {
    // One choice is short and the other long enough to wrap over several lines, so their measured
    // heights must differ.
    show(Owner::Testpaper, QStringLiteral("single_choice"), QStringLiteral("问"),
         {QStringLiteral("短"), QStringLiteral("很长的选项 ").repeated(30)}, {});
    const auto heights = view_->choiceCellHeights();
    // Heights are kept by the row's position written as a string, "0" for the first choice.
    ASSERT_TRUE(heights.contains(QStringLiteral("0")));
    ASSERT_TRUE(heights.contains(QStringLiteral("1")));
    EXPECT_GT(heights[QStringLiteral("1")], heights[QStringLiteral("0")]);
    // The table must use the very height the cell measured; a mismatch would cut the text or leave
    // a gap.
    EXPECT_EQ(view_->tableView()->rectForRowAtIndexPath(os::IndexPath{1, 1}).height(), heights[QStringLiteral("1")]);
    auto* cell = qobject_cast<TLTPChoiceCell*>(view_->tableView()->cellForRowAtIndexPath(os::IndexPath{1, 1}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->indexImage().image.name(), QStringLiteral("1_normal"));
    EXPECT_EQ(cell->textInsets(), (os::EdgeInsets{12, 55, 10, 10}));
}

// A result's answer row scrolled out of sight waits in the table's pool of
// rows; taking the view down then frees it once.
TEST_F(QuestionViewTest, TakingTheViewDownWithItsAnswerRowOutOfSightFreesTheRowOnce) {
    // The text is repeated 200 times so that the question is taller than the window. Without that,
    // the answer row would still be visible after scrolling back to the top.
    show(Owner::Testpaper, QStringLiteral("essay"), QStringLiteral("很长的问题 ").repeated(200), {},
         {QStringLiteral("a")}, true);
    os::TableView* table = view_->tableView();
    table->scrollToRowAtIndexPath(os::IndexPath{2, 0}, os::TableViewScrollPosition::None, false);
    settleTable();
    ASSERT_EQ(table->cellForRowAtIndexPath(os::IndexPath{2, 0}), view_->answerCell());
    table->setContentOffset(os::Point{0, 0}, false);
    settleTable();
    // The view still knows its answer cell although the table no longer shows it. This is the
    // state in which both could try to free it.
    ASSERT_NE(view_->answerCell(), nullptr);
    ASSERT_EQ(table->cellForRowAtIndexPath(os::IndexPath{2, 0}), nullptr) << "the answer row is out of sight";
    // Leaving the superview already drops the table and the answer cell, while the question view
    // itself lives on until the delete below.
    view_->removeFromSuperview();
    EXPECT_EQ(view_->tableView(), nullptr);
    EXPECT_EQ(view_->answerCell(), nullptr);
    delete view_;
    view_ = nullptr;
}

// The answer cell as the table lays it out: the verdict picture visible on
// the left, inside the row, and the answers beside it across the row.
void expectAnswerCellLaidOut(TLTPSubjectView* view, bool objective) {
    // Needs a view in result mode, since the answer row is in section 2, which is there when
    // results are shown. The objective flag says whether a verdict picture is expected.
    os::TableView* table = view->tableView();
    table->layoutIfNeeded();
    TLTPAnswersCell* cell = view->answerCell();
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(table->cellForRowAtIndexPath(os::IndexPath{2, 0}), cell);
    const os::Rect row = table->rectForRowAtIndexPath(os::IndexPath{2, 0});
    EXPECT_EQ(cell->frame().width(), row.width());
    EXPECT_EQ(cell->frame().height(), row.height());
    cell->layoutIfNeeded();
    const double width = cell->contentView()->bounds().width();
    const double height = cell->contentView()->bounds().height();
    const os::EdgeInsets insets = cell->richTextView()->edgeInsets();
    // The text view covers the whole row, picture included. Its left inset is what keeps the
    // answers clear of the picture.
    EXPECT_EQ(cell->richTextView()->frame(), cell->contentView()->bounds());
    // The answers beside the picture take most of the row, and fit in it.
    EXPECT_GE(width - insets.left - insets.right, width / 2);
    // The height the text needs at this width must not exceed the row, or the last lines would be
    // cut off.
    EXPECT_GE(height, cell->richTextView()->contentHeightForWidth(width));
    // An essay has no right or wrong verdict, so there is no picture left to check.
    if (!objective) {
        EXPECT_EQ(cell->verdictImageView(), nullptr);
        return;
    }
    ASSERT_NE(cell->verdictImageView(), nullptr);
    const os::Rect picture = cell->verdictImageView()->frame();
    EXPECT_GE(picture.width(), 44);
    EXPECT_EQ(picture.width(), picture.height());
    EXPECT_GE(picture.minX(), 0);
    EXPECT_GE(picture.minY(), 0);
    EXPECT_LE(picture.maxY(), height);
    // The picture must end where the text begins or before it, so the two never overlap.
    EXPECT_LE(picture.maxX(), insets.left);
    EXPECT_FALSE(cell->verdictImageView()->hidden());
}

TEST_F(QuestionViewTest, TheAnswerCellLaysOutAtItsRowsRealSize) {
    const struct {
        const char* kind;
        QStringList right;
        bool objective;
    } rows[] = {
        {"single_choice", {QStringLiteral("1")}, true},
        {"choice", {QStringLiteral("0"), QStringLiteral("2")}, true},
        {"determine", {QStringLiteral("1")}, true},
        {"essay", {QStringLiteral("范文")}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        // These two kinds are answered by buttons or free text and so are given no choices.
        const bool determine = QLatin1String(row.kind) == QLatin1String("determine");
        const bool essay = QLatin1String(row.kind) == QLatin1String("essay");
        show(Owner::Testpaper, QString::fromLatin1(row.kind), QStringLiteral("问"),
             determine || essay ? QStringList{} : kFourChoices, row.right, true);
        expectAnswerCellLaidOut(view_, row.objective);
    }
}

TEST_F(QuestionViewTest, ResultModeShowsTheRightAnswerAndTakesNoInput) {
    // Choices: the right rows selected, none can be tapped.
    show(Owner::Testpaper, QStringLiteral("choice"), QStringLiteral("多选"), kFourChoices,
         {QStringLiteral("0"), QStringLiteral("2")}, true);
    // Result mode adds a third section to the question and its choices.
    EXPECT_EQ(view_->tableView()->numberOfSections(), 3);
    EXPECT_EQ(view_->tableView()->indexPathsForSelectedRows(),
              (QList<os::IndexPath>{os::IndexPath{1, 0}, os::IndexPath{1, 2}}));
    EXPECT_FALSE(view_->choicesTakeTaps());
    // One tap goes to a row that is not selected and one to a row that is. Neither may change the
    // selection or report anything.
    tapRow(1, 1);
    tapRow(1, 0);
    EXPECT_EQ(view_->tableView()->indexPathsForSelectedRows(),
              (QList<os::IndexPath>{os::IndexPath{1, 0}, os::IndexPath{1, 2}}));
    EXPECT_TRUE(log_.changes.isEmpty());
    auto* letter = qobject_cast<TLTPChoiceCell*>(view_->tableView()->cellForRowAtIndexPath(os::IndexPath{1, 2}));
    ASSERT_NE(letter, nullptr);
    EXPECT_TRUE(letter->indexImage().highlighted);
    EXPECT_EQ(view_->analysisTextView()->attributedString().string(), QStringLiteral("暂无解析"));
    ASSERT_NE(view_->answerCell(), nullptr);
    EXPECT_TRUE(view_->answerCell()->html().contains(QStringLiteral("未作答")) ||
                view_->answerCell()->html().contains(QStringLiteral("你的回答：")));

    // Determine: the wrong button chosen in red, neither takes touches.
    auto question = questionOf(QStringLiteral("determine"), QStringLiteral("5"), QStringLiteral("对吗"), {},
                               {QStringLiteral("0")});
    // The right answer is "0" and the user gave "1". The view marks the right answer's button, so
    // wrong is selected even though the user chose the other one.
    giveResult(*question, {QStringLiteral("1")}, QStringLiteral("wrong"));
    // The view is built by hand here because show() makes its own question and loads it at once,
    // leaving no moment to add a result first.
    delete view_;
    view_ = new TLTPSubjectView(window()->rootViewController()->view()->bounds());
    window()->rootViewController()->view()->addSubview(view_);
    view_->setQuestionData(question);
    // The view shares this question object, so an analysis set now still reaches it as long as it
    // comes before subjectData.
    question->analysis = QStringLiteral("因为[[a]]");
    view_->subjectData(nullptr, 3, {}, true, {});
    log_ = {};
    log_.attach(view_);
    EXPECT_TRUE(view_->wrongButton()->selected());
    EXPECT_EQ(view_->wrongButton()->backgroundColor(), os::rgb(253, 72, 82));
    EXPECT_FALSE(view_->rightButton()->selected());
    EXPECT_FALSE(view_->rightButton()->userInteractionEnabled());
    EXPECT_FALSE(view_->wrongButton()->userInteractionEnabled());
    EXPECT_EQ(view_->analysisTextView()->attributedString().string(), QStringLiteral("解析：因为 (1) "));
    EXPECT_TRUE(view_->answerCell()->html().contains(QStringLiteral("正确")));
    ASSERT_NE(view_->answerCell()->verdictImageView(), nullptr);
    // The verdict picture follows the result given to the question, not which button is selected.
    EXPECT_EQ(view_->answerCell()->verdictImageView()->image().name(), QStringLiteral("Wrong"));

    // Fill and essay: no editing; the essay shows the user's answer.
    show(Owner::Testpaper, QStringLiteral("fill"), QStringLiteral("[[a]]"), {}, {QStringLiteral("a")}, true);
    EXPECT_FALSE(fillField(0)->becomeFirstResponder());
    item_->question->testResult = std::make_shared<TLTestResultData>();
    item_->question->testResult->answer = QStringList{QStringLiteral("我的答案")};
    auto essayItem = subjectOf(QStringLiteral("essay"), QStringLiteral("8"), QStringLiteral("谈"), {},
                               {QStringLiteral("范文")});
    // The result is filled in before the item is handed over, since the view is expected to show
    // the answer and the teacher's words right after loading.
    essayItem->question->testResult = std::make_shared<TLTestResultData>();
    essayItem->question->testResult->answer = QStringList{QStringLiteral("我的答案")};
    essayItem->question->testResult->teacherSay = QStringLiteral("很好");
    delete view_;
    view_ = new TLTPSubjectView(window()->rootViewController()->view()->bounds());
    window()->rootViewController()->view()->addSubview(view_);
    view_->subjectData(essayItem, 2, {}, true, {});
    // The text is the user's own answer behind a prefix; the model answer 范文 does not belong in
    // this field.
    EXPECT_EQ(view_->essayTextView()->text(), QStringLiteral("你的回答：我的答案"));
    EXPECT_FALSE(view_->essayTextView()->becomeFirstResponder());
    EXPECT_TRUE(view_->answerCell()->html().contains(QStringLiteral("很好")));
    EXPECT_EQ(view_->answerCell()->verdictImageView(), nullptr);
}

TEST_F(QuestionViewTest, APictureFromTheSchoolIsShrunkToTheViewAndANarrowOneKeepsItsSize) {
    // The wide picture is scaled by 345 / 800, which brings its height from 400 to 172.5. The
    // narrow one already fits and must not be enlarged.
    const struct {
        const char* name;
        int width, height;
        os::Size shown;
    } rows[] = {
        {"wide", 800, 400, {345, 172.5}},
        {"narrow", 100, 50, {100, 50}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = std::string("/files/exam/") + row.name + ".png";
        // The reply is set before the question is shown, because showing it is what starts the
        // download.
        server_.setReply("GET", path, 200, tltest::pngOf(row.width, row.height).toStdString(), "image/png");
        const QString stem = QStringLiteral("<p>看图<img src=\"%1\"></p>").arg(server_.urlString(QString::fromStdString(path.substr(1))));
        show(Owner::Testpaper, QStringLiteral("essay"), stem, {}, {});
        ASSERT_EQ(view_->stem()->attributedString().attachments().size(), 1u);
        const auto picture = view_->stem()->attributedString().attachments()[0];
        // The picture loads in the background and its size stays empty until it has arrived, so
        // the test waits for the size instead of checking at once.
        ASSERT_TRUE(tltest::waitUntil([&] { return !view_->stem()->originalSizeOfAttachment(picture).isEmpty(); }));
        EXPECT_EQ(view_->stem()->originalSizeOfAttachment(picture), row.shown);
        // The table lays its rows out several times, yet the picture may be fetched just once.
        EXPECT_EQ(server_.requestsTo("GET", path).size(), 1u);
    }
}

TEST_F(QuestionViewTest, AChoiceMadeBeforeThePictureArrivesStaysChosen) {
    // The choice comes from a tap on row 2 when answering, and from the right answer, row 1, in
    // result mode. Both have to survive the row growing when the picture arrives.
    for (bool result : {false, true}) {
        SCOPED_TRACE(result ? "result mode" : "answering");
        // The picture comes only when the test lets it.
        const std::string path = result ? "/files/exam/late-result.png" : "/files/exam/late.png";
        demo::Reply picture;
        picture.body = tltest::pngOf(600, 300).toStdString();
        picture.contentType = "image/png";
        server_.setReply("GET", path, demo::Reply::held(picture));
        const QString stem = QStringLiteral("<p>看图<img src=\"%1\"></p>")
                                 .arg(server_.urlString(QString::fromStdString(path.substr(1))));
        show(Owner::Testpaper, QStringLiteral("single_choice"), stem, kFourChoices, {QStringLiteral("1")}, result);
        if (!result)
            tapRow(1, 2);
        // The request must have reached the server before the reply is let go, or there would be
        // nothing held to release.
        ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
        server_.releaseHeld();
        const auto attachment = view_->stem()->attributedString().attachments().at(0);
        ASSERT_TRUE(tltest::waitUntil([&] { return !view_->stem()->originalSizeOfAttachment(attachment).isEmpty(); }));
        // 600 by 300 is scaled by 345 / 600, giving 172.5 for the height. The stem has therefore
        // really changed its size before the selection is checked.
        EXPECT_EQ(view_->stem()->originalSizeOfAttachment(attachment), (os::Size{345, 172.5}));
        EXPECT_EQ(view_->tableView()->indexPathsForSelectedRows(),
                  (QList<os::IndexPath>{os::IndexPath{1, result ? 1 : 2}}));
    }
}

// Kept apart from QuestionViewTest because show() there always attaches the log, and this test
// needs a view to which nobody listens for changes.
class QuestionViewLifeTest : public ExamScreenTest {};

TEST_F(QuestionViewLifeTest, WithoutAChangeBlockATapStillChoosesAndLeavingDropsItsViews) {
    auto* page = window()->rootViewController();
    QPointer<TLTPSubjectView> view = new TLTPSubjectView(page->view()->bounds());
    page->view()->addSubview(view);
    view->subjectData(subjectOf(QStringLiteral("single_choice"), QStringLiteral("12"), QStringLiteral("问"),
                                {QStringLiteral("甲"), QStringLiteral("乙")}, {}),
                      1, {}, false, {});
    int nextPages = 0;
    // This is the one callback set here; subjectAnswerChange stays empty, so the tap must work
    // without it.
    view->singleChoiceScrollviewToNextPage = [&] { ++nextPages; };
    for (int i = 0; i < 3; ++i) {
        view->tableView()->layoutIfNeeded();
        tltest::drainEvents();
    }
    os::TableViewCell* cell = view->tableView()->cellForRowAtIndexPath(os::IndexPath{1, 1});
    ASSERT_NE(cell, nullptr);
    os::synth::tap(cell, os::Point{cell->bounds().width() - 20, cell->bounds().height() / 2});
    EXPECT_EQ(nextPages, 1) << "the next page is asked for all the same";
    EXPECT_TRUE(view->tableView()->indexPathsForSelectedRows().contains(os::IndexPath{1, 1}));
    // The section under the text ends in its rule.
    os::View* footer = view->tableView()->footerViewForSection(0);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->frame().height(), 9);

    view->removeFromSuperview();
    // Removal takes the view off the page and drops its table and stem at once, but the object
    // itself remains and the test has to delete it.
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(view->tableView(), nullptr);
    EXPECT_EQ(view->stem(), nullptr);
    EXPECT_FALSE(bool(view->subjectAnswerChange));
    delete view;
}

}  // namespace
