// A question-type page of 300 questions, from its creation to the first
// question laid out on screen, against Qt's text document laying out that
// question's stem and choices alone in the same run. Prints the median
// times and their ratio (goal: at most 2x), and the question views made for
// 30 and for 300 questions (goal: the same number: memory flat in the
// number of questions).
//
//   bench_exam_subject_page [rounds]   (default 9)
//
// Exits non-zero when a side fails or measures nothing; a missed goal is
// reported.

#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPSubjectController.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"
#include "bench/bench_stats.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kTargetRatio = 2.0;
constexpr int kQuestions = 300;

std::shared_ptr<TLTPSubjectData> question(int n) {
    auto item = std::make_shared<TLTPSubjectData>();
    item->questionId = QString::number(1000 + n);
    item->questionType = QStringLiteral("single_choice");
    item->score = QStringLiteral("2");
    item->question = std::make_shared<TLTPQuestionData>();
    item->question->questionIdentifier = item->questionId;
    item->question->type = item->questionType;
    item->question->stem = QStringLiteral("<p>第%1题：下面哪一个数是 %1 的两倍？请在四个选项中选出唯一正确的一项。</p>").arg(n);
    for (int choice = 0; choice < 4; ++choice)
        item->question->metas << QStringLiteral("<p>%1</p>").arg(n * (choice + 1));
    item->question->answer = {QStringLiteral("1")};
    return item;
}

QList<std::shared_ptr<TLTPSubjectData>> paperOf(int count) {
    QList<std::shared_ptr<TLTPSubjectData>> questions;
    for (int n = 1; n <= count; ++n)
        questions << question(n);
    return questions;
}


// The page pushed and laid out until its first question's rows are there;
// returns the milliseconds taken, and the views made.
double showPage(os::NavigationController* navigation, const QList<std::shared_ptr<TLTPSubjectData>>& questions,
                int* viewsMade) {
    QElapsedTimer timer;
    timer.start();
    auto* page = new TLTPSubjectController(0, questions, false, {});
    navigation->pushViewController(page, false);
    page->view()->layoutIfNeeded();
    TLTPSubjectView* first = page->questionViewIfMade(0);
    if (first) {
        first->layoutIfNeeded();
        first->tableView()->layoutIfNeeded();
    }
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (viewsMade)
        *viewsMade = page->madeQuestionViewCount();
    navigation->popViewControllerAnimated(false);
    QCoreApplication::processEvents();
    return elapsed;
}

// The page's widths: the stem inside insets of 10, each choice beside its
// letter (55 on the left, 10 on the right), on a 375-point screen.
constexpr double kScreenWidth = 375;
constexpr double kStemInset = 10;
constexpr double kChoiceLeft = 55;
constexpr double kChoiceRight = 10;

// The same question's texts alone, as the page shows them (the numbered stem
// in the stem's face and line height, the choices in theirs, each at its
// width), in one text document laid out whole.
struct AloneResult {
    double ms = 0;
    bool complete = false;
};
AloneResult layOutAlone(const TLTPSubjectData& item) {
    QElapsedTimer timer;
    timer.start();
    QString html = QStringLiteral("<p style=\"margin-left:%1px; margin-right:%1px; line-height:120%;\">%2</p>")
                       .arg(kStemInset)
                       .arg(TLAnswerForm::numberedStem(1, item.question->stem));
    for (const QString& choice : item.question->metas)
        html += QStringLiteral("<div style=\"margin-left:%1px; margin-right:%2px;\">%3</div>")
                    .arg(kChoiceLeft)
                    .arg(kChoiceRight)
                    .arg(choice);
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(os::fontWithName(QStringLiteral("Helvetica"), 16));
    document.setTextWidth(kScreenWidth);
    document.setHtml(html);
    volatile double height = document.documentLayout()->documentSize().height();
    (void)height;
    AloneResult result{timer.nsecsElapsed() / 1e6, true};
    // Outside the time: every block was laid out, each at the page's width.
    int choices = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const bool isStem = block == document.begin();
        const double width = isStem ? kScreenWidth - 2 * kStemInset : kScreenWidth - kChoiceLeft - kChoiceRight;
        if (!layout || layout->lineCount() == 0 || std::abs(layout->lineAt(0).width() - width) > 0.5)
            result.complete = false;
        choices += isStem ? 0 : 1;
    }
    if (choices != item.question->metas.size())
        result.complete = false;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    os::setAnimationsEnabled(false);
    os::Application application;
    os::Window window;
    auto* navigation = new os::NavigationController(new os::ViewController);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();

    const auto longPaper = paperOf(kQuestions);
    const auto shortPaper = paperOf(30);
    std::vector<double> page;
    std::vector<double> alone;
    std::vector<double> ratios;
    int viewsLong = 0;
    int viewsShort = 0;
    // Warm-up of both sides: fonts, styles, shaping caches.
    showPage(navigation, shortPaper, &viewsShort);
    if (!layOutAlone(*longPaper.first()).complete) {
        std::fprintf(stderr, "the text document did not lay out every block at the page's widths\n");
        return 1;
    }
    // Both sides interleaved, so a change of load on the machine hits both.
    for (int round = 0; round < rounds; ++round) {
        page.push_back(showPage(navigation, longPaper, &viewsLong));
        alone.push_back(layOutAlone(*longPaper.first()).ms);
        ratios.push_back(page.back() / std::max(alone.back(), 1e-3));
    }
    showPage(navigation, shortPaper, &viewsShort);
    const double ratio = benchstats::medianOf(ratios);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("question-type page of %d questions to its first question: %.3f ms\n", kQuestions,
                benchstats::medianOf(page));
    std::printf("text document laying out that question alone:          %.3f ms\n", benchstats::medianOf(alone));
    char spread[64];
    std::snprintf(spread, sizeof spread, "(%.2f to %.2f over %d rounds)", *low, *high, rounds);
    benchstats::verdict().ratio("question-type page to its first question", "QTextDocument of that question", ratio,
                                benchstats::Goal::atMost(kTargetRatio), spread);
    std::printf("question views made: %d for 30 questions, %d for %d (goal: equal)\n", viewsShort, viewsLong,
                kQuestions);
    // Memory stays flat in the number of questions.
    benchstats::verdict().compare("question views made for " + std::to_string(kQuestions) + " questions",
                                  "for 30 questions", viewsLong, viewsShort, benchstats::Goal::atMost(1.0));
    return benchstats::verdict().exitStatus();
}
