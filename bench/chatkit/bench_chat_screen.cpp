// The kit's chat screen against a plain table of label cells with the same
// rows in the same run: 5,000 mixed messages arrive in pages of 20 above
// the present ones (the older-messages path, the offset kept each time),
// then the table scrolls through them a screenful at a time. Reported: time
// per row of each side and their ratio (goal <= 1.5), the median of seven
// interleaved repetitions: one of the kit's is the first showing of these
// records, which formats every badge and text, and a shared machine
// disturbs some; and the heap either
// side holds per row after the scroll at 1,000 and 5,000 rows (flat: the
// figure does not grow with the rows).
//
//   bench_chat_screen [--benchmark_filter=...]

#include "ChatKit/QVMessageTableViewController.h"
#include "ChatKit/QVMessageTableViewCell.h"
#include "bench/bench_stats.h"
#include "bench/os/TableBench.h"
#include "os/ui/Animation.h"
#include "os/ui/Label.h"

#include <QApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPage = 20;

// What the app's event loop does between frames: views dropped with
// deleteLater() go. (processEvents() alone keeps them, and every later
// object deletion then walks the growing queue of posted events.)
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Text of several lengths, tag lines, voice, emotion, location and link cards.
QList<QVMessagePtr> mixedMessages(int count) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600);
    QList<QVMessagePtr> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QDateTime at = now.addSecs(i * 30);
        QVMessagePtr m;
        switch (i % 8) {
        case 0:
        case 1:
        case 2:
            m = QVMessage::initWithText(QString(QStringLiteral("第%1条 message text ")).arg(i).repeated(1 + i % 5),
                                        QStringLiteral("Ann"), at);
            break;
        case 3:
            m = QVMessage::initWithTagMessage(QStringLiteral("Ann joined the class"), at);
            break;
        case 4:
            m = QVMessage::initWithVoicePath({}, QStringLiteral("http://127.0.0.1/v.mp3"), QStringLiteral("7"),
                                             QStringLiteral("Ann"), at, true);
            break;
        case 5:
            m = QVMessage::initWithEmotionPath({}, QStringLiteral("Ann"), at);
            break;
        case 6:
            m = QVMessage::initWithLocalPositionPhoto(os::Image::withColor(Qt::gray, {60, 40}),
                                                      QStringLiteral("1 Main Street"), QVGeoLocation{1, 2},
                                                      QStringLiteral("Ann"), at);
            break;
        default:
            m = QVMessage::initWithTitle(QStringLiteral("A lesson"), QStringLiteral("Its summary"), {},
                                         QStringLiteral("http://127.0.0.1/l"), QStringLiteral("Ann"), at);
            break;
        }
        m->setBubbleMessageType(i % 3 == 0 ? QVBubbleMessageTypeSending : QVBubbleMessageTypeReceiving);
        list.append(m);
    }
    return list;
}

const QList<QVMessagePtr>& conversation() {
    static const QList<QVMessagePtr> messages = mixedMessages(5000);
    return messages;
}

// Runs the main queue until `flag` is set, views' deferred deletions
// included (as the app's own loop does between frames).
void waitFor(const bool& flag) {
    while (!flag) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        deleteDeferred();
    }
}

// The kit's side: the chat screen's view, its older-messages insertion.
struct KitScreen {
    explicit KitScreen(int rows) {
        screen = std::make_unique<QVMessageTableViewController>();
        root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));
        screen->view()->setFrame(root->bounds());
        root->addSubview(screen->view());
        const QList<QVMessagePtr> all = conversation().mid(0, rows);
        for (int end = rows; end > 0; end -= kPage) {
            const int start = std::max(0, end - kPage);
            bool done = false;
            screen->insertOldMessages(all.mid(start, end - start), [&] { done = true; });
            waitFor(done);
        }
    }
    os::TableView* table() const { return screen->messageTableView(); }
    std::unique_ptr<os::View> root;
    std::unique_ptr<QVMessageTableViewController> screen;
};

// The plain side: label cells of the same heights, the pages inserted at
// the top with the same offset correction.
class LabelRows : public os::TableViewDataSource, public os::TableViewDelegate {
public:
    int numberOfRowsInSection(os::TableView*, int) override { return int(texts.size()); }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& path) override {
        auto* cell = table->dequeueReusableCellWithIdentifier(tablebench::kIdentifier, path);
        cell->textLabel()->setText(texts[size_t(path.row)]);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& path) override {
        return heights[size_t(path.row)];
    }
    std::vector<QString> texts;
    std::vector<double> heights;
};

