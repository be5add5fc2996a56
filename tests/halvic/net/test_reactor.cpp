/*
 * Tests a select()-based reactor from its handler table up to the running loop: registration,
 * dispatch, the message queue, the notification pipe, the wait computation and stopping. A test
 * that needs a loop builds a LocalReactor and drives it on its own thread, either through
 * local.Run with a turn limit and an optional end condition, or through RunEventLoop with a hook
 * that takes the place of select() and decides when to stop. Handlers report what they saw in
 * counters and strings that are checked once the loop has returned. LogLines captures log text, so
 * it has to exist before the call whose message is expected. Objects captured by reference in
 * callbacks must outlive the loop run that calls them.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "reactor_test_support.h"
#include "timerqueue.h"
#include "timesource.h"

using hvtest::FakeHandler;
using hvtest::FuncMsg;
using hvtest::LocalReactor;
using hvtest::LogLines;
using hvtest::MsgCounters;
using hvtest::PairHandler;
using hvtest::ScriptedSelectReactor;

namespace {

// The expected log texts in this file print these masks as numbers: reading as 4, writing as 8, so
// both together are 12.
constexpr int kRead = IEventHandler::READ_MASK;
constexpr int kWrite = IEventHandler::WRITE_MASK;

// Walks the table through closed, open and closed again. The descriptor is the index, so with 4096
// entries the valid range is 0 to 4095.
TEST(ReactorHandlerTable, OpenBindUnbindAndTheirChecks)
{
    LogLines log;
    CEventHandlerRepository table;
    FakeHandler handler(5);
    CEventHandlerRepository::CElement entry(&handler, kRead);
    // Closed table: no size, so every descriptor is out of range.
    EXPECT_EQ(table.Bind(5, entry), RV_ERROR_INVALID_ARG);
    // The closed table answers the two calls differently: Bind sees a descriptor out of range,
    // while Find reports that the table is not ready.
    CEventHandlerRepository::CElement found;
    EXPECT_EQ(table.Find(5, found), RV_ERROR_NOT_READY);

    ASSERT_EQ(table.Open(), RV_OK);
    EXPECT_EQ(table.GetMaxHandlers(), 4096);
    EXPECT_EQ(table.Open(), RV_ERROR_ALREADY_INITIALIZED);
    EXPECT_TRUE(log.Contains("Assert failed: !m_handlers"));

    // The second Bind on descriptor 5 returns RV_ERROR_FOUND although it has taken effect: the
    // Find after it yields the new write mask. Callers must read that code as "an entry was
    // replaced", not as a failure.
    EXPECT_EQ(table.Bind(5, entry), RV_OK);
    EXPECT_EQ(table.Bind(5, CEventHandlerRepository::CElement(&handler, kWrite)), RV_ERROR_FOUND);
    ASSERT_EQ(table.Find(5, found), RV_OK);
    EXPECT_EQ(found.m_handler, &handler);
    EXPECT_EQ(found.m_mask, kWrite);

    // 4096 is the first index past the end and -1 the first before the start. A cleared element is
    // refused even for a valid descriptor, because it would look the same as an empty slot.
    EXPECT_EQ(table.Bind(4096, entry), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("WARN: CEventHandlerRepository::Bind,inFd=4096 this=0x"));
    EXPECT_EQ(table.Bind(-1, entry), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(table.Bind(6, CEventHandlerRepository::CElement()), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: !inEle.IsCleared()"));
    EXPECT_EQ(table.UnBind(4096), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: IsVaildHandle(inFd)"));

    EXPECT_EQ(table.UnBind(5), RV_OK);
    // Find still succeeds on an unbound slot and hands back a cleared element, so RV_OK alone does
    // not mean that a handler is there; the caller has to check IsCleared as well.
    ASSERT_EQ(table.Find(5, found), RV_OK);
    EXPECT_TRUE(found.IsCleared());
    EXPECT_EQ(found.m_mask, 0);
    EXPECT_EQ(table.Close(), RV_OK);
    EXPECT_EQ(table.GetMaxHandlers(), 0);
}

TEST(ReactorRegistration, SameMaskIsKeptAnotherMaskReplacesIt)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    PairHandler handler;
    int fd = handler.GetHandle();
    EXPECT_EQ(reactor->RegisterHandler(&handler, kRead), RV_OK);
    // Repeating the same mask changes nothing and gives RV_OK, which sets it apart from the
    // replacing calls below with their RV_ERROR_FOUND.
    EXPECT_EQ(reactor->RegisterHandler(&handler, kRead), RV_OK);
    EXPECT_EQ(reactor->GetRegisteredMask(fd), kRead);
    // Replaced, not combined.
    EXPECT_EQ(reactor->RegisterHandler(&handler, kWrite), RV_ERROR_FOUND);
    EXPECT_EQ(reactor->GetRegisteredMask(fd), kWrite);
    EXPECT_EQ(reactor->RegisterHandler(&handler, kRead | kWrite), RV_ERROR_FOUND);
    // Bits outside the event mask are dropped from a registration.
    EXPECT_EQ(reactor->RegisterHandler(&handler, kRead | kWrite | IEventHandler::CALL_CLOSE_MASK), RV_OK);
    // The request was 4 | 8 | 64 = 76. Without the 64 it is 12, equal to what was registered
    // already, which is why that call gave RV_OK and not RV_ERROR_FOUND.
    EXPECT_EQ(reactor->GetRegisteredMask(fd), kRead | kWrite);
    EXPECT_EQ(reactor->RemoveHandler(&handler, IEventHandler::ALL_EVENTS_MASK), RV_OK);
}

TEST(ReactorRegistration, RefusedRegistrations)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    PairHandler handler;
    LogLines log;
    EXPECT_EQ(reactor->RegisterHandler(nullptr, kRead), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inEh"));
    // None of these masks holds an event bit, so nothing is left to register once the other bits
    // are dropped. The warning prints the mask as it was passed in, 128 or 64, and not the reduced
    // value.
    struct Case {
        int mask;
        const char* text;
    } cases[] = {
        {IEventHandler::NULL_MASK, "WARN: CACEReactor::RegisterHandler, NULL_MASK. inMask=0"},
        {IEventHandler::CLOSE_MASK, "WARN: CACEReactor::RegisterHandler, NULL_MASK. inMask=128"},
        {IEventHandler::CALL_CLOSE_MASK, "WARN: CACEReactor::RegisterHandler, NULL_MASK. inMask=64"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reactor->RegisterHandler(&handler, c.mask), RV_ERROR_INVALID_ARG) << c.mask;
        EXPECT_TRUE(log.Contains(c.text)) << c.text;
    }
    // A refused registration must leave no entry behind.
    EXPECT_EQ(reactor->GetRegisteredMask(handler.GetHandle()), 0);
    // A handler without a descriptor, or one beyond the table.
    FakeHandler none(-1);
    EXPECT_EQ(reactor->RegisterHandler(&none, kRead), RV_ERROR_INVALID_ARG);
    FakeHandler beyondTable(4096);
    EXPECT_EQ(reactor->RegisterHandler(&beyondTable, kRead), RV_ERROR_INVALID_ARG);
}

// select() cannot watch descriptors from FD_SETSIZE on: they are refused when
// registered, so the descriptor sets are never written out of bounds.
TEST(ReactorRegistration, DescriptorsBeyondSelectRangeAreRefused)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    LogLines log;
    // All three descriptors fit the handler table, whose last index is 4095, so the table's own
    // range check would let them pass. The refusal comes from AddHandle_i, and the zero mask
    // afterwards shows that no table entry remains from the failed attempt.
    for (int fd : {FD_SETSIZE, FD_SETSIZE + 1, 4095}) {
        FakeHandler handler(fd);
        EXPECT_EQ(reactor->RegisterHandler(&handler, kRead | kWrite), RV_ERROR_INVALID_ARG) << fd;
        EXPECT_EQ(reactor->GetRegisteredMask(fd), 0) << fd;
    }
    EXPECT_TRUE(log.Contains("ERROR: CACEReactorSelect::AddHandle_i, descriptor beyond select() range! fd=" +
                             std::to_string(FD_SETSIZE)));
    // The highest descriptor an fd_set can hold is still accepted. This goes straight to
    // AddHandle_i instead of through RegisterHandler.
    FakeHandler last(FD_SETSIZE - 1);
    EXPECT_EQ(reactor->AddHandle_i(FD_SETSIZE - 1, kRead, &last), RV_OK);

    // A real descriptor up there too, then a loop iteration (sanitizers watch the sets).
    PairHandler pair;
    // F_DUPFD_CLOEXEC picks the lowest free descriptor from FD_SETSIZE upwards. If the process
    // limit on open files does not reach that far it returns -1, and the block below is skipped
    // instead of failing the test.
    int high = ::fcntl(pair.GetHandle(), F_DUPFD_CLOEXEC, FD_SETSIZE);
    if (high >= FD_SETSIZE) {
        FakeHandler highHandler(high);
        EXPECT_EQ(reactor->RegisterHandler(&highHandler, kRead), RV_ERROR_INVALID_ARG);
        ::close(high);
    }
    EXPECT_EQ(local.Run(1), 1);
}

TEST(ReactorRegistration, RemovalReducesOrUnbindsWithoutOnClose)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    PairHandler handler;
    int fd = handler.GetHandle();
    LogLines log;
    ASSERT_EQ(reactor->RegisterHandler(&handler, kRead | kWrite), RV_OK);
    // RV_ERROR_FOUND means here that part of the registration remains: 12 without 8 leaves 4.
    // RV_OK is returned when the last bit goes.
    EXPECT_EQ(reactor->RemoveHandler(&handler, kWrite), RV_ERROR_FOUND);
    EXPECT_EQ(reactor->GetRegisteredMask(fd), kRead);
    // Taking away a bit that is not registered leaves the mask as it was (4 without 8 is still 4).
    // It counts as success and is merely warned about.
    EXPECT_EQ(reactor->RemoveHandler(&handler, kWrite), RV_OK);
    EXPECT_TRUE(log.Contains("WARN: CACEReactor::RemoveHandleWithoutFinding_i, mask is equal. inMask=8"));
    EXPECT_EQ(reactor->GetRegisteredMask(fd), kRead);
    // Even with the close flag: removal by the handler never calls OnClose.
    EXPECT_EQ(reactor->RemoveHandler(&handler, kRead | IEventHandler::CALL_CLOSE_MASK), RV_OK);
    EXPECT_EQ(reactor->GetRegisteredMask(fd), 0);
    EXPECT_EQ(handler.closes.load(), 0);

    // Three different refusals follow: descriptor in range but no longer bound, no usable handler
    // or event bit in the arguments, and a descriptor outside the table.
    EXPECT_EQ(reactor->RemoveHandler(&handler, kRead), RV_ERROR_NOT_FOUND);
    EXPECT_EQ(reactor->RemoveHandler(nullptr, kRead), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(reactor->RemoveHandler(&handler, IEventHandler::CLOSE_MASK), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("WARN: CACEReactor::RemoveHandler, NULL_MASK. inMask=128"));
    FakeHandler outside(5000);
    EXPECT_EQ(reactor->RemoveHandler(&outside, kRead), RV_ERROR_INVALID_ARG);
}

// The return value of OnInput decides what happens next: -1 unbinds the handler and calls OnClose,
// while -2 and non-negative results leave the registration untouched.
TEST(ReactorDispatch, HandlerResultsDecideItsRegistration)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    PairHandler removed, wouldBlock, stays;
    removed.onInput = [](int) { return -1; };
    wouldBlock.onInput = [](int) { return -2; };
    // All three are fed before the loop starts, so a single turn finds them ready together and one
    // handler's removal is tested alongside the others' dispatch.
    for (PairHandler* h : {&removed, &wouldBlock, &stays}) {
        ASSERT_EQ(reactor->RegisterHandler(h, kRead), RV_OK);
        h->Feed("x");
    }
    local.Run(1);
    EXPECT_EQ(removed.inputs.load(), 1);
    EXPECT_EQ(removed.closes.load(), 1);
    EXPECT_EQ(removed.closeFd.load(), removed.GetHandle());
    // OnClose receives the mask that was registered at the time of removal.
    EXPECT_EQ(removed.closeMask.load(), kRead);
    EXPECT_EQ(reactor->GetRegisteredMask(removed.GetHandle()), 0);
    EXPECT_EQ(wouldBlock.inputs.load(), 1);
    EXPECT_EQ(wouldBlock.closes.load(), 0);
    EXPECT_EQ(reactor->GetRegisteredMask(wouldBlock.GetHandle()), kRead);
    EXPECT_EQ(stays.received, "x");
    EXPECT_EQ(reactor->GetRegisteredMask(stays.GetHandle()), kRead);
    // The first handler is left out here because its -1 has already unbound it; removing it again
    // would give RV_ERROR_NOT_FOUND.
    EXPECT_EQ(reactor->RemoveHandler(&wouldBlock, kRead), RV_OK);
    EXPECT_EQ(reactor->RemoveHandler(&stays, kRead), RV_OK);
}

TEST(ReactorDispatch, ReadyForReadingAndWritingIsDispatchedInBothPasses)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    PairHandler handler;
    std::vector<std::string> calls;
    handler.onInput = [&](int) {
        calls.push_back("in:" + handler.Drain());
        return 0;
    };
    handler.onOutput = [&](int) {
        calls.push_back("out");
        return 0;
    };
    // The descriptor is writable from the start and becomes readable once fed, so one select()
    // call reports it in both sets.
    ASSERT_EQ(reactor->RegisterHandler(&handler, kRead | kWrite), RV_OK);
    handler.Feed("ab");
    EXPECT_EQ(local.Run(1), 1);
    // The read pass serves the read registration, the write pass the write one.
    EXPECT_EQ(calls, (std::vector<std::string>{"in:ab", "out"}));
    EXPECT_EQ(reactor->RemoveHandler(&handler, IEventHandler::ALL_EVENTS_MASK), RV_OK);
}

// A socket of our own on 127.0.0.1 as a handler.
class SocketHandler : public IEventHandler {
public:
    // Takes ownership of the descriptor; the destructor closes it.
    explicit SocketHandler(int inFd) : m_fd(inFd) {}
    // Does not unregister. The handler has to be removed from the reactor first, or the table
    // would keep a pointer to a destroyed object.
    ~SocketHandler() override
    {
        if (m_fd != -1)
            ::close(m_fd);
    }
    int GetHandle() override { return m_fd; }
    // Without a callback the result is 0, which keeps the registration.
    int OnInput(int inFd) override
    {
        ++inputs;
        return onInput ? onInput(inFd) : 0;
    }
    int OnOutput(int) override
    {
        ++outputs;
        return 0;
    }
    std::function<int(int)> onInput;
    // Plain integers are enough because the callbacks run inside local.Run, on the thread that
    // later reads them.
    int inputs = 0;
    int outputs = 0;

private:
    int m_fd;
};

// A listening socket is watched for accepting, a connecting one for the end
// of its connect: OnInput and OnOutput respectively.
TEST(ReactorDispatch, AcceptAndConnectOnLoopback)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    SocketHandler listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port. getsockname then writes the chosen one back into
    // the same structure, which the client uses for its connect; so bind, getsockname and connect
    // must stay in this order.
    address.sin_port = 0;
    ASSERT_EQ(::bind(listener.GetHandle(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.GetHandle(), 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener.GetHandle(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    int accepted = -1;
    // The pending connection has to be accepted here: select() reports a listening socket as
    // readable for as long as one is waiting.
    listener.onInput = [&](int inFd) {
        accepted = ::accept4(inFd, nullptr, nullptr, SOCK_CLOEXEC);
        return 0;
    };
    ASSERT_EQ(reactor->RegisterHandler(&listener, IEventHandler::ACCEPT_MASK), RV_OK);

    SocketHandler client(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    int rc = ::connect(client.GetHandle(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A non-blocking connect usually returns -1 with EINPROGRESS, but on loopback it may also
    // finish at once. Both are fine, since a connected socket becomes writable either way.
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
    ASSERT_EQ(reactor->RegisterHandler(&client, IEventHandler::CONNECT_MASK), RV_OK);

    // Accepting and the end of the connect may fall into different turns, so the loop runs until
    // both have been seen, 50 turns at most. The client stays registered and writable meanwhile,
    // hence the check for at least one OnOutput and not exactly one.
    local.Run(50, [&] { return accepted != -1 && client.outputs > 0; });
    EXPECT_NE(accepted, -1);
    EXPECT_EQ(listener.outputs, 0);
    EXPECT_GE(client.outputs, 1);
    EXPECT_EQ(client.inputs, 0);
    // select() reports a failed connect as writable too, so OnOutput alone proves nothing.
    // SO_ERROR of 0 does; the start value -1 makes sure the 0 really came from getsockopt.
    int error = -1;
    socklen_t errorLength = sizeof error;
    ASSERT_EQ(::getsockopt(client.GetHandle(), SOL_SOCKET, SO_ERROR, &error, &errorLength), 0);
    EXPECT_EQ(error, 0);
    if (accepted != -1)
        ::close(accepted);
    EXPECT_EQ(reactor->RemoveHandler(&listener, IEventHandler::ALL_EVENTS_MASK), RV_OK);
    EXPECT_EQ(reactor->RemoveHandler(&client, IEventHandler::ALL_EVENTS_MASK), RV_OK);
}

TEST(ReactorDispatch, NotifiedEventsAndCloseRequests)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    PairHandler handler;
    ASSERT_EQ(reactor->RegisterHandler(&handler, kRead), RV_OK);
    LogLines log;
    // A socket event that is not registered is only logged.
    EXPECT_EQ(reactor->ProcessHandleEvent(handler.GetHandle(), kWrite, 10, false), RV_OK);
    EXPECT_TRUE(log.Contains("CACEReactor::ProcessHandleEvent, mask not registered. fd=" +
                             std::to_string(handler.GetHandle()) + " inMask=8 m_Mask=4 inReason=10"));
    EXPECT_EQ(handler.outputs.load(), 0);
    // An unbound descriptor inside the table and one outside it give different errors.
    EXPECT_EQ(reactor->ProcessHandleEvent(handler.GetHandle() + 1, kRead, 0, false), RV_ERROR_NOT_FOUND);
    EXPECT_EQ(reactor->ProcessHandleEvent(5000, kRead, 0, false), RV_ERROR_INVALID_ARG);
    // A close request from another thread unbinds and calls OnClose.
    std::thread other([&] { EXPECT_EQ(reactor->NotifyHandler(&handler, IEventHandler::CLOSE_MASK), RV_OK); });
    // Joining first means the request is already waiting in the pipe when the loop starts, so the
    // outcome does not depend on thread timing. OnClose still runs on the reactor's thread, inside
    // Run.
    other.join();
    local.Run(5, [&] { return handler.closes.load() > 0; });
    EXPECT_EQ(handler.closes.load(), 1);
    // The handler is told its registered mask, 4, and not the CLOSE_MASK that was sent.
    EXPECT_EQ(handler.closeMask.load(), kRead);
    EXPECT_EQ(reactor->GetRegisteredMask(handler.GetHandle()), 0);
}

TEST(ReactorDispatch, ManyHandlersEachGetTheirOwnData)
{
    constexpr int kHandlers = 300;
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    std::vector<std::unique_ptr<PairHandler>> handlers;
    for (int i = 0; i < kHandlers; ++i) {
        handlers.push_back(std::make_unique<PairHandler>());
        // Hundreds of open pairs push the descriptor numbers up. Stopping here names the cause,
        // where the registration would just be refused.
        ASSERT_LT(handlers.back()->GetHandle(), FD_SETSIZE);
        ASSERT_EQ(reactor->RegisterHandler(handlers.back().get(), kRead), RV_OK);
    }
    // With a step of 2 this looks at the even indexes alone, which are the ones fed in the first
    // round; with a step of 1 it looks at all of them.
    auto allFed = [&](int inStep) {
        for (int i = 0; i < kHandlers; i += inStep) {
            if (handlers[i]->received.empty())
                return false;
        }
        return true;
    };
    // Every other handler first, then all of them in a later round.
    for (int i = 0; i < kHandlers; i += 2)
        handlers[i]->Feed("h" + std::to_string(i));
    local.Run(20, [&] { return allFed(2); });
    for (int i = 1; i < kHandlers; i += 2)
        handlers[i]->Feed("h" + std::to_string(i));
    local.Run(20, [&] { return allFed(1); });
    for (int i = 0; i < kHandlers; ++i) {
        EXPECT_EQ(handlers[i]->received, "h" + std::to_string(i));
        // Exactly one call each: the even handlers must not be called again in the second round,
        // when only the odd ones have new data.
        EXPECT_EQ(handlers[i]->inputs.load(), 1) << i;
        EXPECT_EQ(handlers[i]->lastFd.load(), handlers[i]->GetHandle());
        EXPECT_EQ(reactor->RemoveHandler(handlers[i].get(), kRead), RV_OK);
    }
}

TEST(ReactorCallbacks, RegistrationAndRemovalFromInsideCallbacks)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    auto first = std::make_unique<PairHandler>();
    auto second = std::make_unique<PairHandler>();
    auto added = std::make_unique<PairHandler>();
    // Whichever of the two comes first removes and destroys the other, so it
    // must not be called any more although its descriptor was ready.
    PairHandler* later = first->GetHandle() < second->GetHandle() ? second.get() : first.get();
    PairHandler* earlier = later == first.get() ? second.get() : first.get();
    // A reference to the owning pointer, so that the callback can destroy whichever object turned
    // out to have the higher descriptor.
    std::unique_ptr<PairHandler>& laterOwner = later == first.get() ? first : second;
    earlier->onInput = [&](int) {
        earlier->Drain();
        // Removal must come before the reset: it needs the live object for its descriptor, and the
        // table must not keep a pointer to freed memory while the current pass is still going on.
        EXPECT_EQ(reactor->RemoveHandler(laterOwner.get(), IEventHandler::ALL_EVENTS_MASK), RV_OK);
        laterOwner.reset();
        EXPECT_EQ(reactor->RegisterHandler(added.get(), kRead), RV_OK);
        // Its own registration changes too: from now on it is written to only.
        EXPECT_EQ(reactor->RegisterHandler(earlier, kWrite), RV_ERROR_FOUND);
        return 0;
    };
    earlier->onOutput = [&](int) {
        // Removes itself while being called: no OnClose follows.
        EXPECT_EQ(reactor->RemoveHandler(earlier, IEventHandler::ALL_EVENTS_MASK), RV_OK);
        return 0;
    };
    ASSERT_EQ(reactor->RegisterHandler(earlier, kRead), RV_OK);
    ASSERT_EQ(reactor->RegisterHandler(later, kRead), RV_OK);
    earlier->Feed("1");
    later->Feed("2");
    // Fed before it is registered. The data simply waits, and the first select() after the
    // registration finds it.
    added->Feed("3");

    // In the first turn the earlier handler reads "1", destroys the other and changes the
    // registrations. In the second, the added handler reads "3" in the read pass and the earlier
    // one gets its OnOutput in the write pass.
    local.Run(5, [&] { return !added->received.empty(); });
    EXPECT_EQ(earlier->inputs.load(), 1);
    // Its write registration is served once, in the next iteration, where it
    // removes itself: no OnClose.
    EXPECT_EQ(earlier->outputs.load(), 1);
    EXPECT_EQ(earlier->closes.load(), 0);
    EXPECT_EQ(reactor->GetRegisteredMask(earlier->GetHandle()), 0);
    EXPECT_EQ(laterOwner, nullptr);
    EXPECT_EQ(added->received, "3");
    EXPECT_EQ(reactor->RemoveHandler(added.get(), kRead), RV_OK);
}

TEST(ReactorCallbacks, HandlerThatFailsAndIsDestroyedInOnClose)
{
    LocalReactor local;
    CACEReactor* reactor = local.Reactor();
    int closes = 0;
    // Deletes itself in OnClose, so the count lives outside the object and is reached through a
    // pointer.
    struct Closing : PairHandler {
        int* count = nullptr;
        int OnClose(int, int) override
        {
            ++*count;
            // No member may be touched after this line, and the reactor may not use the handler
            // again once OnClose has returned.
            delete this;
            return 0;
        }
    };
    auto* closing = new Closing();
    closing->count = &closes;
    closing->onInput = [](int) { return -1; };
    // Write interest is registered as well because the descriptor is writable in the same turn.
    // Had the entry not been unbound after the -1, the write pass would call a deleted object.
    ASSERT_EQ(reactor->RegisterHandler(closing, kRead | kWrite), RV_OK);
    closing->Feed("bye");
    // The second turn would expose a leftover registration.
    local.Run(2);
    // Removed after OnInput: neither OnOutput nor a second OnClose.
    EXPECT_EQ(closes, 1);
}

// 25 messages posted before the reactor runs: one wake-up, drained in
// batches of 10, 10 and 5 within it.
TEST(ReactorEventQueue, PostsWakeOnceAndAreDrainedInBatchesOfTen)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    std::vector<int> pendingSeen;
    MsgCounters counters;
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(local.Queue()->Post(new FuncMsg(
                      [&] {
                          // Records how many messages are still queued while this one runs, which
                          // reveals the batch size.
                          pendingSeen.push_back(reactor->GetPendingNum());
                          return 0;
                      },
                      &counters)),
                  RV_OK);
    }
    EXPECT_EQ(reactor->GetPendingNum(), 25);
    int selects = 0;
    int readyAfterDrain = -1;
    reactor->hook = [&](int n, fd_set* r, fd_set* w, fd_set* e, timeval*) {
        // A zero timeout replaces the wait the loop asked for, so the test does not block when
        // nothing is ready.
        timeval zero{0, 0};
        if (++selects == 2) {
            // Nothing more in the pipe: only one wake-up was sent.
            readyAfterDrain = reactor->RealSelect(n, r, w, e, &zero);
            reactor->StopEventLoop();
            return 0;
        }
        return reactor->RealSelect(n, r, w, e, &zero);
    };
    reactor->RunEventLoop();
    EXPECT_EQ(readyAfterDrain, 0);
    ASSERT_EQ(pendingSeen.size(), 25u);
    // A whole batch leaves the queue before its first message runs. The first ten therefore see 25
    // - 10 = 15 pending, the next ten see 5 and the last five see 0.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(pendingSeen[i], i < 10 ? 15 : i < 20 ? 5 : 0) << i;
    EXPECT_EQ(counters.deleted.load(), 25);
}

// A drain stops once 500 ms have passed (here on the manual clock) and leaves
// the rest for the next iteration, after the sockets.
TEST(ReactorEventQueue, LongDrainStopsAfterHalfASecondAndResumesNextIteration)
{
    // Declared before the reactor, so the manual clock covers the reactor's construction and
    // destruction too.
    CScopedManualTime time;
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    std::vector<int> order;
    for (int i = 0; i < 25; ++i) {
        local.Queue()->Post(new FuncMsg([&, i] {
            order.push_back(i);
            // The fourth message pushes the clock past the 500 ms limit in the middle of a batch.
            // Messages 4 to 9 still run, because the elapsed time is looked at between batches.
            if (i == 3)
                time.AdvanceMs(600);
            return 0;
        }));
    }
    LogLines log;
    int ranAfterFirst = -1;
    int selects = 0;
    reactor->hook = [&](int n, fd_set* r, fd_set* w, fd_set* e, timeval*) {
        timeval zero{0, 0};
        // On entry to the second select() just the first batch has run. The other 15 run in the
        // turn that follows, so the third call can stop the loop.
        if (++selects == 2)
            ranAfterFirst = static_cast<int>(order.size());
        if (selects == 3) {
            reactor->StopEventLoop();
            return 0;
        }
        return reactor->RealSelect(n, r, w, e, &zero);
    };
    reactor->RunEventLoop();
    EXPECT_EQ(ranAfterFirst, 10);
    ASSERT_EQ(order.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(order[i], i);
    // The numbers add up: 600 ms elapsed, a batch of 10 done, 25 - 10 = 15 remaining.
    EXPECT_TRUE(log.Contains("ERROR: CACEReactor::ProcessHandleEvent(),handle msg too long,dwNow=600, remain=15,nMsgSize=10 this=0x"));
}

TEST(ReactorEventQueue, MessagesPostedFromOtherThreadsRunInOrderOnTheReactorThread)
{
    constexpr int kPosters = 4;
    constexpr int kEach = 200;
    LocalReactor local;
    // One list for each poster. No lock is needed, since the messages append to it on the
    // reactor's thread and the posters never touch it.
    std::vector<std::vector<int>> seen(kPosters);
    std::atomic<int> wrongThread{0};
    pthread_t self = pthread_self();
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        // The poster number and the message index are captured by value: both change or go out of
        // scope before the messages run.
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                local.Queue()->Post(new FuncMsg([&, p, i] {
                    wrongThread += !pthread_equal(self, pthread_self());
                    seen[p].push_back(i);
                    return 0;
                }));
            }
        });
    }
    // With all posters finished, the 800 messages are queued before the loop starts and an empty
    // queue is a reliable end condition.
    for (auto& t : posters)
        t.join();
    local.Run(1000, [&] { return local.Reactor()->GetPendingNum() == 0; });
    EXPECT_EQ(wrongThread.load(), 0);
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kEach));
        // Order is promised for each poster's own messages, not between posters. A size of 200
        // together with ascending values means that none is lost or overtaken.
        EXPECT_TRUE(std::is_sorted(seen[p].begin(), seen[p].end()));
    }
}

// The pipe keeps whole records only: when it is full a notification is
// refused whole (RV_ERROR_UNEXPECTED, logged), never cut; every record sent is read whole.
// A message whose wake-up was refused is still run, at the next quiet turn.
TEST(ReactorNotifyPipe, FullPipeRefusesWholeRecordsAndNoMessageIsStranded)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    PairHandler handler;
    ASSERT_EQ(reactor->RegisterHandler(&handler, kRead), RV_OK);
    LogLines log;
    int sent = 0;
    // Nothing reads the pipe while the loop is not running, so it fills up and a notification
    // fails in the end. The limit keeps the test from looping forever if that never happens.
    while (sent < 100000 && reactor->NotifyHandler(&handler, kRead) == RV_OK)
        ++sent;
    ASSERT_LT(sent, 100000);
    EXPECT_GT(sent, 10);
    EXPECT_TRUE(log.Contains("ERROR: CACEReactorNotifyPipe::Notify, sendCount=-1 fd="));

    MsgCounters counters;
    // Post succeeds although its wake-up finds the pipe full: the message itself sits in the
    // queue, and the pipe carries just the signal.
    EXPECT_EQ(local.Queue()->Post(new FuncMsg(nullptr, &counters)), RV_OK);
    EXPECT_EQ(counters.fired.load(), 0);

    // Each notified record reaches the handler as a read event.
    handler.onInput = [](int) { return 0; };
    // The turn limit leaves room for one turn per record and some quiet ones after them, in which
    // the stranded message is picked up.
    local.Run(sent + 10, [&] { return counters.fired.load() == 1; });
    // Nothing was fed to this handler, so each of its inputs comes from a record, and the count
    // must match what was sent.
    EXPECT_EQ(handler.inputs.load(), sent);
    EXPECT_EQ(counters.fired.load(), 1);
    EXPECT_FALSE(log.Contains("CACEReactorNotifyPipe::OnInput, readResult="));
    EXPECT_EQ(reactor->RemoveHandler(&handler, kRead), RV_OK);
}

TEST(ReactorNotifyPipe, RecordsNameTheHandlerOrNone)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    LogLines log;
    FakeHandler closed(-1);
    // The bad descriptor is asserted right here, on the calling thread. The record still goes out,
    // without a handler but with the read mask, and causes the second assertion during Run.
    reactor->NotifyHandler(&closed, kRead);
    EXPECT_TRUE(log.Contains("Assert failed: fdNew != OS_INVALID_HANDLE"));
    // A record without a handler for anything but the queue is asserted on
    // the reactor's thread and still drains the queue.
    MsgCounters counters;
    local.Queue()->Post(new FuncMsg(nullptr, &counters));
    local.Run(5, [&] { return counters.fired.load() == 1; });
    EXPECT_EQ(counters.fired.load(), 1);
    EXPECT_TRUE(log.Contains("Assert failed: inMask == IEventHandler::EVENTQUEUE_MASK"));
    EXPECT_FALSE(log.Contains("readResult="));
}

TEST(ReactorNotifyPipe, PipeWrapperOpensAPairAndClosesIt)
{
    CPipeWrapper pipe;
    ASSERT_EQ(pipe.Open(1 << 20), RV_OK);
    ASSERT_NE(pipe.GetReadHandle(), -1);
    ASSERT_NE(pipe.GetWriteHandle(), -1);
    int type = 0;
    socklen_t len = sizeof type;
    ASSERT_EQ(getsockopt(pipe.GetWriteHandle(), SOL_SOCKET, SO_TYPE, &type, &len), 0);
    // This socket type keeps message boundaries, so a record arrives as one unit. A byte stream
    // could accept or deliver part of one.
    EXPECT_EQ(type, SOCK_SEQPACKET);
    {
        LogLines log;
        // The refused second Open must leave the first pair in place.
        int readEnd = pipe.GetReadHandle();
        EXPECT_EQ(pipe.Open(), RV_ERROR_ALREADY_INITIALIZED);
        EXPECT_TRUE(log.Contains("Assert failed: m_handles[0] == OS_INVALID_HANDLE && m_handles[1] == OS_INVALID_HANDLE"));
        EXPECT_EQ(pipe.GetReadHandle(), readEnd);
    }
    EXPECT_EQ(pipe.Close(), RV_OK);
    EXPECT_EQ(pipe.GetReadHandle(), -1);
    EXPECT_EQ(pipe.GetWriteHandle(), -1);
    // Closing twice is allowed and changes nothing.
    EXPECT_EQ(pipe.Close(), RV_OK);
}

TEST(ReactorNotifyPipe, ClosedReactorRefusesNotifications)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    EXPECT_EQ(reactor->Close(), RV_OK);
    LogLines log;
    EXPECT_EQ(reactor->NotifyHandler(nullptr, IEventHandler::EVENTQUEUE_MASK), RV_ERROR_NOT_READY);
    EXPECT_TRUE(log.Contains("WARN: CACEReactorNotifyPipe::Notify, WriteHandle INVALID."));
    // Stopping still succeeds on a closed reactor, although no wake-up can be sent through the
    // pipe any more.
    EXPECT_EQ(reactor->StopEventLoop(), RV_OK);
}

// One row of the table: the delay until the next timer and the select() wait it should lead to.
struct WaitCase {
    int64_t delayUsec;  // -1: no timer
    int64_t expectUsec;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of WaitCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << "timer " << c.delayUsec << " us, wait " << c.expectUsec << " us";
}

class ReactorSelectTimeout : public ::testing::TestWithParam<WaitCase> {};

class CountingTimer : public ITimerHandler {
public:
    void OnTimeout(const CTimeValueWrapper&, void*) override { ++fired; }
    int fired = 0;
};

// The select() wait follows the next timer: never below 40 ms, one second
// when the timer is two seconds or more away (or there is none).
TEST_P(ReactorSelectTimeout, WaitFollowsTheNextTimer)
{
    const WaitCase& c = GetParam();
    // A negative delay is turned into the maximum time, the value that stands for "no timer" in
    // the computation.
    CTimeValueWrapper delay = c.delayUsec < 0 ? CTimeValueWrapper::s_maxTime : CTimeValueWrapper(0, c.delayUsec);
    EXPECT_EQ(CACEReactorSelect::ComputeWaitTime(delay).GetTotalInUsec(), c.expectUsec);

    // The same through the loop, on the manual clock.
    if (c.delayUsec == 0)
        return;  // a timer is never scheduled without an interval
    CScopedManualTime time;
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    CountingTimer timer;
    if (c.delayUsec >= 0) {
        ASSERT_EQ(local.Thread()->GetTimerQueue()->Schedule(&timer, nullptr, CTimeValueWrapper(0, c.delayUsec), 1), RV_OK);
    }
    // select() is not called at all. The reactor has recorded the requested wait in timeouts, the
    // clock jumps by that amount, and 0 reports that nothing is ready. Stopping in the second call
    // gives the timer one turn in which to fire.
    reactor->hook = [&](int, fd_set*, fd_set*, fd_set*, timeval*) {
        // Time passes by the wait asked for; the timer is due in the next turn.
        time.AdvanceMicros(reactor->timeouts.back().GetTotalInUsec());
        if (reactor->timeouts.size() == 2)
            reactor->StopEventLoop();
        return 0;
    };
    reactor->RunEventLoop();
    ASSERT_EQ(reactor->timeouts.size(), 2u);
    EXPECT_EQ(reactor->timeouts[0].GetTotalInUsec(), c.expectUsec);
    if (c.delayUsec > 0) {
        // The timer fires after one wait if that wait covered its delay. For 10000 us the clock
        // moves 40000 us and it fires; for 2000000 us it moves 1000000 us and the timer is not due
        // yet.
        EXPECT_EQ(timer.fired, c.expectUsec >= c.delayUsec ? 1 : 0);
    }
    // The timer object is destroyed before the reactor and its thread, so the queue must let go of
    // it first, above all in the rows where it has not fired.
    local.Thread()->GetTimerQueue()->Cancel(&timer);
}

// 1010000 shows that the 40 ms floor applies to the part below a second: 1 s + 10 ms becomes 1 s +
// 40 ms. 1999999 and 2000000 sit on either side of the jump from following the timer to waiting
// one second.
INSTANTIATE_TEST_SUITE_P(Table, ReactorSelectTimeout,
                         ::testing::Values(WaitCase{-1, 1000000}, WaitCase{10000, 40000}, WaitCase{0, 40000},
                                           WaitCase{40000, 40000}, WaitCase{1500000, 1500000},
                                           WaitCase{1999999, 1999999}, WaitCase{2000000, 1000000},
                                           WaitCase{1010000, 1040000}, WaitCase{5000000, 1000000}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                             // Test names may hold letters and digits but no minus sign, so the
                             // row with -1 needs a name of its own.
                             return info.param.delayUsec < 0 ? std::string("NoTimer")
                                                             : "Timer" + std::to_string(info.param.delayUsec) + "us";
                         });

TEST(ReactorLoop, StopFromAnotherThreadEndsTheLoopWithinOneIteration)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    int selects = 0;
    std::thread stopper;
    reactor->hook = [&](int n, fd_set* r, fd_set* w, fd_set* e, timeval* t) {
        // Starting the thread from inside the first select() makes sure that the loop is already
        // running when the stop arrives.
        if (++selects == 1)
            stopper = std::thread([&] { reactor->StopEventLoop(); });
        // A real wait (at most the second the loop asked for): the stop's
        // record wakes it.
        return reactor->RealSelect(n, r, w, e, t);
    };
    reactor->RunEventLoop();
    stopper.join();
    // The stop may land before or during the first wait, and its effect may be seen one turn
    // later, so one or two calls are both correct.
    EXPECT_LE(selects, 2);
    EXPECT_TRUE(reactor->IsFlagStopped());
    // Events after the stop are dropped.
    EXPECT_EQ(reactor->ProcessHandleEvent(-1, IEventHandler::EVENTQUEUE_MASK, 0, true), RV_OK);
}

TEST(ReactorLoop, FailedSelectIsLoggedAndTheLoopGoesOn)
{
    LocalReactor local;
    ScriptedSelectReactor* reactor = local.Reactor();
    LogLines log;
    int selects = 0;
    reactor->hook = [&](int, fd_set*, fd_set*, fd_set*, timeval*) {
        ++selects;
        if (selects == 3) {
            reactor->StopEventLoop();
            return 0;
        }
        // errno is set last before returning, because the loop reads it after the -1. The first
        // failure, EINTR, is an ordinary interruption and is not logged; the second, EBADF, is,
        // which gives the single log line expected below.
        errno = selects == 1 ? EINTR : EBADF;
        return -1;
    };
    reactor->RunEventLoop();
    EXPECT_EQ(selects, 3);
    EXPECT_EQ(log.Count("CACEReactorSelect::RunEventLoop, select() failed!"), 1);
    EXPECT_TRUE(log.Contains("err=" + std::to_string(EBADF) + ",reason="));
}

TEST(ReactorOpen, OpenChecksItsThreadAndRefusesASecondOpen)
{
    LogLines log;
    CACEReactorSelect reactor;
    // A reactor counts as stopped until an Open succeeds, and the failed attempts below must not
    // change that.
    EXPECT_TRUE(reactor.IsFlagStopped());
    EXPECT_EQ(reactor.Open(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inBindThread"));
    EXPECT_TRUE(log.Contains("ERROR: CACEReactorSelect::Open, failed! rv=" + std::to_string(RV_ERROR_INVALID_ARG)));
    // A task thread has a queue but it is not an event queue of a reactor.
    hvtest::TaskThread task(false);
    // This thread fails on the missing timer queue, so the error is "not ready" and not "invalid
    // argument" as with the null thread.
    EXPECT_EQ(reactor.Open(task.Get()), RV_ERROR_NOT_READY);
    EXPECT_TRUE(log.Contains("Assert failed: inBindThread->GetTimerQueue()"));
    EXPECT_TRUE(reactor.IsFlagStopped());

    // LocalReactor opens its reactor while being constructed. The log was created earlier, so it
    // also holds the messages of a successful Open.
    LocalReactor local;
    EXPECT_FALSE(local.Reactor()->IsFlagStopped());
    EXPECT_TRUE(log.Contains("INFO: CACEReactorSelect::Open()"));
    EXPECT_TRUE(log.Contains("INFO: CACEReactorNotifyPipe::Open, read_fd="));
}

} // namespace
