// Helpers of the proxy manager and credential tests: an observer that records
// what it is told and on which thread, and the reset that gives every test a
// fresh proxy manager and credential getter.
#ifndef TESTS_HALVIC_NET_PROXY_AUTH_TEST_SUPPORT_H
#define TESTS_HALVIC_NET_PROXY_AUTH_TEST_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "httpauth.h"
#include "observer.h"
#include "proxymanager.h"
#include "threadwrapper.h"

namespace hvtest {

struct Observation {
    std::string topic;
    std::string text;        // the text of the host topics
    CAuthInfoAnswer answer;  // the record of "AuthInfoGetter"
    bool hasData = false;
    CThreadId thread{};
};

class RecordingObserver : public IObserver {
public:
    ~RecordingObserver() override = default;

    void OnObserve(const char* inTopic, void* inData) override
    {
        Observation seen;
        seen.topic = inTopic ? inTopic : "";
        seen.thread = CThreadWrapper::GetCurrentThreadId();
        seen.hasData = inData != nullptr;
        if (inData && seen.topic == CGetAuthInfoByUpperLayer::kTopicAnswer)
            seen.answer = *static_cast<CAuthInfoAnswer*>(inData);
        else if (inData && seen.topic.rfind("HttpAuthInfoGetterByUpperLayer", 0) == 0)
            seen.text = static_cast<const char*>(inData);
        if (m_onObserve)
            m_onObserve(seen);
        // The last touch of this object: a waiter may destroy it as soon as
        // the lock is free.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_seen.push_back(seen);
        m_cv.notify_all();
    }

    int Count() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return static_cast<int>(m_seen.size());
    }
    bool WaitCount(int inCount, int inMaxMs = 10000) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs),
                             [&] { return static_cast<int>(m_seen.size()) >= inCount; });
    }
    Observation At(int inIndex) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_seen.at(static_cast<size_t>(inIndex));
    }

    // Runs inside OnObserve, on the notified thread.
    std::function<void(const Observation&)> m_onObserve;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Observation> m_seen;
};

// Clears the proxy manager, the host's proxy texts and the credential getter.
inline void ResetProxyAndCredentialState()
{
    CGetAuthInfoByUpperLayer::Instance()->Reset();
    CProxyManager::Instance()->Reset();
}

} // namespace hvtest

#endif
