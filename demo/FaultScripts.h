#pragma once

#include "demo/SchoolServer.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace demo {

// Faults the demo school plays on the requests of one path, in order, one
// fault per request; a path whose faults are used up is answered as usual.
// Installed as the school's reply filter (one set of scripts per server).
class FaultScripts {
public:
    // Makes `server` play these scripts from now on.
    static std::shared_ptr<FaultScripts> installOn(SchoolServer& server);
    // Makes one more server play the same scripts (hosts of one service).
    static void attach(const std::shared_ptr<FaultScripts>& scripts, SchoolServer& server);

    // The next `count` requests to `path` get `status` with a short text body.
    void failNext(const std::string& path, int count, int status);
    // The next `count` requests to `path` get the head and the first `bytes`
    // of their body, then the connection is dropped.
    void dropAfter(const std::string& path, size_t bytes, int count = 1);
    // The next `count` requests to `path` get the head and the first `bytes`
    // of their body; the connection then stays open until the school's
    // releaseHeld() (or stop()), and is dropped.
    void holdAfter(const std::string& path, size_t bytes, int count = 1);
    // The next `count` requests to `path` are read whole, then their
    // connection is closed before any byte of an answer.
    void closeNext(const std::string& path, int count = 1);
    // The next `count` requests to `path` get `reply` instead of their own
    // (an error page, a body that is not JSON, a redirect).
    void replyNext(const std::string& path, const Reply& reply, int count = 1);
    // The next `count` requests to `path` wait for the school's releaseHeld()
    // before anything is answered, then get their whole reply.
    void holdNext(const std::string& path, int count = 1);
    void clear();
    // Faults played on `path` so far.
    int played(const std::string& path) const;
    // Faults still to play on `path`.
    int pending(const std::string& path) const;

    // The body a failed request gets.
    static const std::string& faultBody();

    void apply(const RecordedRequest& request, Reply& reply);

private:
    struct Fault {
        enum class Kind { Status, Drop, Hold, HoldWhole, Close, Replace } kind;
        int status = 0;
        size_t bytes = 0;
        std::shared_ptr<const Reply> replacement = {};
    };
    void add(const std::string& path, Fault fault, int count);

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Fault>> scripts_;
    std::map<std::string, int> played_;
};

}  // namespace demo
