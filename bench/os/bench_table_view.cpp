// A table of two-label rows (title and detail) on the 375 x 667 screen:
// time to the first layout and to scroll through every row a screen at a
// time, for 1,000 and 10,000 rows. Counters: cells made by the whole run,
// first layout included (reuse keeps it at a screenful whatever the row
// count), and the growth of resident memory over the scroll (kB).
//
//   bench_table_view [--benchmark_filter=...]

#include "bench/os/TableBench.h"

#include <algorithm>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using tablebench::residentKilobytes;
using tablebench::Table;
using tablebench::TwoLabelCell;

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
        tablebench::scrollTopToBottom(t.table);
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

int main(int argc, char** argv) { return tablebench::runBenchmarks(argc, argv); }
