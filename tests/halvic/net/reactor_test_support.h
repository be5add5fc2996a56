// Helpers of the reactor and network-thread tests: socket-pair handlers with
// scripted results, a select reactor whose select() a test can drive, a
// reactor run on the test thread, and network threads that clean up.
#ifndef TESTS_HALVIC_NET_REACTOR_TEST_SUPPORT_H
#define TESTS_HALVIC_NET_REACTOR_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "acereactorselect.h"
#include "acereactorthread.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "threadmgr.h"

namespace hvtest {

// One end of a local socket pair as an event handler; the test talks to it
// through the other end. Without a script, OnInput reads what is there.
class PairHandler : public IEventHandler {
public:
    PairHandler()
    {
        int fds[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        m_handle = fds[0];
        m_peer = fds[1];
    }
    ~PairHandler() override
    {
        CloseHandle();
        if (m_peer != -1)
            ::close(m_peer);
    }

    int GetHandle() override { return m_handle; }
    int Peer() const { return m_peer; }
    void CloseHandle()
    {
        if (m_handle != -1)
            ::close(m_handle);
        m_handle = -1;
    }

    int OnInput(int inFd) override
    {
        ++inputs;
        lastFd = inFd;
        if (onInput)
            return onInput(inFd);
        Drain();
        return 0;
    }
    int OnOutput(int inFd) override
    {
        ++outputs;
        lastFd = inFd;
        return onOutput ? onOutput(inFd) : 0;
    }
    int OnClose(int inFd, int inMask) override
    {
        ++closes;
        closeFd = inFd;
        closeMask = inMask;
        return 0;
    }

    // Makes the handler's end readable.
    void Feed(const std::string& inData) const
    {
        EXPECT_EQ(::send(m_peer, inData.data(), inData.size(), MSG_NOSIGNAL), static_cast<ssize_t>(inData.size()));
    }
    // Reads what is waiting at the handler's end.
    std::string Drain()
    {
        std::string data;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_handle, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            data.append(buffer, static_cast<size_t>(n));
        received += data;
        return data;
    }

    std::function<int(int)> onInput;
    std::function<int(int)> onOutput;
    std::atomic<int> inputs{0};
    std::atomic<int> outputs{0};
    std::atomic<int> closes{0};
    std::atomic<int> lastFd{-2};
    std::atomic<int> closeFd{-2};
    std::atomic<int> closeMask{-1};
    std::string received;

private:
    int m_handle = -1;
    int m_peer = -1;
};

// A handler that only names a descriptor (nothing is opened).
class FakeHandler : public IEventHandler {
public:
    explicit FakeHandler(int inFd) : m_fd(inFd) {}
    int GetHandle() override { return m_fd; }

private:
    int m_fd;
};

// A select reactor whose select() call goes through a test hook; every
// timeout it was asked to wait is recorded.
class ScriptedSelectReactor : public CACEReactorSelect {
public:
    using Hook = std::function<int(int, fd_set*, fd_set*, fd_set*, timeval*)>;

    // select() itself, with the given timeout.
    int RealSelect(int inNfds, fd_set* inRead, fd_set* inWrite, fd_set* inExcept, timeval* inTimeout)
    {
        return CACEReactorSelect::Select(inNfds, inRead, inWrite, inExcept, inTimeout);
    }

    Hook hook;
    std::vector<CTimeValueWrapper> timeouts;

protected:
    int Select(int inNfds, fd_set* inRead, fd_set* inWrite, fd_set* inExcept, timeval* inTimeout) override
    {
        timeouts.push_back(CTimeValueWrapper(*inTimeout));
        if (hook)
            return hook(inNfds, inRead, inWrite, inExcept, inTimeout);
        return RealSelect(inNfds, inRead, inWrite, inExcept, inTimeout);
    }
};

// A reactor thread standing for the test thread itself: its reactor is open
// at once and its loop runs only inside Run().
class LocalReactor {
public:
    LocalReactor() : m_reactor(new ScriptedSelectReactor())
    {
        m_thread = new CReactorThread();
        EXPECT_EQ(m_thread->Init(m_reactor), RV_OK);
        EXPECT_EQ(m_thread->Create(CThreadManager::TT_MAIN), RV_OK);
    }
    ~LocalReactor() { m_thread->Destory(0); }
    LocalReactor(const LocalReactor&) = delete;
    LocalReactor& operator=(const LocalReactor&) = delete;

    ScriptedSelectReactor* Reactor() const { return m_reactor; }
    CReactorThread* Thread() const { return m_thread; }
    IMsgQueue* Queue() const { return m_thread->GetMsgQueue(); }

    // Runs the loop until the condition holds (checked before each select)
    // or the iterations are used up; select() does not wait. Returns the
    // number of select() calls made.
    int Run(int inMaxIterations, const std::function<bool()>& inUntil = nullptr)
    {
        if (m_reactor->IsFlagStopped())
            m_reactor->SetStartFlag();
        int calls = 0;
        m_reactor->hook = [&](int n, fd_set* r, fd_set* w, fd_set* e, timeval*) {
            if (calls >= inMaxIterations || (inUntil && inUntil())) {
                m_reactor->StopEventLoop();
                return 0;
            }
            ++calls;
            timeval zero{0, 0};
            return m_reactor->RealSelect(n, r, w, e, &zero);
        };
        m_reactor->RunEventLoop();
        m_reactor->hook = nullptr;
        return calls;
    }

private:
    ScriptedSelectReactor* m_reactor;
    CReactorThread* m_thread = nullptr;
};

// A network thread of its own (not the default one); stopped, joined and
// destroyed with the object.
class NetworkThread {
public:
    explicit NetworkThread(IACEReactor* inReactor = new CACEReactorSelect())
    {
        CThreadWrapper* thread = nullptr;
        EXPECT_EQ(Manager()->CreateReactorThread(CThreadManager::TT_NETWORK, inReactor, -1, thread), RV_OK);
        m_thread = static_cast<CReactorThread*>(thread);
    }
    ~NetworkThread() { Finish(); }
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    CReactorThread* Get() const { return m_thread; }
    // Runs the function on the thread and returns its result.
    int Run(std::function<int()> inFn) const { return m_thread->GetMsgQueue()->Send(new FuncMsg(std::move(inFn))); }
    void Finish()
    {
        if (!m_thread)
            return;
        m_thread->Stop();
        m_thread->Join();
        m_thread->Destory(0);
        m_thread = nullptr;
    }

private:
    CReactorThread* m_thread = nullptr;
};

} // namespace hvtest

#endif
