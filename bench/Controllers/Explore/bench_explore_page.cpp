// What the explore page costs a long list of columns: the page with 30 and
// 300 generated course columns (four course sets each) scrolled from top to
// bottom a screen at a time, against a bare os::CollectionView of as many
// two-label items in the same iteration (taking turns at going first).
// Both keep the same number of cells alive at both sizes.
// Counters: time per item of each and their ratio (goal: at most 1.5), the
// cells each made, and the growth of resident memory over each scroll (kB)
// and its ratio (goal: at most 1.2).
//
//   bench_explore_page [--benchmark_filter=...]

#include "Controllers/Explore/TLChannelsData.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/TLExploreViewController.h"
#include "Helpers/TLConfig.h"
#include "os/foundation/Paths.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "bench/bench_stats.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Shared by the generated columns and the bare grid's sections, so both sides scroll the same
// number of items: 30 columns make 120 on each.
constexpr int kItemsPerColumn = 4;
const QString kIdentifier = QStringLiteral("TwoLabel");

// Reads the VmRSS line of the process status. When the file can't be opened or holds no such line
// the result is 0, and the growth computed from it is then 0 as well.
long residentKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            // The offset skips the six characters of the label; strtol passes over the blanks
            // after it and stops at the unit.
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

class TwoLabelCell : public os::CollectionViewCell {
public:
    explicit TwoLabelCell(const os::Rect& frame = {}) : os::CollectionViewCell(frame) {
        title = new os::Label();
        detail = new os::Label();
        contentView()->addSubview(title);
        contentView()->addSubview(detail);
        ++made;
    }
    void layoutSubviews() override {
        os::CollectionViewCell::layoutSubviews();
        const os::Rect b = contentView()->bounds();
        title->setFrame(os::Rect(0, 0, b.width(), b.height() / 2));
        detail->setFrame(os::Rect(0, b.height() / 2, b.width(), b.height() / 2));
    }
    os::Label* title;
    os::Label* detail;
    // Counts constructions, not reuses, over all instances, so it has to be set back to 0 before a
    // scroll whose cells are to be counted.
    static inline int made = 0;
};

// The bare grid: the same items in as many sections, sized like the page's.
class BareItems : public os::CollectionViewDataSource, public os::CollectionViewDelegateFlowLayout {
public:
    explicit BareItems(int sections) : m_sections(sections) {}
    int numberOfSectionsInCollectionView(os::CollectionView*) override { return m_sections; }
    int numberOfItemsInSection(os::CollectionView*, int) override { return kItemsPerColumn; }
    // The cast relies on TwoLabelCell being registered under kIdentifier before the first layout.
    // Both texts are set on each call because a reused cell still holds those of its former item.
    // Section 2, item 3 is titled "Course 11" (2 * 4 + 3).
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* view, const os::IndexPath& path) override {
        auto* cell = static_cast<TwoLabelCell*>(view->dequeueReusableCellWithReuseIdentifier(kIdentifier, path));
        cell->title->setText(QStringLiteral("Course %1").arg(path.section * kItemsPerColumn + path.item()));
        cell->detail->setText(QStringLiteral("%1 students").arg(path.item() * 7));
        return cell;
    }
    std::optional<os::Size> sizeForItemAtIndexPath(os::CollectionView*, os::CollectionViewLayout*,
                                                   const os::IndexPath&) override {
        // With insets of 15 on both sides a 375-point row leaves 345, room for two items of 165
        // but not three, so the four items of a section take at least two rows.
        return os::Size(165, 146);
    }
    std::optional<os::EdgeInsets> insetForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                         int) override {
        return os::EdgeInsets(0, 15, 0, 15);
    }
    std::optional<os::Size> referenceSizeForHeaderInSection(os::CollectionView*, os::CollectionViewLayout*,
                                                            int) override {
        return os::Size(375, 50);
    }

private:
    int m_sections;
};

// Course ids run on across the columns, so none repeats: column 2, item 3 gets 2 * 4 + 3 = 11, the
// number the bare grid shows at the same place.
TLExploreViewController::ChannelList generatedColumns(int count) {
    TLExploreViewController::ChannelList columns;
    for (int c = 0; c < count; ++c) {
        auto column = std::make_shared<TLChannelsData>();
        column->title = QStringLiteral("Column %1").arg(c);
        column->type = QStringLiteral("course");
        for (int i = 0; i < kItemsPerColumn; ++i) {
            auto record = std::make_shared<TLCourseInfoData>();
            record->courseId = QString::number(c * kItemsPerColumn + i);
            record->title = QStringLiteral("Course %1").arg(record->courseId);
            record->studentNum = QString::number(i * 7);
            record->minCoursePrice = QStringLiteral("9.00");
            column->data.append(record);
        }
        columns.append(column);
    }
    return columns;
}