struct LabelScreen {
    explicit LabelScreen(int rows) {
        root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667));
        table = new os::TableView(os::Rect(0, 0, 375, 667));
        table->registerClass<tablebench::TwoLabelCell>(tablebench::kIdentifier);
        table->setDataSource(&rows_);
        table->setDelegate(&rows_);
        root->addSubview(table);
        const QList<QVMessagePtr>& all = conversation();
        for (int end = rows; end > 0; end -= kPage) {
            const int start = std::max(0, end - kPage);
            const double before = table->contentSize().height;
            QList<os::IndexPath> paths;
            std::vector<QString> texts;
            std::vector<double> heights;
            for (int i = start; i < end; ++i) {
                texts.push_back(all[i]->text());
                heights.push_back(kitHeights()[size_t(i)]);
                paths.append(os::IndexPath::forRow(i - start, 0));
            }
            rows_.texts.insert(rows_.texts.begin(), texts.begin(), texts.end());
            rows_.heights.insert(rows_.heights.begin(), heights.begin(), heights.end());
            table->insertRowsAtIndexPaths(paths, os::TableViewRowAnimation::None);
            table->layoutIfNeeded();
            const os::Point offset = table->contentOffset();
            table->setContentOffset({offset.x, table->contentSize().height + offset.y - before});
            deleteDeferred();
        }
    }
    // The heights the kit gives the rows, taken once outside the timing.
    static const std::vector<double>& kitHeights() {
        static const std::vector<double> heights = [] {
            std::vector<double> h;
            for (const auto& m : conversation())
                h.push_back(QVMessageTableViewCell::calculateCellHeightWithMessage(*m, true));
            return h;
        }();
        return heights;
    }
    LabelRows rows_;
    std::unique_ptr<os::View> root;
    os::TableView* table = nullptr;
};

template <typename Side>
void runSide(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        Side side(rows);
        tablebench::scrollTopToBottom(side.table(), deleteDeferred);
        if (side.table()->numberOfRowsInSection(0) != rows)
            state.SkipWithError("rows lost");
        state.PauseTiming();
        side.root.reset();
        state.ResumeTiming();
    }
    state.counters["us_per_row"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}

struct KitSide : KitScreen {
    using KitScreen::KitScreen;
};
struct LabelSide : LabelScreen {
    using LabelScreen::LabelScreen;
    os::TableView* table() const { return LabelScreen::table; }
};

void BM_KitChatScreen(benchmark::State& state) { runSide<KitSide>(state); }
void BM_LabelTable(benchmark::State& state) { runSide<LabelSide>(state); }

// Not timed: the heap a side holds per row once inserted and scrolled.
template <typename Side>
void heapSide(benchmark::State& state) {
    const int rows = int(state.range(0));
    long long held = 0;
    for (auto _ : state) {
        const long long before = tablebench::heapBytesInUse();
        Side side(rows);
        tablebench::scrollTopToBottom(side.table(), deleteDeferred);
        held = tablebench::heapBytesInUse() - before;
    }
    state.counters["heap_B_per_row"] = double(held) / rows;
}
void BM_KitHeap(benchmark::State& state) { heapSide<KitSide>(state); }
void BM_LabelHeap(benchmark::State& state) { heapSide<LabelSide>(state); }

BENCHMARK(BM_KitChatScreen)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_LabelTable)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_KitHeap)->Arg(1000)->Arg(5000)->Iterations(1);
BENCHMARK(BM_LabelHeap)->Arg(1000)->Arg(5000)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    os::setAnimationsEnabled(false);
    conversation();
    LabelScreen::kitHeights();
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("5,000 mixed messages, kit chat screen / label table", "BM_KitChatScreen/5000",
                        "BM_LabelTable/5000", false, 1.5);
    reporter.PrintRatio("5,000 mixed messages, kit chat screen / label table", "BM_KitChatScreen/5000",
                        "BM_LabelTable/5000", true, 1.5);
    for (const char* side : {"BM_KitHeap", "BM_LabelHeap"}) {
        const auto& small = reporter.Counter(std::string(side) + "/1000", "heap_B_per_row");
        const auto& large = reporter.Counter(std::string(side) + "/5000", "heap_B_per_row");
        if (!small.empty() && !large.empty())
            std::printf("%s heap per row: %.0f B at 1,000 rows, %.0f B at 5,000 (ratio %.2f)\n", side, small.front(),
                        large.front(), small.front() > 0 ? large.front() / small.front() : 0.0);
    }
    return benchstats::verdict().exitStatus();
}
