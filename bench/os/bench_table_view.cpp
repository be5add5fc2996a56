// A table of two-label rows (title and detail) on the 375 x 667 screen:
// time to the first layout and to scroll through every row a screen at a
// time, for 1,000 and 10,000 rows. Counters: cells made by the whole run,
// first layout included (reuse keeps it at a screenful whatever the row
// count), and the growth of resident memory over the scroll (kB).
//
//   bench_table_view [--benchmark_filter=...]

#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"

#include <QApplication>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const QString kIdentifier = QStringLiteral("TwoLabel");

// The resident set in kB, from /proc.
long residentKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

class TwoLabelCell : public os::TableViewCell {
public:
    TwoLabelCell(os::TableViewCellStyle, const QString& identifier)
        : TableViewCell(os::TableViewCellStyle::Subtitle, identifier) {
        ++made;
    }
    static inline int made = 0;
};

class Rows : public os::TableViewDataSource {
public:
    explicit Rows(int count) : m_count(count) {}
    int numberOfRowsInSection(os::TableView*, int) override { return m_count; }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& path) override {
        auto* cell = table->dequeueReusableCellWithIdentifier(kIdentifier, path);
        cell->textLabel()->setText(QStringLiteral("Lesson %1").arg(path.row + 1));
        cell->detailTextLabel()->setText(QStringLiteral("%1 students · updated today").arg(path.row * 7 % 1000));
        return cell;
    }

private:
    int m_count;
};

struct Table {
    explicit Table(int rows) : source(rows) {
        root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));
        table = new os::TableView(os::Rect(0, 0, 375, 667));
        table->setRowHeight(60);
        table->registerClass<TwoLabelCell>(kIdentifier);
        root->addSubview(table);
    }
    Rows source;
    std::unique_ptr<os::View> root;
    os::TableView* table = nullptr;
};

void BM_TableFirstLayout(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Table t(rows);
        state.ResumeTiming();
        t.table->setDataSource(&t.source);
        t.table->layoutIfNeeded();
        benchmark::DoNotOptimize(t.table->visibleCells().size());
        state.PauseTiming();
        t.root.reset();
        state.ResumeTiming();
    }
}

void BM_TableScrollThroughAllRows(benchmark::State& state) {
    const int rows = int(state.range(0));
    long peakGrowth = 0;
    int cellsMade = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Table t(rows);
        TwoLabelCell::made = 0;
        t.table->setDataSource(&t.source);
        t.table->layoutIfNeeded();
        const long before = residentKilobytes();
        state.ResumeTiming();
        const double end = t.table->maximumContentOffset().y;
        // A screenful less a row per step, so every row shows at least once.
        for (double y = 0;; y += 667 - 60) {
            t.table->setContentOffset({0, std::min(y, end)});
            t.table->layoutIfNeeded();
            if (y >= end)
                break;
        }
        state.PauseTiming();
        peakGrowth = std::max(peakGrowth, residentKilobytes() - before);
        cellsMade = std::max(cellsMade, TwoLabelCell::made);
        if (t.table->indexPathsForVisibleRows().last().row != rows - 1)
            state.SkipWithError("the last row never showed");
        t.root.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["cells_made"] = cellsMade;
    state.counters["rss_growth_kB"] = double(peakGrowth);
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TableFirstLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableScrollThroughAllRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const long peak = residentKilobytes();
    std::printf("resident memory at exit: %ld kB\n", peak);
    return 0;
}
