/*
 * Plays queued faults on a server's replies, one per request to a path. The calls that name a
 * fault append it through add(), and the filter set by attach() runs apply(), which takes the
 * front fault and rewrites the reply. Queues and counts sit behind one mutex, so tests can add
 * faults while requests are being answered.
 */
#include "demo/FaultScripts.h"

#include <algorithm>

namespace demo {

std::shared_ptr<FaultScripts> FaultScripts::installOn(SchoolServer& server) {
    auto scripts = std::make_shared<FaultScripts>();
    attach(scripts, server);
    return scripts;
}

void FaultScripts::attach(const std::shared_ptr<FaultScripts>& scripts, SchoolServer& server) {
    // The filter captures the shared_ptr by value, so the scripts live as long as the filter does.
    // Servers attached to the same scripts draw from the same queues.
    server.setReplyFilter([scripts](const RecordedRequest& request, Reply& reply) { scripts->apply(request, reply); });
}

void FaultScripts::replyNext(const std::string& path, const Reply& reply, int count) {
    // All `count` entries share one immutable copy of the reply, so a large body is not copied per
    // entry.
    add(path, {Fault::Kind::Replace, 0, 0, std::make_shared<const Reply>(reply)}, count);
}

const std::string& FaultScripts::faultBody() {
    static const std::string body = "demo school fault\n";
    return body;
}

void FaultScripts::add(const std::string& path, Fault fault, int count) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) scripts_[path].push_back(fault);
}

void FaultScripts::failNext(const std::string& path, int count, int status) {
    add(path, {Fault::Kind::Status, status, 0}, count);
}

void FaultScripts::dropAfter(const std::string& path, size_t bytes, int count) {
    add(path, {Fault::Kind::Drop, 0, bytes}, count);
}

void FaultScripts::holdAfter(const std::string& path, size_t bytes, int count) {
    add(path, {Fault::Kind::Hold, 0, bytes}, count);
}

void FaultScripts::closeNext(const std::string& path, int count) { add(path, {Fault::Kind::Close, 0, 0}, count); }

void FaultScripts::holdNext(const std::string& path, int count) { add(path, {Fault::Kind::HoldWhole, 0, 0}, count); }

void FaultScripts::clear() {
    std::lock_guard lock(mutex_);
    // The played_ counts are kept, so played() still includes faults from before the clear.
    scripts_.clear();
}

int FaultScripts::played(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = played_.find(path);
    return it == played_.end() ? 0 : it->second;
}

int FaultScripts::pending(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = scripts_.find(path);
    return it == scripts_.end() ? 0 : int(it->second.size());
}

void FaultScripts::apply(const RecordedRequest& request, Reply& reply) {
    Fault fault;
    {
        // The lock covers only the choice of the fault; the reply is edited from a local copy.
        std::lock_guard lock(mutex_);
        auto it = scripts_.find(request.path);
        // A used-up path keeps an empty queue in the map, and front() on that would be undefined.
        if (it == scripts_.end() || it->second.empty())
            return;
        fault = it->second.front();
        it->second.pop_front();
        ++played_[request.path];
    }
    switch (fault.kind) {
    case Fault::Kind::Status:
        // Starting from a fresh Reply drops whatever the usual answer had set.
        reply = Reply();
        reply.status = fault.status;
        reply.contentType = "text/plain";
        reply.body = faultBody();
        break;
    case Fault::Kind::Drop:
    case Fault::Kind::Hold:
        // Capped at the body size: 100 bytes asked of a 40-byte body cuts after 40.
        reply.cutAfter = std::min(fault.bytes, reply.body.size());
        reply.holdCut = fault.kind == Fault::Kind::Hold;
        break;
    case Fault::Kind::Replace:
        reply = *fault.replacement;
        break;
    case Fault::Kind::HoldWhole:
        reply.hold = true;
        break;
    case Fault::Kind::Close:
        reply.dropConnection = true;
        break;
    }
}

}  // namespace demo
