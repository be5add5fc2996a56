#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace os {

// A queue that runs blocks: the main queue (the Qt main thread's event loop),
// the global queue (a shared thread pool) or a serial queue of one's own
// (blocks in order, one at a time, on pool threads; blocks still queued run
// even after the last owner released the queue).
class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs `block` on the queue and waits for it. Called from a block of the
    // same queue (or on the main thread for the main queue) it runs the block
    // at once instead of deadlocking; the global queue, which keeps no order,
    // runs it on the caller's thread. Main-queue sync from a worker needs the
    // main thread's event loop to be running.
    virtual void sync(std::function<void()> block) = 0;
    virtual QString label() const = 0;
};

Queue& mainQueue();
Queue& globalQueue();
std::shared_ptr<Queue> makeSerialQueue(const QString& label);

// Runs `block` on the main thread's event loop (later, also when called there).
void dispatchMain(std::function<void()> block);
bool isMainThread();
// Stops the process, naming `where`, when called off the main thread. The
// classes that live there take no locks: a call from another thread is a
// fault of its caller, stopped where it happens rather than left to race.
void assertMainThread(const char* where);
#define OS_ASSERT_MAIN_THREAD() ::os::assertMainThread(static_cast<const char*>(__func__))

// Blocks handed to the global queue and to serial queues that have not
// finished yet (queued or running). Tests wait for it to reach 0 before
// checking that nothing more happens: a block that posts to the main queue
// has posted before it stops counting.
int backgroundBlocksInFlight();

}  // namespace os
