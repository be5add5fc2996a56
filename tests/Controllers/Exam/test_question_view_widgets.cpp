// The widgets a question view makes to show its question: counted, never
// timed. Each choice row is its cell and its (empty) content: the row draws
// its letter and text; nothing is made to be thrown away, each text is laid
// out once, and no row of typed answers exists for a question answered by
// its rows.
#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/ui/AttributedString.h"
#include "tests/Controllers/Exam/exam_screen_support.h"
#include "tests/support/WidgetCensus.h"

namespace {

using namespace examtest;

class QuestionViewWidgetsTest : public ExamScreenTest {
protected:
    struct Made {
        int made = 0;
        int destroyed = 0;
        int textLayouts = 0;
        QString living;
    };
    // A question of `kind` shown and laid out, its widgets counted.
    Made show(const QString& kind, int choices) {
        QStringList metas;
        for (int i = 0; i < choices; ++i)
            metas << QStringLiteral("<p>选项%1</p>").arg(i);
        os::View* page = window()->rootViewController()->view();
        tltest::WidgetCensus census;
        const quint64 layoutsBefore = os::AttributedString::layoutsMade();
        view_ = new TLTPSubjectView(page->bounds());
        page->addSubview(view_);
        item_ = subjectOf(kind, QStringLiteral("12"), QStringLiteral("<p>题目</p>"), metas, {QStringLiteral("0")});
        view_->subjectData(item_, 1, {}, false, {});
        view_->layoutIfNeeded();
        view_->tableView()->layoutIfNeeded();
        return {census.made(), census.destroyed(), int(os::AttributedString::layoutsMade() - layoutsBefore),
                census.describeLiving()};
    }
    void TearDown() override {
        delete view_;
        ExamScreenTest::TearDown();
    }
    QPointer<TLTPSubjectView> view_;
    std::shared_ptr<TLTPSubjectData> item_;
};

TEST_F(QuestionViewWidgetsTest, EachChoiceRowIsTwoWidgetsAndNothingIsMadeToBeThrownAway) {
    const Made two = show(QStringLiteral("single_choice"), 2);
    EXPECT_EQ(two.destroyed, 0) << "made only to measure";
    EXPECT_EQ(view_->tobeAnsweredCell(), nullptr) << "a choice question is answered by its rows";
    delete view_;
    const Made four = show(QStringLiteral("single_choice"), 4);
    EXPECT_EQ(four.destroyed, 0);
    EXPECT_EQ(four.textLayouts, 1 + 4) << "the question's text and each choice, once";
    ASSERT_EQ(view_->tableView()->numberOfRowsInSection(1), 4);
    EXPECT_EQ(four.made - two.made, 2 * 2) << "cell and content per choice\n" << qPrintable(four.living);
    // The rest: the view, the table, the question's text and its row (cell
    // and content), the band under it. No holder for texts no row shows
    // (none has come back from its row yet), no view for the room after
    // the last row.
    EXPECT_LE(two.made - 2 * 2, 6) << qPrintable(two.living);
    EXPECT_EQ(view_->tableView()->tableFooterView(), nullptr);
    EXPECT_EQ(view_->tableView()->contentInset().bottom, 5);
}

TEST_F(QuestionViewWidgetsTest, TheKindsAnsweredByTypingOrButtonsHaveTheirRow) {
    for (const QString& kind : {QStringLiteral("fill"), QStringLiteral("determine"), QStringLiteral("essay")}) {
        SCOPED_TRACE(kind.toStdString());
        const Made made = show(kind, 0);
        ASSERT_NE(view_->tobeAnsweredCell(), nullptr);
        EXPECT_EQ(view_->tableView()->cellForRowAtIndexPath(os::IndexPath{1, 0}), view_->tobeAnsweredCell());
        EXPECT_EQ(made.destroyed, 0);
        delete view_;
    }
}

}  // namespace
