#pragma once

// The two-label table the interface benchmarks scroll: rows of a title and
// a detail on the 375 x 667 screen, 60 points high.

#include "bench/bench_stats.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tablebench {

inline const QString kIdentifier = QStringLiteral("TwoLabel");

// The resident set in kB, from /proc.
inline long residentKilobytes() {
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

// The heap bytes in use (malloc's arenas and its mapped blocks), from glibc.
inline long long heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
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

// Scrolls from the top to the end a screenful less a row per step, so every row shows at least once.
// The end is read again at each step: rows that measure themselves as they show move it.
// afterStep, when given, runs after each step's layout.
inline void scrollTopToBottom(os::TableView* table, const std::function<void()>& afterStep = {}) {
    for (double y = table->minimumContentOffset().y;; y += 667 - 60) {
        const double end = table->maximumContentOffset().y;
        table->setContentOffset({0, std::min(y, end)});
        table->layoutIfNeeded();
        if (afterStep)
            afterStep();
        if (y >= table->maximumContentOffset().y)
            break;
    }
}

// The benchmarks' main: offscreen Qt, the registered benchmarks, `report`
// putting their figures into the verdict, and the resident memory at the
// end; the verdict's exit status.
inline int runBenchmarks(int argc, char** argv,
                         const std::function<void(const benchstats::RepetitionReporter&)>& report) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report(reporter);
    std::printf("resident memory at exit: %ld kB\n", residentKilobytes());
    return benchstats::verdict().exitStatus();
}

}  // namespace tablebench
