// What every comparison benchmark reports: each side's time per iteration in
// every repetition, and the ratio of two sides taken repetition by repetition
// (the repetitions run interleaved), as a median with its spread.
#ifndef BENCH_BENCH_STATS_H
#define BENCH_BENCH_STATS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchstats {

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
    size_t count = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    s.count = n;
    return s;
}

// Prints the usual table and keeps, by "function" or "function/args", the
// time per iteration (seconds) of every repetition and its counters.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double iterations = static_cast<double>(run.iterations);
            m_real[name].push_back(run.real_accumulated_time / iterations);
            m_cpu[name].push_back(run.cpu_accumulated_time / iterations);
            for (const auto& [counter, value] : run.counters)
                m_counters[name][counter].push_back(value.value);
        }
    }

    // Empty when the benchmark did not run.
    const std::vector<double>& Times(const std::string& name, bool cpu = false) const
    {
        const auto& times = cpu ? m_cpu : m_real;
        auto it = times.find(name);
        return it == times.end() ? kNone : it->second;
    }
    const std::vector<double>& Counter(const std::string& name, const std::string& counter) const
    {
        auto it = m_counters.find(name);
        if (it == m_counters.end())
            return kNone;
        auto c = it->second.find(counter);
        return c == it->second.end() ? kNone : c->second;
    }

    // Time of a over time of b, pairing their repetitions in order.
    Spread Ratio(const std::string& a, const std::string& b, bool cpu = false) const
    {
        const std::vector<double>& ta = Times(a, cpu);
        const std::vector<double>& tb = Times(b, cpu);
        std::vector<double> ratios;
        for (size_t i = 0; i < ta.size() && i < tb.size(); ++i) {
            if (tb[i] > 0)
                ratios.push_back(ta[i] / tb[i]);
        }
        return spreadOf(ratios);
    }

    // "ratio <label>: 1.23 (1.10 to 1.31 over 5 repetitions)", and against a
    // goal (> 0) whether the median meets it. False when either side is missing.
    bool PrintRatio(const char* label, const std::string& a, const std::string& b, bool cpu = false,
                    double goal = 0) const
    {
        const Spread s = Ratio(a, b, cpu);
        if (s.count == 0)
            return false;
        std::printf("ratio %s (%s time): %.2f (%.2f to %.2f over %zu repetitions)", label, cpu ? "CPU" : "real",
                    s.median, s.min, s.max, s.count);
        if (goal > 0)
            std::printf(" (goal <= %.2f): %s", goal, s.median <= goal ? "met" : "NOT met");
        std::printf("\n");
        return true;
    }

private:
    static inline const std::vector<double> kNone;
    std::map<std::string, std::vector<double>> m_real;
    std::map<std::string, std::vector<double>> m_cpu;
    std::map<std::string, std::map<std::string, std::vector<double>>> m_counters;
};

// Hands the command line to the library with the repetitions interleaved in
// random order, so that a change of machine load does not decide a ratio; a
// flag given on the command line wins. False after an unknown argument.
inline bool Initialize(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

}  // namespace benchstats

#endif
