// The live chat list against a bare table with one label per row, in the
// same run: rows arrive one at a time as the room sends them (a third with
// emoji codes), each side inserting the row and showing it at the bottom;
// then the table scrolls from the top to the end a screenful at a time. Reported: time per row of each side and their ratio (goal <= 1.5),
// and the heap either side holds per row at 1,000 and 5,000 rows (flat: the
// figure does not grow with the rows).
//
//   bench_lumbrix_chat_list [--benchmark_filter=...]

#include "LumbrixClassroom/ChatTableViewController.h"
#include "bench/bench_stats.h"
#include "bench/os/TableBench.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Measures two ways of showing a growing chat list: the real view controller fed through
// notifications, and a plain table with one label per row. Both sides add all their rows in the
// constructor and offer table(), so the templates runSide and heapSide can drive either one alike:
// build, scroll to the end, tear down. main never enters Qt's event loop, so objects waiting in
// deleteLater are released by an explicit flush after each row, during the scroll and after a
// timed teardown. main then turns the collected figures into ratios and an exit status.
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Chat texts of several lengths; every third row holds emoji codes.
const std::vector<QString>& texts() {
    // The lambda runs on the first call only; later calls return the same vector. main makes that
    // first call before the benchmarks start, so building the texts is neither timed nor counted
    // as heap.
    static const std::vector<QString> all = [] {
        std::vector<QString> t;
        for (int i = 0; i < 5000; ++i) {
            // The text is repeated one to four times depending on the row: row 0 holds one copy,
            // row 3 holds four, and row 4 starts again with one.
            QString text = QStringLiteral("第%1条 消息 message ").arg(i).repeated(1 + i % 4);
            if (i % 3 == 0)
                text += QStringLiteral("[aha][good] ok [rose]");
            t.push_back(text);
        }
        return t;
    }();
    return all;
}

// The row must be below 5,000, the size of texts(), because the index is not checked. Every
// fiftieth row, starting with row 0, gets the role spadmin. The time is sent as text and grows by
// 30 per row, so row 2 carries 1767225660.
QVariantMap chatRow(int i) {
    return {{QStringLiteral("msg"), texts()[size_t(i)]},
            {QStringLiteral("nickname"), QStringLiteral("Ann")},
            {QStringLiteral("role"), i % 50 == 0 ? QStringLiteral("spadmin") : QStringLiteral("user")},
            {QStringLiteral("time"), QString::number(1767225600 + i * 30)}};
}

struct ChatSide {
    explicit ChatSide(int rows) {
        root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));
        list = std::make_unique<ChatTableViewController>();
        list->view()->setFrame(root->bounds());
        root->addSubview(list->view());
        for (int i = 0; i < rows; ++i) {
            // Rows reach the list only as posted notifications, with the row nested under "mess",
            // so the cost of delivery and of the controller's own handling is part of the
            // measurement.
            os::NotificationCenter::defaultCenter().post(QStringLiteral("chat"), {},
                                                         {{QStringLiteral("mess"), chatRow(i)}});
            // Laying out after each row keeps the work from being merged into one pass at the end,
            // which would hide the cost of rows arriving singly.
            list->tableView()->layoutIfNeeded();
            deleteDeferred();
        }
    }
    // The controller goes first, while the root view that holds its view still exists. Declaring
    // root before list gives the same order, so keep both if members are moved.
    ~ChatSide() {
        list.reset();
        root.reset();
    }
    os::TableView* table() const { return list->tableView(); }
    std::unique_ptr<os::View> root;
    std::unique_ptr<ChatTableViewController> list;
};

// The bare side: one label per row, the same texts and the same append path.
class LabelRows : public os::TableViewDataSource, public os::TableViewDelegate {
public:
    int numberOfRowsInSection(os::TableView*, int) override { return int(shown.size()); }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& path) override {
        auto* cell = table->dequeueReusableCellWithIdentifier(tablebench::kIdentifier, path);
        // Cells are reused, so the text has to be set on every request; otherwise a cell would
        // still show the row it served before.
        cell->textLabel()->setText(shown[size_t(path.row)]);
        return cell;
    }
    // Heights are looked up, not worked out from the text. The vector must therefore have an entry
    // for each row in shown, at the same index.
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& path) override {
        return heights[size_t(path.row)];
    }
    std::vector<QString> shown;
    std::vector<double> heights;
};