// Lays the view out first, since the end offset depends on the content's size. Each step is 521
// points, one item height less than the screen, so neighbouring stops overlap. With offsets from 0
// to 1200 the stops are 0, 521, 1042 and 1200.
void scrollTopToBottom(os::CollectionView* view) {
    view->layoutIfNeeded();
    const double end = view->maximumContentOffset().y;
    for (double y = view->minimumContentOffset().y;; y += 667 - 146) {
        view->setContentOffset({0, std::min(y, end)});
        view->layoutIfNeeded();
        // Tested after the layout, so the bottom is laid out too, and content shorter than the
        // screen still gets one pass.
        if (y >= end)
            break;
    }
}

struct Measured {
    double seconds = 0;
    long growth = 0;
};

// The memory readings stay outside the timed span, while the layout at the top of the scroll falls
// inside it. A resident set that shrinks, say from 52000 to 51800 kB, counts as no growth.
Measured measure(os::CollectionView* view) {
    const long before = residentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    scrollTopToBottom(view);
    Measured m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.growth = std::max(0L, residentKilobytes() - before);
    return m;
}

// Each iteration builds both views anew, so neither side starts with cells left from an earlier
// scroll. The bare grid's results reach the report only through the counters.
void BM_ScrollExplorePage(benchmark::State& state) {
    const int columns = int(state.range(0));
    const int items = columns * kItemsPerColumn;
    double bareSeconds = 0;
    double pageSeconds = 0;
    long bareGrowth = 0;
    long pageGrowth = 0;
    int bareCells = 0;
    int pageCells = 0;
    bool bareFirst = true;
    for (auto _ : state) {
        auto root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));
        // Inside the loop this name hides the item count declared above; the counters after the
        // loop use the count again.
        BareItems items(columns);
        auto* bare = new os::CollectionView(os::Rect(0, 0, 375, 667));
        bare->registerClass<TwoLabelCell>(kIdentifier);
        bare->setDataSource(&items);
        bare->setDelegate(&items);
        root->addSubview(bare);

        auto page = std::make_unique<TLExploreViewController>();
        page->loadViewIfNeeded();
        page->view()->setFrame(os::Rect(0, 0, 375, 667));
        // The columns are generated and handed over before either measurement, so building the
        // records is not part of the page's time.
        page->setChannals(generatedColumns(columns));

        TwoLabelCell::made = 0;
        // When the page goes first this holds zeros until the bare grid is measured below; either
        // way each side is scrolled once per iteration.
        Measured bareRun = bareFirst ? measure(bare) : Measured{};
        const Measured pageRun = measure(page->collectionView());
        if (!bareFirst)
            bareRun = measure(bare);
        bareFirst = !bareFirst;
        bareCells = TwoLabelCell::made;
        // The page's cells carry no counter of their own, so those waiting for reuse and those in
        // view are added up instead.
        pageCells = page->collectionView()->reusableCellCount() + int(page->collectionView()->visibleCells().size());

        bareSeconds += bareRun.seconds;
        pageSeconds += pageRun.seconds;
        // The largest growth is kept rather than a sum, because memory freed by one iteration can
        // be reused by the next, which then shows little growth.
        bareGrowth = std::max(bareGrowth, bareRun.growth);
        pageGrowth = std::max(pageGrowth, pageRun.growth);
        // Manual timing needs this in each iteration; only the page's scroll is reported as the
        // benchmark's time, without the setup or the bare grid.
        state.SetIterationTime(pageRun.seconds);
    }
    // Turns summed seconds into nanoseconds per item: 0.006 s over 10 iterations of 120 items
    // gives 5000.
    const double perItem = 1e9 / (double(items) * double(state.iterations()));
    state.counters["items"] = items;
    state.counters["bare_ns_per_item"] = bareSeconds * perItem;
    state.counters["page_ns_per_item"] = pageSeconds * perItem;
    state.counters["ratio"] = bareSeconds > 0 ? pageSeconds / bareSeconds : 0;
    state.counters["bare_cells"] = bareCells;
    state.counters["page_cells"] = pageCells;
    state.counters["bare_rss_growth_kB"] = double(bareGrowth);
    state.counters["page_rss_growth_kB"] = double(pageGrowth);
    // The added 1 avoids a division by zero and makes two scrolls without growth compare as 1;
    // growths of 99 and 49 kB give 100 / 50 = 2.
    state.counters["rss_ratio"] = double(pageGrowth + 1) / double(bareGrowth + 1);
}

// The arguments count columns, so the runs scroll 120 and 1200 items.
BENCHMARK(BM_ScrollExplorePage)->Arg(30)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The page reads and writes its data cache: a private root of its own.
    QTemporaryDir root;
    os::paths::setDataRoot(root.path());
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // These strings must stay in step with the arguments the benchmark is registered with, since
    // they form the names its counters are asked for by.
    for (const char* items : {"30", "300"}) {
        const std::string name = std::string("BM_ScrollExplorePage/") + items;
        reporter.PrintCounterRatio(std::string("explore page scroll, ") + items + " items (time per item)",
                                   "bare collection view", name, "ratio", benchstats::Goal::atMost(1.5));
        reporter.PrintCounterRatio(std::string("explore page scroll, ") + items + " items (memory growth)",
                                   "bare collection view", name, "rss_ratio", benchstats::Goal::atMost(1.2));
    }
    return benchstats::verdict().exitStatus();
}
