// Cross-thread message throughput: messages posted from producer threads and
// processed on one consumer thread, through the core's task-thread queue and
// through a plain std::mutex / std::condition_variable queue doing the same
// work. Prints the core's throughput as a ratio of the plain queue's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "logwrapper.h"
#include "msgqueue.h"
#include "taskwrapper.h"
#include "threadmgr.h"

namespace {

constexpr int kMessagesPerIteration = 20000;

// The same payload for both queues: a heap message with a virtual fire.
struct Counter {
    std::atomic<int64_t> processed{0};
};

class CountMsg : public IMsg {
public:
    explicit CountMsg(Counter* inCounter) : m_counter(inCounter) {}
    int OnEventFire() override
    {
        m_counter->processed.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

private:
    Counter* m_counter;
};

void WaitProcessed(Counter& counter, int64_t target)
{
    while (counter.processed.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

void PostFrom(int producers, int total, const std::function<void()>& postOne)
{
    std::vector<std::thread> threads;
    int each = total / producers;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < each; ++i)
                postOne();
        });
    }
    for (auto& t : threads)
        t.join();
}

void BM_CoreQueue(benchmark::State& state)
{
    int producers = static_cast<int>(state.range(0));
    CThreadManager* manager = CThreadManager::Instance();
    CThreadWrapper* thread = nullptr;
    manager->CreateTaskThread(thread, false);
    IMsgQueue* queue = thread->GetMsgQueue();
    Counter counter;
    int64_t target = 0;
    int total = kMessagesPerIteration / producers * producers;
    for (auto _ : state) {
        target += total;
        PostFrom(producers, total, [&] { queue->Post(new CountMsg(&counter)); });
        WaitProcessed(counter, target);
    }
    state.SetItemsProcessed(state.iterations() * total);
    thread->Stop();
    thread->Join();
    thread->Destory(0);
}

// The baseline: a deque under a mutex, woken per post, drained in batches.
class PlainQueue {
public:
    PlainQueue() : m_consumer([this] { Run(); }) {}
    ~PlainQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_one();
        m_consumer.join();
    }
    void Post(IMsg* msg)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back(msg);
        }
        m_cv.notify_one();
    }

private:
    void Run()
    {
        std::deque<IMsg*> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] { return m_stop || !m_pending.empty(); });
                if (m_pending.empty() && m_stop)
                    return;
                batch.swap(m_pending);
            }
            for (IMsg* msg : batch) {
                msg->OnEventFire();
                msg->OnDelete();
            }
            batch.clear();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<IMsg*> m_pending;
    bool m_stop = false;
    std::thread m_consumer;
};

void BM_PlainQueue(benchmark::State& state)
{
    int producers = static_cast<int>(state.range(0));
    Counter counter;
    int64_t target = 0;
    int total = kMessagesPerIteration / producers * producers;
    PlainQueue queue;
    for (auto _ : state) {
        target += total;
        PostFrom(producers, total, [&] { queue.Post(new CountMsg(&counter)); });
        WaitProcessed(counter, target);
    }
    state.SetItemsProcessed(state.iterations() * total);
}

// Medians of several repetitions: the ratio must not hinge on one noisy run.
BENCHMARK(BM_CoreQueue)->Arg(1)->Arg(4)->UseRealTime()->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainQueue)->Arg(1)->Arg(4)->UseRealTime()->MinTime(0.2)->Repetitions(15)->ReportAggregatesOnly(true);

// The ratios of the two queues, from the medians.
void PrintRatios(const hvbench::MedianRateReporter& inReporter)
{
    for (const char* arg : {"1", "4"}) {
        inReporter.Report(std::string("core message queue, ") + arg + " producer(s) (throughput)", "plain queue",
                          std::string("BM_CoreQueue/") + arg, std::string("BM_PlainQueue/") + arg,
                          benchstats::Goal::atLeast(0.8));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Repetitions of the two queues run interleaved: run as two blocks, one
    // after the other, a change of machine load between the blocks would
    // decide the ratio.
    hvbench::InitCoreBenchmarks(argc, argv);
    hvbench::MedianRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