// The table is given the address of source, so an object of this type must stay where it was
// built. source is declared before root and is therefore destroyed after it, which keeps the data
// source valid while the views are torn down.
struct LabelSide {
    explicit LabelSide(int rows) {
        root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));
        tableView = new os::TableView(os::Rect(0, 0, 375, 667));
        tableView->registerClass<tablebench::TwoLabelCell>(tablebench::kIdentifier);
        tableView->setDataSource(&source);
        tableView->setDelegate(&source);
        root->addSubview(tableView);
        for (int i = 0; i < rows; ++i) {
            // The text and the height go in before the insert, since the table asks the source for
            // the row count, height and cell of the new row.
            source.shown.push_back(texts()[size_t(i)]);
            source.heights.push_back(44);
            tableView->insertRowsAtIndexPaths({os::IndexPath::forRow(i, 0)}, os::TableViewRowAnimation::None);
            tableView->scrollToRowAtIndexPath(os::IndexPath::forRow(i, 0), os::TableViewScrollPosition::Bottom, true);
            tableView->layoutIfNeeded();
            deleteDeferred();
        }
    }
    os::TableView* table() const { return tableView; }
    LabelRows source;
    std::unique_ptr<os::View> root;
    os::TableView* tableView = nullptr;
};

template <typename Side>
void runSide(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        // Building the side is inside the timed part, as adding the rows is the main thing
        // measured. Holding it by pointer lets the teardown happen at a chosen point below.
        auto side = std::make_unique<Side>(rows);
        tablebench::scrollTopToBottom(side->table(), deleteDeferred);
        if (side->table()->numberOfRowsInSection(0) != rows)
            state.SkipWithError("rows lost");
        // Teardown is left out of the time, and the flush comes before timing resumes so that
        // leftover deletions do not burden the next round.
        state.PauseTiming();
        side.reset();
        deleteDeferred();
        state.ResumeTiming();
    }
    // The row total is divided by the elapsed time and the result inverted, giving time per row:
    // 5,000 rows in 2 s come out as 0.0004 s. Multiplying by the iterations matches a time that
    // covers all of them.
    state.counters["us_per_row"] = benchmark::Counter(
        double(rows) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChatList(benchmark::State& state) { runSide<ChatSide>(state); }
void BM_LabelTable(benchmark::State& state) { runSide<LabelSide>(state); }

template <typename Side>
void heapSide(benchmark::State& state) {
    const int rows = int(state.range(0));
    long long held = 0;
    for (auto _ : state) {
        const long long before = tablebench::heapBytesInUse();
        Side side(rows);
        tablebench::scrollTopToBottom(side.table(), deleteDeferred);
        // Read while the side is still alive, after scrolling, so it covers the rows and whatever
        // the scroll left allocated. Each round overwrites the figure, so the last one is
        // reported.
        held = tablebench::heapBytesInUse() - before;
    }
    state.counters["heap_B_per_row"] = double(held) / rows;
}
void BM_ChatHeap(benchmark::State& state) { heapSide<ChatSide>(state); }
void BM_LabelHeap(benchmark::State& state) { heapSide<LabelSide>(state); }

BENCHMARK(BM_ChatList)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LabelTable)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// Two sizes are needed because main compares the bytes per row at 1,000 and 5,000 rows; the names
// it looks up end in these numbers.
BENCHMARK(BM_ChatHeap)->Arg(1000)->Arg(5000)->Iterations(1);
BENCHMARK(BM_LabelHeap)->Arg(1000)->Arg(5000)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept. The default has to be set before QApplication is
    // constructed, because that is when Qt picks its platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    os::setAnimationsEnabled(false);
    texts();
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The flag selects CPU time when true and real time when false, so the same pair is reported
    // twice against the goal of 1.5.
    reporter.PrintRatio("5,000 chat rows, chat list / label table", "BM_ChatList/5000", "BM_LabelTable/5000", false,
                        1.5);
    reporter.PrintRatio("5,000 chat rows, chat list / label table", "BM_ChatList/5000", "BM_LabelTable/5000", true,
                        1.5);
    for (const char* side : {"BM_ChatHeap", "BM_LabelHeap"}) {
        const auto& small = reporter.Counter(std::string(side) + "/1000", "heap_B_per_row");
        const auto& large = reporter.Counter(std::string(side) + "/5000", "heap_B_per_row");
        // A filter on the command line can leave out either size, and then there is no figure to
        // compare and the line is skipped. A ratio near 1 means the heap per row stays flat; 0 is
        // printed when the small figure is not positive.
        if (!small.empty() && !large.empty())
            std::printf("%s heap per row: %.0f B at 1,000 rows, %.0f B at 5,000 (ratio %.2f)\n", side, small.front(),
                        large.front(), small.front() > 0 ? large.front() / small.front() : 0.0);
    }
    return benchstats::verdict().exitStatus();
}
