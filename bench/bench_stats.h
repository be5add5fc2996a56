// What every comparison benchmark reports: each side's time per iteration in
// every repetition, and the ratio of two sides taken repetition by repetition
// (the repetitions run interleaved), as a median with its spread; and the
// verdict every benchmark ends with (its ratios against their goals, and an
// exit status that fails when a side failed or gave no figure).
#ifndef BENCH_BENCH_STATS_H
#define BENCH_BENCH_STATS_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchstats {

// A ratio's goal: at most (time, CPU, memory) or at least (throughput) a
// value, or none (a ratio shown for reading only).
struct Goal {
    enum class Kind { None, AtMost, AtLeast };
    Kind kind = Kind::None;
    double value = 0;

    static Goal atMost(double value) { return {Kind::AtMost, value}; }
    static Goal atLeast(double value) { return {Kind::AtLeast, value}; }
    static Goal none() { return {}; }

    bool metBy(double ratio) const
    {
        return kind == Kind::None || (kind == Kind::AtMost ? ratio <= value : ratio >= value);
    }
    std::string text() const
    {
        if (kind == Kind::None)
            return "-";
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s %.2f", kind == Kind::AtMost ? "<=" : ">=", value);
        return buffer;
    }
};

// The ratios a benchmark measured and the sides that failed. Every ratio
// prints a line for a person and one for scripts/bench's table:
//   @ratio<TAB>path<TAB>peer<TAB>ratio<TAB>goal<TAB>met
// A missed goal is reported, not an error; a side that failed or gave no
// figure fails the run.
class Verdict {
public:
    static Verdict& current()
    {
        static Verdict verdict;
        return verdict;
    }

    // The ratio of `path` to `peer` (ours over theirs; a rate over a rate
    // for throughput). Not finite or not above 0: no figure, a failure.
    void ratio(const std::string& path, const std::string& peer, double ratio, const Goal& goal,
               const std::string& detail = {})
    {
        if (!std::isfinite(ratio) || ratio <= 0) {
            failed(path + " / " + peer, "no figure");
            return;
        }
        const bool met = goal.metBy(ratio);
        const char* verdict = goal.kind == Goal::Kind::None ? "-" : met ? "met" : "NOT met";
        std::printf("ratio %s / %s: %.2f%s%s (goal %s): %s\n", path.c_str(), peer.c_str(), ratio,
                    detail.empty() ? "" : " ", detail.c_str(), goal.text().c_str(), verdict);
        std::printf("@ratio\t%s\t%s\t%.2f\t%s\t%s\n", path.c_str(), peer.c_str(), ratio, goal.text().c_str(), verdict);
        ++m_ratios;
        std::fflush(stdout);
    }

    // Ours and theirs as measured (both must be above 0).
    void compare(const std::string& path, const std::string& peer, double ours, double theirs, const Goal& goal,
                 const std::string& detail = {})
    {
        if (!(ours > 0) || !(theirs > 0)) {
            failed(path + " / " + peer, !(ours > 0) ? "our side gave no figure" : "the peer gave no figure");
            return;
        }
        ratio(path, peer, ours / theirs, goal, detail);
    }

    // A figure of a benchmark without a peer (a rate, a size).
    void figure(const std::string& path, double value, const std::string& unit)
    {
        if (!std::isfinite(value) || value <= 0) {
            failed(path, "no figure");
            return;
        }
        std::printf("figure %s: %.4g %s\n", path.c_str(), value, unit.c_str());
        std::printf("@ratio\t%s\t-\t%.4g %s\t-\t-\n", path.c_str(), value, unit.c_str());
        ++m_ratios;
        std::fflush(stdout);
    }

    // A side that failed: the run exits non-zero.
    void failed(const std::string& what, const std::string& why)
    {
        std::printf("FAILED %s: %s\n", what.c_str(), why.c_str());
        std::printf("@ratio\t%s\t-\t-\t-\tFAILED (%s)\n", what.c_str(), why.c_str());
        ++m_failures;
        std::fflush(stdout);
    }

    // 0 when every side gave its figure and at least one ratio was
    // measured, else 1.
    int exitStatus()
    {
        if (m_ratios == 0 && m_failures == 0)
            failed("benchmark", "no ratio measured");
        std::fflush(stdout);
        return m_failures == 0 ? 0 : 1;
    }

private:
    int m_ratios = 0;
    int m_failures = 0;
};

inline Verdict& verdict() { return Verdict::current(); }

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

// The median (the mean of the middle two of an even count); 0 without values.
inline double medianOf(std::vector<double> values) { return spreadOf(std::move(values)).median; }

// Prints the usual table and keeps, by "function" or "function/args", the
// time per iteration (seconds) of every repetition and its counters.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal (the library does not apply its colour flag
    // to a reporter handed to it).
    RepetitionReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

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

    // The median ratio of a to b (time, or CPU time), with its spread, into
    // the verdict; `label` is "path / peer". Either side missing (skipped,
    // failed, filtered out) fails the run. False then.
    bool PrintRatio(const char* label, const std::string& a, const std::string& b, bool cpu = false,
                    double goal = 0) const
    {
        return PrintRatio(label, a, b, cpu, goal > 0 ? Goal::atMost(goal) : Goal::none());
    }
    bool PrintRatio(const std::string& label, const std::string& a, const std::string& b, bool cpu,
                    const Goal& goal) const
    {
        std::string path = label;
        std::string peer = b;
        if (const size_t slash = label.rfind(" / "); slash != std::string::npos) {
            path = label.substr(0, slash);
            peer = label.substr(slash + 3);
        }
        path += cpu ? " (CPU time)" : " (real time)";
        const Spread s = Ratio(a, b, cpu);
        if (s.count == 0) {
            verdict().failed(path + " / " + peer,
                             Times(a, cpu).empty() ? a + " gave no figure" : b + " gave no figure");
            return false;
        }
        char detail[96];
        std::snprintf(detail, sizeof detail, "(%.2f to %.2f over %zu repetitions)", s.min, s.max, s.count);
        verdict().ratio(path, peer, s.median, goal, detail);
        return true;
    }

    // The median of a counter's repetitions (say a ratio the benchmark
    // measured inside one iteration) into the verdict.
    bool PrintCounterRatio(const std::string& path, const std::string& peer, const std::string& name,
                           const std::string& counter, const Goal& goal) const
    {
        const Spread s = spreadOf(Counter(name, counter));
        if (s.count == 0) {
            verdict().failed(path + " / " + peer, name + " gave no figure");
            return false;
        }
        char detail[96];
        std::snprintf(detail, sizeof detail, "(%.2f to %.2f over %zu repetitions)", s.min, s.max, s.count);
        verdict().ratio(path, peer, s.median, goal, detail);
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
    // Lines reach a pipe as they are printed, even if the program dies later.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
