// What the first generation's reviews list costs a long list: 1,000 and
// 10,000 reviews in the list, scrolled from top to bottom a screen at a
// time, against bench/os's bare two-label table of as many rows in the same
// iteration (taking turns at going first). Both keep the same number of
// cells alive at both sizes.
// Counters: time per row of each and their ratio (goal: at most 1.5), the
// cells each made, and the growth of resident memory over each scroll (kB)
// and its ratio (goal: at most 1.2).
//
//   bench_reviews_list [--benchmark_filter=...]

#include "Controllers/Explore/TLReviewsViewController.h"
#include "bench/os/TableBench.h"
#include "os/foundation/Paths.h"

#include <QTemporaryDir>

#include <chrono>

namespace {

QList<std::shared_ptr<TLCourseReviewsData>> generatedReviews(int count) {
    QList<std::shared_ptr<TLCourseReviewsData>> reviews;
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

struct Measured {
    double seconds = 0;
    long growth = 0;
};

template <class Scroll>
Measured measure(Scroll scroll) {
    const long before = tablebench::residentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    scroll();
    Measured m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.growth = std::max(0L, tablebench::residentKilobytes() - before);
    return m;
}

void BM_ScrollReviewsList(benchmark::State& state) {
    const int rows = int(state.range(0));
    const auto reviews = generatedReviews(rows);
    double listSeconds = 0, bareSeconds = 0;
    long listGrowth = 0, bareGrowth = 0;
    int listCells = 0, bareCells = 0;
    bool listFirst = true;
    for (auto _ : state) {
        // A list that asks for nothing (no identifier), given its reviews.
        std::unique_ptr<TLReviewsViewController> list(TLReviewsViewController::initWithCProjectId(QString()));
        list->view()->setFrame(os::Rect(0, 0, 375, 667));
        list->handelReviewsData(reviews, std::nullopt);
        tablebench::Table bare(rows);
        bare.table->setDataSource(&bare.source);
        bare.table->reloadData();
        tablebench::TwoLabelCell::made = 0;
        auto scrollList = [&] { tablebench::scrollTopToBottom(list->tableView()); };
        auto scrollBare = [&] { tablebench::scrollTopToBottom(bare.table); };
        Measured a, b;
        if (listFirst) {
            a = measure(scrollList);
            b = measure(scrollBare);
        } else {
            b = measure(scrollBare);
            a = measure(scrollList);
        }
        listFirst = !listFirst;
        listSeconds += a.seconds;
        bareSeconds += b.seconds;
        listGrowth += a.growth;
        bareGrowth += b.growth;
        listCells = std::max<int>(listCells, int(list->tableView()->visibleCells().size()));
        bareCells = std::max(bareCells, tablebench::TwoLabelCell::made);
    }
    const double iterations = double(state.iterations());
    state.counters["list_us_per_row"] = listSeconds / iterations / rows * 1e6;
    state.counters["bare_us_per_row"] = bareSeconds / iterations / rows * 1e6;
    state.counters["time_ratio"] = bareSeconds > 0 ? listSeconds / bareSeconds : 0;
    state.counters["list_cells_alive"] = listCells;
    state.counters["bare_cells_made"] = bareCells;
    state.counters["list_growth_kB"] = listGrowth / iterations;
    state.counters["bare_growth_kB"] = bareGrowth / iterations;
    state.counters["memory_ratio"] = bareGrowth > 0 ? double(listGrowth) / double(bareGrowth) : 0;
}
BENCHMARK(BM_ScrollReviewsList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Caches and settings go to a folder of the run's own.
    QTemporaryDir root;
    os::paths::setDataRoot(root.path());
    return tablebench::runBenchmarks(argc, argv);
}
