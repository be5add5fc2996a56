// What the round-based benchmarks share (each round times our side, then
// the reference side): running the event loop until a condition holds, the
// median of the rounds, and the closing line with the ratio of the medians.
#ifndef BENCH_BENCH_ROUNDS_H
#define BENCH_BENCH_ROUNDS_H

#include "bench/bench_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace benchrounds {

// How long a side may take before the benchmark gives up.
constexpr int kBoundMs = 30000;

// Runs the event loop until `done` holds; false after the bound.
inline bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > kBoundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The upper median; 0 without values.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// "<what>, median of <rounds>: <ours> 1.0 ms, <reference> 1.0 ms", then
// the ratio of the medians against the goal (at most `target`) into the
// verdict; the exit status: non-zero when a side has no rounds or no time.
inline int reportRatio(const char* what, const char* ours, const std::vector<double>& oursMs, const char* reference,
                       const std::vector<double>& referenceMs, double target) {
    const double our = median(oursMs);
    const double theirs = median(referenceMs);
    std::printf("%s, median of %zu and %zu rounds: %s %.1f ms, %s %.1f ms\n", what, oursMs.size(),
                referenceMs.size(), ours, our, reference, theirs);
    benchstats::verdict().compare(std::string(what) + " (" + ours + ")", reference, our, theirs,
                                  benchstats::Goal::atMost(target));
    return benchstats::verdict().exitStatus();
}

}  // namespace benchrounds

#endif
