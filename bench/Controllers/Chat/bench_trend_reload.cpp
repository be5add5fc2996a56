// The messages tab's reload of 5,000 stored conversations until its list,
// badge and table are new (the store read on the main thread, the unread
// sum on the global queue, the badge and the table back on the main
// thread), against the sqlite3 C API reading every row of "im_conv" with
// the store's query from the same file, in the same run. Goal: at most
// 1.5 times the C API.
//
//   bench_trend_reload [--benchmark_filter=...]

#include "Controllers/Chat/TLTrendViewController.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "bench/Controllers/Chat/ChatBench.h"
#include "bench/bench_stats.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/TabBarItem.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

constexpr int kConversations = 5000;

// The store's tables, then 5,000 conversations of every type written
// straight into them (the store's own insert renumbers every row each time).
bool fillStore() {
    TLIMDBManager::sharedManager()->setDatabasePath(benchchat::storePath());
    sqlite3* db = nullptr;
    if (sqlite3_open(benchchat::storePath().toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const char* types[] = {"user", "teacher", "course", "classroom", "global", "news", "notice", "article"};
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into im_conv (id, uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, "
                       "createdTime, updatedTime) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int i = 1; i <= kConversations; ++i) {
        const std::string convNo = "conv-3-" + std::to_string(i);
        const std::string avatar = "http://127.0.0.1:1/files/user/" + std::to_string(i) + "-medium.png";
        const std::string time = std::to_string(1765872000 + i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_int(insert, 2, i);
        sqlite3_bind_text(insert, 3, convNo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, i);
        sqlite3_bind_text(insert, 5, "林老师", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, avatar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, "<p>今天的作业在第三章</p>, see you", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, types[i % 8], -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 9, i % 3);
        sqlite3_bind_text(insert, 10, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 11, time.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool committed = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

// Until the reload's blocks have run: the global queue's sum, then the
// badge and the table on the main thread.
void waitForReload() {
    while (os::backgroundBlocksInFlight() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    QCoreApplication::sendPostedEvents();
}

void BM_TrendReload(benchmark::State& state) {
    // Nobody is logged in: the tab connects nothing and merges no courses.
    auto tab = std::make_unique<TLTrendViewController>();
    tab->view()->setFrame({0, 0, 375, 667});
    tab->tabBarItem()->setBadgeValue(QString());
    for (auto _ : state) {
        tab->loadMessages();
        waitForReload();
        if (tab->trendListDataArray().size() != kConversations || tab->tabBarItem()->badgeValue().isEmpty()) {
            state.SkipWithError("the reload did not list the stored conversations");
            return;
        }
        benchmark::DoNotOptimize(tab->tableView()->numberOfRowsInSection(0));
    }
}

// The message store's read alone (what the reload starts with), to show
// where the time goes.
void BM_StoreSelect(benchmark::State& state) {
    for (auto _ : state) {
        const auto conversations = TLIMDBManager::sharedManager()->selectConversations();
        benchmark::DoNotOptimize(conversations ? conversations->size() : 0);
    }
}

void BM_SqliteSelect(benchmark::State& state) {
    benchchat::sqliteSelectAll(state, "select * from im_conv");
}

BENCHMARK(BM_TrendReload)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_StoreSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_SqliteSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchchat::BenchApplication app(argc, argv);
    if (!fillStore()) {
        std::fprintf(stderr, "bench_trend_reload: the store could not be filled\n");
        return 1;
    }
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("5,000 stored conversations, messages tab reload / sqlite3 select", "BM_TrendReload",
                        "BM_SqliteSelect", false, 1.5);
    reporter.PrintRatio("5,000 stored conversations, message store read / sqlite3 select", "BM_StoreSelect",
                        "BM_SqliteSelect", false);
    return benchstats::verdict().exitStatus();
}
