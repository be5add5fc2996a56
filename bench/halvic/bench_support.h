// What the core's comparison benchmarks share: the start-up of the core and
// of the library, and a reporter that keeps the median rates for the ratios.
#ifndef BENCH_HALVIC_BENCH_SUPPORT_H
#define BENCH_HALVIC_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../bench_stats.h"
#include "logwrapper.h"
#include "msgqueue.h"
#include "threadmgr.h"
#include "threadwrapper.h"

namespace hvbench {

// Prints the usual table and keeps, by "function" or "function/args", the
// median rate (bytes or items per second) of each benchmark.
class MedianRateReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    MedianRateReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            for (const char* counter : {"bytes_per_second", "items_per_second"}) {
                auto it = run.counters.find(counter);
                if (it != run.counters.end())
                    m_rates[name] = it->second.value;
            }
        }
    }

    // 0 when the benchmark did not run.
    double Rate(const std::string& inName) const
    {
        auto it = m_rates.find(inName);
        return it == m_rates.end() ? 0.0 : it->second;
    }

    // Ours against theirs into the verdict: the throughput ratio (our rate
    // over theirs) or, with `inTime`, the time ratio (their rate over ours).
    // A side without a rate fails the run.
    void Report(const std::string& inPath, const std::string& inPeer, const std::string& inOurs,
                const std::string& inTheirs, const benchstats::Goal& inGoal, bool inTime = false) const
    {
        const double ours = Rate(inOurs);
        const double theirs = Rate(inTheirs);
        if (ours <= 0 || theirs <= 0) {
            benchstats::verdict().failed(inPath + " / " + inPeer, (ours <= 0 ? inOurs : inTheirs) + " gave no figure");
            return;
        }
        benchstats::verdict().ratio(inPath, inPeer, inTime ? theirs / ours : ours / theirs, inGoal);
    }

private:
    std::map<std::string, double> m_rates;
};

// Quiets the core's log (it writes to standard error), makes the calling
// thread the core's main thread, and hands the command line to the library.
// Repetitions run interleaved in random order, so that a change of machine
// load does not decide a ratio; a flag given on the command line wins.
inline void InitCoreBenchmarks(int argc, char** argv)
{
    CLogWrapper::Instance()->SetLevel(0);
    CThreadManager::Instance();
    benchstats::Initialize(argc, argv);
}

// A message running a function on a core thread.
class FnMsg : public IMsg {
public:
    explicit FnMsg(std::function<void()> fn) : m_fn(std::move(fn)) {}
    int OnEventFire() override
    {
        m_fn();
        return 0;
    }

private:
    std::function<void()> m_fn;
};

// Runs fn on a core thread and returns once it ran.
inline void RunOn(CThreadWrapper* thread, std::function<void()> fn)
{
    thread->GetMsgQueue()->Send(new FnMsg(std::move(fn)));
}

} // namespace hvbench

#endif
