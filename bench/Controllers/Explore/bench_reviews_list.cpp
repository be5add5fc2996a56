// What the first generation's reviews list costs a long list: 1,000 and
// 10,000 reviews in the list, scrolled from top to bottom a screen at a
// time, against bench/os's bare two-label table in the same iteration
// (taking turns at going first). To be a fair match the bare table shows the
// same review records (nickname and text), its rows are as high as the
// list's, so both keep the same cells alive, and both are laid out once
// before the scroll is measured. A first round of both, not counted, loads
// what any list loads once (fonts, glyphs, images).
// Counters: time per row of each and their ratio (goal: at most 1.5), the
// cells each made (visible and waiting for reuse), and the growth of resident
// memory over each scroll (kB) and its ratio (goal: at most 1.2; growth
// under a page counts as a page). Each
// benchmark repeats; read the medians (and the spread) of the repetitions.
//
//   bench_reviews_list [--benchmark_filter=...]

#include "Controllers/Explore/TLReviewsViewController.h"
#include "bench/os/TableBench.h"
#include "os/foundation/Paths.h"

#include <QTemporaryDir>

#include <chrono>

namespace {

using Reviews = TLReviewsViewController::Reviews;

Reviews generatedReviews(int count) {
    Reviews reviews;
    reviews.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto review = std::make_shared<TLCourseReviewsData>();
        review->reviewId = QString::number(i);
        review->parentId = QStringLiteral("0");
        review->rating = QString::number(1 + i % 5);
        review->content = QStringLiteral("<p>第%1条评价：讲得清楚，例子实用。</p>").arg(i);
        review->createdTime = QStringLiteral("2026-02-01T10:00:00+08:00");
        review->courseTitle = QStringLiteral("基础计划");
        review->user = std::make_shared<TLTeacherData>();
        review->user->nickname = QStringLiteral("学员%1").arg(i);
        reviews.append(review);
    }
    return reviews;
}

// The bare table's rows: the same records, the reviewer as the title and
// the review as the detail.
class ReviewRows : public os::TableViewDataSource {
public:
    explicit ReviewRows(const Reviews& reviews) : m_reviews(reviews) {}
    int numberOfRowsInSection(os::TableView*, int) override { return int(m_reviews.size()); }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& path) override {
        auto* cell = table->dequeueReusableCellWithIdentifier(tablebench::kIdentifier, path);
        const TLCourseReviewsData& review = *m_reviews.at(path.row);
        cell->textLabel()->setText(review.user->nickname);
        cell->detailTextLabel()->setText(review.content);
        return cell;
    }

private:
    const Reviews& m_reviews;
};

// Both sides of one round, laid out at the top.
struct Round {
    explicit Round(const Reviews& reviews) : bare(0), rows(reviews) {
        // A list that asks for nothing (no identifier), given its reviews.
        list.reset(TLReviewsViewController::initWithCProjectId(QString()));
        list->view()->setFrame(os::Rect(0, 0, 375, 667));
        list->handelReviewsData(reviews, std::nullopt);
        list->tableView()->layoutIfNeeded();
        bare.table->setRowHeight(list->tableView()->rectForRowAtIndexPath({0, 0}).height());
        bare.table->setDataSource(&rows);
        bare.table->reloadData();
        bare.table->layoutIfNeeded();
    }
    std::unique_ptr<TLReviewsViewController> list;
    tablebench::Table bare;
    ReviewRows rows;
};

struct Measured {
    double seconds = 0;
    long growth = 0;
};

Measured measuredScroll(os::TableView* table) {
    const long before = tablebench::residentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    tablebench::scrollTopToBottom(table);
    Measured m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.growth = std::max(0L, tablebench::residentKilobytes() - before);
    return m;
}

// Cells the table made: those in view and those waiting for reuse.
int cellsMade(os::TableView* table) { return int(table->visibleCells().size()) + table->reusableCellCount(); }

int lastVisibleRow(os::TableView* table) {
    const QList<os::IndexPath> rows = table->indexPathsForVisibleRows();
    return rows.isEmpty() ? -1 : rows.last().row;
}

void BM_ScrollReviewsList(benchmark::State& state) {
    const int rows = int(state.range(0));
    const Reviews reviews = generatedReviews(rows);
    {
        Round warmUp(reviews);
        tablebench::scrollTopToBottom(warmUp.list->tableView());
        tablebench::scrollTopToBottom(warmUp.bare.table);
    }
    double listSeconds = 0, bareSeconds = 0;
    long listGrowth = 0, bareGrowth = 0;
    int listCells = 0, bareCells = 0;
    bool lastRowShown = true;
    bool listFirst = true;  // an even number of iterations: each side goes first as often
    for (auto _ : state) {
        state.PauseTiming();
        Round round(reviews);
        state.ResumeTiming();
        Measured a, b;
        if (listFirst) {
            a = measuredScroll(round.list->tableView());
            b = measuredScroll(round.bare.table);
        } else {
            b = measuredScroll(round.bare.table);
            a = measuredScroll(round.list->tableView());
        }
        listFirst = !listFirst;
        state.PauseTiming();
        listSeconds += a.seconds;
        bareSeconds += b.seconds;
        listGrowth += a.growth;
        bareGrowth += b.growth;
        listCells = std::max(listCells, cellsMade(round.list->tableView()));
        bareCells = std::max(bareCells, cellsMade(round.bare.table));
        lastRowShown = lastRowShown && lastVisibleRow(round.list->tableView()) == rows - 1 &&
                       lastVisibleRow(round.bare.table) == rows - 1;
        state.ResumeTiming();
    }
    if (!lastRowShown)
        state.SkipWithError("the last row never showed");
    const double iterations = double(state.iterations());
    state.counters["list_us_per_row"] = listSeconds / iterations / rows * 1e6;
    state.counters["bare_us_per_row"] = bareSeconds / iterations / rows * 1e6;
    state.counters["time_ratio"] = bareSeconds > 0 ? listSeconds / bareSeconds : 0;
    state.counters["list_cells_made"] = listCells;
    state.counters["bare_cells_made"] = bareCells;
    state.counters["list_growth_kB"] = listGrowth / iterations;
    state.counters["bare_growth_kB"] = bareGrowth / iterations;
    // The resident set grows by pages: less than one counts as one, so two
    // scrolls that grow nothing compare as equal.
    const double page = 4 * iterations;
    state.counters["memory_ratio"] = std::max<double>(page, listGrowth) / std::max<double>(page, bareGrowth);
}
BENCHMARK(BM_ScrollReviewsList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // Caches and settings go to a folder of the run's own.
    QTemporaryDir root;
    os::paths::setDataRoot(root.path());
    return tablebench::runBenchmarks(argc, argv, [](const benchstats::RepetitionReporter& reporter) {
        for (const char* rows : {"1000", "10000"}) {
            const std::string name = std::string("BM_ScrollReviewsList/") + rows;
            reporter.PrintCounterRatio(std::string("reviews list scroll, ") + rows + " reviews (time per row)",
                                       "bare two-label table", name, "time_ratio", benchstats::Goal::atMost(1.5));
            reporter.PrintCounterRatio(std::string("reviews list scroll, ") + rows + " reviews (memory growth)",
                                       "bare two-label table", name, "memory_ratio", benchstats::Goal::atMost(1.2));
        }
    });
}
