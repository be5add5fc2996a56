// A table of two-label rows (title and detail) on the 375 x 667 screen:
// time to the first layout and to scroll through every row a screen at a
// time, for 1,000 and 10,000 rows, with the cells made by the whole run,
// first layout included (reuse keeps it at a screenful whatever the row
// count). Then the heap the table takes, counted from before its
// construction through the first layout and the whole scroll, for 1,000,
// 10,000 and 100,000 rows: the peak, what is left at the end, and both per
// row, so a cost per row shows as a figure that does not fall with the rows.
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
    int cellsMade = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Table t(rows);
        TwoLabelCell::made = 0;
        t.table->setDataSource(&t.source);
        t.table->layoutIfNeeded();
        state.ResumeTiming();
        tablebench::scrollTopToBottom(t.table);
        state.PauseTiming();
        cellsMade = std::max(cellsMade, TwoLabelCell::made);
        if (t.table->indexPathsForVisibleRows().last().row != rows - 1)
            state.SkipWithError("the last row never showed");
        t.root.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["cells_made"] = cellsMade;
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// Not timed: one construction, first layout and scroll per iteration, the
// heap sampled after each step.
void BM_TableHeapThroughScroll(benchmark::State& state) {
    const int rows = int(state.range(0));
    long long peak = 0;
    long long left = 0;
    for (auto _ : state) {
        const long long before = tablebench::heapBytesInUse();
        long long highest = 0;
        {
            auto sample = [&] { highest = std::max(highest, tablebench::heapBytesInUse() - before); };
            Table t(rows);
            t.table->setDataSource(&t.source);
            t.table->layoutIfNeeded();
            sample();
            tablebench::scrollTopToBottom(t.table, sample);
            if (t.table->indexPathsForVisibleRows().last().row != rows - 1)
                state.SkipWithError("the last row never showed");
            left = tablebench::heapBytesInUse() - before;
        }
        peak = std::max(peak, highest);
    }
    state.counters["rows"] = rows;
    state.counters["heap_peak_kB"] = double(peak) / 1024;
    state.counters["heap_end_kB"] = double(left) / 1024;
    state.counters["heap_peak_B_per_row"] = double(peak) / rows;
    state.counters["heap_end_B_per_row"] = double(left) / rows;
}

BENCHMARK(BM_TableFirstLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableScrollThroughAllRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableHeapThroughScroll)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // No peer here: the figures the other table benchmarks build on.
    return tablebench::runBenchmarks(argc, argv, [](const benchstats::RepetitionReporter& reporter) {
        for (const char* rows : {"1000", "10000"}) {
            const benchstats::Spread rate =
                benchstats::spreadOf(reporter.Counter(std::string("BM_TableScrollThroughAllRows/") + rows, "rows_per_s"));
            benchstats::verdict().figure(std::string("table scroll through ") + rows + " rows", rate.median, "rows/s");
        }
        const benchstats::Spread heap =
            benchstats::spreadOf(reporter.Counter("BM_TableHeapThroughScroll/100000", "heap_peak_B_per_row"));
        benchstats::verdict().figure("table heap peak at 100,000 rows", heap.median, "B/row");
    });
}
