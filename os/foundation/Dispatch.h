#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace os {

// A queue that runs blocks: the main queue (the Qt main thread's event loop),
// the global queue (a shared thread pool) or a serial queue of one's own.
class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs `block` on the queue and waits for it. Must not be called on the
    // queue itself (the main queue runs it at once when called on the main thread).
    virtual void sync(std::function<void()> block) = 0;
    virtual QString label() const = 0;
};

Queue& mainQueue();
Queue& globalQueue();
std::shared_ptr<Queue> makeSerialQueue(const QString& label);

// Runs `block` on the main thread's event loop (later, also when called there).
void dispatchMain(std::function<void()> block);
bool isMainThread();

}  // namespace os
