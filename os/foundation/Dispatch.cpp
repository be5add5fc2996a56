#include "os/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace os {
namespace {

// Identifies the queue whose block the current thread is running (none
// outside blocks); only compared, never dereferenced.
thread_local const void* currentQueue = nullptr;

struct CurrentQueueScope {
    explicit CurrentQueueScope(const void* q) : previous(currentQueue) { currentQueue = q; }
    ~CurrentQueueScope() { currentQueue = previous; }
    const void* previous;
};

// Set during static initialisation, which runs on the main thread; used only
// before an application object exists.
const std::thread::id startupThread = std::this_thread::get_id();

std::atomic<int> backgroundBlocks{0};

// Counts one background block from its hand-over until it has run.
struct BackgroundBlockScope {
    BackgroundBlockScope() = default;
    BackgroundBlockScope(const BackgroundBlockScope&) = delete;
    BackgroundBlockScope& operator=(const BackgroundBlockScope&) = delete;
    ~BackgroundBlockScope() { backgroundBlocks.fetch_sub(1); }
};

class MainQueue final : public Queue {
public:
    void async(std::function<void()> block) override {
        runOnMainThread([this, block = std::move(block)] {
            CurrentQueueScope scope(this);
            block();
        }, Qt::QueuedConnection);
    }

    void sync(std::function<void()> block) override {
        if (isMainThread()) {
            block();
            return;
        }
        runOnMainThread([this, &block] {
            CurrentQueueScope scope(this);
            block();
        }, Qt::BlockingQueuedConnection);
    }

private:
    template <typename Block>
    static void runOnMainThread(Block&& block, Qt::ConnectionType type) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            qWarning("os::mainQueue: no application object; block dropped");
            return;
        }
        QMetaObject::invokeMethod(app, std::forward<Block>(block), type);
    }

public:

    QString label() const override { return QStringLiteral("main"); }
};

QThreadPool& workerPool() {
    // Never destroyed: blocks may still be queued at exit.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Generous, so that blocks that wait on one another do not starve the pool.
        p->setMaxThreadCount(std::max(64, QThread::idealThreadCount() * 4));
        return p;
    }();
    return *pool;
}

class GlobalQueue final : public Queue {
public:
    void async(std::function<void()> block) override {
        backgroundBlocks.fetch_add(1);
        workerPool().start([this, block = std::move(block)]() mutable {
            BackgroundBlockScope counted;
            CurrentQueueScope scope(this);
            block();
            block = nullptr;  // its captures go before it stops counting
        });
    }
    // A concurrent queue has no order to keep: the block runs on the caller's thread.
    void sync(std::function<void()> block) override {
        CurrentQueueScope scope(this);
        block();
    }
    QString label() const override { return QStringLiteral("global"); }
};

class SerialQueue final : public Queue {
public:
    explicit SerialQueue(QString label) : state_(std::make_shared<State>()), label_(std::move(label)) {}

    void async(std::function<void()> block) override {
        bool startDrain = false;
        backgroundBlocks.fetch_add(1);
        {
            std::lock_guard lock(state_->mutex);
            state_->blocks.push_back(std::move(block));
            if (!state_->draining) {
                state_->draining = true;
                startDrain = true;
            }
        }
        if (startDrain) {
            // The drain holds the state, not the queue, so pending blocks still run
            // after the last owner let the queue go.
            workerPool().start([state = state_] { drain(state); });
        }
    }

    void sync(std::function<void()> block) override {
        if (currentQueue == state_.get()) {
            block();  // already running on this queue: no other block can interleave
            return;
        }
        std::promise<void> done;
        auto finished = done.get_future();
        async([&block, &done] {
            block();
            done.set_value();
        });
        finished.wait();
    }

    QString label() const override { return label_; }

private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> blocks;
        bool draining = false;
    };

    static void drain(const std::shared_ptr<State>& state) {
        CurrentQueueScope scope(state.get());
        for (;;) {
            std::function<void()> block;
            {
                std::lock_guard lock(state->mutex);
                if (state->blocks.empty()) {
                    state->draining = false;
                    return;
                }
                block = std::move(state->blocks.front());
                state->blocks.pop_front();
            }
            BackgroundBlockScope counted;
            if (block)
                block();
            block = nullptr;  // its captures go before it stops counting
        }
    }

    std::shared_ptr<State> state_;
    QString label_;
};

}  // namespace

Queue& mainQueue() {
    static MainQueue* queue = new MainQueue;
    return *queue;
}

Queue& globalQueue() {
    static GlobalQueue* queue = new GlobalQueue;
    return *queue;
}

std::shared_ptr<Queue> makeSerialQueue(const QString& label) { return std::make_shared<SerialQueue>(label); }

void dispatchMain(std::function<void()> block) { mainQueue().async(std::move(block)); }

int backgroundBlocksInFlight() { return backgroundBlocks.load(); }

bool isMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == startupThread;
}

void assertMainThread(const char* where) {
    if (!isMainThread())
        qFatal("%s called off the main thread", where);
}

}  // namespace os
