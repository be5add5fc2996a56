// Opening a conversation of 100,000 stored messages until its rows show
// (the chat screen's full load: the store read on the global queue, the
// last page mapped into rows and shown on the main thread), against the
// sqlite3 C API selecting the same messages with the same query from the
// same file, in the same run. Goal: at most 1.2 times the C API.
//
//   bench_chat_open [--benchmark_filter=...]

#include "Controllers/Chat/TLChatViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "bench/Controllers/Chat/ChatBench.h"
#include "bench/bench_stats.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kMessages = 100000;
const QString kConvNo = QStringLiteral("conv-3-7");

// The store with 100,000 texts of one conversation, the user's own (their
// avatar needs no look-up), written once.
void fillStore() {
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    store->setDatabasePath(benchchat::storePath());
    const QString body = QStringLiteral(
        "{\"b\":\"今天的作业在第三章, see you\",\"c\":\"1500000000.25\",\"d\":{\"id\":\"7\",\"type\":\"user\"},"
        "\"i\":\"7C1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8\",\"s\":{\"id\":\"3\",\"type\":\"user\"},\"t\":\"text\",\"v\":\"1\"}");
    store->inTransaction([&](TLIMDBManager& s) {
        for (int i = 0; i < kMessages; ++i) {
            TLMessage m;
            m.uId = QStringLiteral("7C1A2B3C-4D5E-6F70-8192-%1").arg(i, 12, 10, QLatin1Char('0'));
            m.convNo = kConvNo;
            m.fromId = QStringLiteral("3");
            m.fromName = QStringLiteral("小周");
            m.toId = QStringLiteral("7");
            m.toName = QStringLiteral("林老师");
            m.msg = body;
            m.msgNo = QString::number(1000000 + i);
            m.time = QString::number(1500000000 + i);
            m.status = TLMessage::Sent;
            if (!s.insertMessage(m))
                return false;
        }
        return true;
    });
}

void BM_ChatScreenOpen(benchmark::State& state) {
    auto conversation = std::make_shared<TLConversation>();
    conversation->type = QStringLiteral("teacher");
    conversation->convNo = kConvNo;
    conversation->targetId = QStringLiteral("7");
    conversation->targetName = QStringLiteral("林老师");
    for (auto _ : state) {
        auto page = std::make_unique<TLChatViewController>(conversation);
        page->view()->setFrame({0, 0, 375, 667});
        page->viewWillAppear(false);
        while (page->messages().size() != TLChatViewController::kPageSize)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        benchmark::DoNotOptimize(page->messages().size());
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The message store's read alone (what the full load waits on), to show
// where the time goes.
void BM_StoreSelect(benchmark::State& state) {
    for (auto _ : state) {
        const auto messages = TLIMDBManager::sharedManager()->selectMessagesByConversationNo(kConvNo);
        benchmark::DoNotOptimize(messages ? messages->size() : 0);
    }
}

void BM_SqliteSelect(benchmark::State& state) {
    const std::string convNo = kConvNo.toStdString();
    benchchat::sqliteSelectAll(state, "select * from im_message where convNo=?", &convNo);
}

BENCHMARK(BM_ChatScreenOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_StoreSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_SqliteSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchchat::BenchApplication app(argc, argv);
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("3");
    user->nickname = QStringLiteral("小周");
    TLConfig::sharedConfig()->setUserData(user);
    TLConfig::sharedConfig()->setIMEnabled(true);
    fillStore();
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("100,000 stored messages, chat screen open / sqlite3 select", "BM_ChatScreenOpen",
                        "BM_SqliteSelect", false, 1.2);
    reporter.PrintRatio("100,000 stored messages, message store read / sqlite3 select", "BM_StoreSelect",
                        "BM_SqliteSelect", false);
    return benchstats::verdict().exitStatus();
}
