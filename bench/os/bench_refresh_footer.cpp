// What the refresh header and the load-more footer cost a long list: the
// two-label table of bench_table_view scrolled from top to bottom a screen
// at a time, bare and with both attached, in the same iteration (taking
// turns at going first) so that both meet the same machine state.
// Counters: time per row of each, their ratio (goal: at most 1.1), the
// footer's loads (one: it is reached once), and the growth of resident
// memory over the dressed scroll (kB), which should not grow with the row
// count.
//
//   bench_refresh_footer [--benchmark_filter=...]

#include "bench/os/TableBench.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using tablebench::residentKilobytes;
using tablebench::scrollTopToBottom;
using tablebench::Table;

double secondsToScroll(Table& t) {
    const auto start = std::chrono::steady_clock::now();
    scrollTopToBottom(t.table);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScrollWithRefreshHeaderAndFooter(benchmark::State& state) {
    const int rows = int(state.range(0));
    double bareSeconds = 0;
    double dressedSeconds = 0;
    long peakGrowth = 0;
    int loads = 0;
    bool bareFirst = true;
    for (auto _ : state) {
        Table bare(rows);
        bare.table->setDataSource(&bare.source);
        bare.table->layoutIfNeeded();

        Table dressed(rows);
        dressed.table->setDataSource(&dressed.source);
        (new os::RefreshHeader([] {}))->attachTo(dressed.table);
        int iterationLoads = 0;
        (new os::LoadMoreFooter([&iterationLoads] { ++iterationLoads; }))->attachTo(dressed.table);
        dressed.table->layoutIfNeeded();

        // Taking turns at going first, neither gains from the other's warm caches.
        double bareTime = bareFirst ? secondsToScroll(bare) : 0;
        const long before = residentKilobytes();
        const double dressedTime = secondsToScroll(dressed);
        peakGrowth = std::max(peakGrowth, residentKilobytes() - before);
        if (!bareFirst)
            bareTime = secondsToScroll(bare);
        bareFirst = !bareFirst;
        loads = iterationLoads;

        bareSeconds += bareTime;
        dressedSeconds += dressedTime;
        state.SetIterationTime(dressedTime);
    }
    const double perRow = 1e9 / (double(rows) * double(state.iterations()));
    state.counters["rows"] = rows;
    state.counters["bare_ns_per_row"] = bareSeconds * perRow;
    state.counters["dressed_ns_per_row"] = dressedSeconds * perRow;
    state.counters["ratio"] = bareSeconds > 0 ? dressedSeconds / bareSeconds : 0;
    state.counters["footer_loads"] = loads;
    state.counters["rss_growth_kB"] = double(peakGrowth);
}

BENCHMARK(BM_ScrollWithRefreshHeaderAndFooter)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tablebench::runBenchmarks(argc, argv, [](const benchstats::RepetitionReporter& reporter) {
        for (const char* rows : {"1000", "10000"})
            reporter.PrintCounterRatio(std::string("scroll with refresh header and load-more footer, ") + rows +
                                           " rows (time)",
                                       "bare table", std::string("BM_ScrollWithRefreshHeaderAndFooter/") + rows,
                                       "ratio", benchstats::Goal::atMost(1.1));
    });
}
