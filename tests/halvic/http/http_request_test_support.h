// A request of the HTTP request tests living on a task thread with timers
// (as on the core's main thread), and a sink that records every end.
#ifndef TESTS_HALVIC_HTTP_HTTP_REQUEST_TEST_SUPPORT_H
#define TESTS_HALVIC_HTTP_HTTP_REQUEST_TEST_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datapackage.h"
#include "httprequest.h"
#include "runtime_test_support.h"
#include "test_connector_support.h"

namespace hvtest {

struct RequestEnd {
    int result = -1;
    std::string body;
};

class RecordingRequestSink : public IHttpRequestSink {
public:
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override
    {
        RequestEnd end{inResult, inData.FlattenPackage()};
        if (m_onEnd)
            m_onEnd(end, inRequest);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_ends.push_back(end);
        m_cv.notify_all();
    }

    std::vector<RequestEnd> Ends() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_ends;
    }
    std::vector<int> Results() const
    {
        std::vector<int> results;
        for (const auto& end : Ends())
            results.push_back(end.result);
        return results;
    }
    bool WaitEnds(size_t inCount, int inMaxMs = 10000) const
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_cv.wait_for(guard, std::chrono::milliseconds(inMaxMs), [&] { return m_ends.size() >= inCount; });
    }

    // Runs on the request's thread inside the call, before it is recorded.
    std::function<void(const RequestEnd&, IHttpRequest*)> m_onEnd;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<RequestEnd> m_ends;
};

class HttpRequestRig {
public:
    HttpRequestRig() : m_thread(new TaskThread(true))
    {
        Run([&] {
            m_request = CreateHttpRequest();
            return 0;
        });
    }
    ~HttpRequestRig()
    {
        Run([&] {
            m_request = nullptr;
            return 0;
        });
        FlushTimers(m_thread->Get());
        FlushTimers(NetThread());
        m_thread->Finish();
    }
    HttpRequestRig(const HttpRequestRig&) = delete;
    HttpRequestRig& operator=(const HttpRequestRig&) = delete;

    int Run(std::function<int()> inFn) const { return m_thread->Run(std::move(inFn)); }
    void Kick() const { m_thread->Kick(); }

    int Get(const std::string& inUrl, uint32_t inRetry = 0, uint32_t inRangeStart = 0, bool inWithSink = true)
    {
        return Run([&] { return m_request->Get(inUrl, inWithSink ? &m_sink : nullptr, inRetry, inRangeStart); });
    }
    int GetStreaming(const std::string& inUrl, uint32_t inRangeStart = 0)
    {
        return Run([&] { return m_request->GetStreaming(inUrl, &m_sink, inRangeStart); });
    }
    int Post(const std::string& inUrl, const std::string& inBody, uint32_t inRetry)
    {
        return Run([&] {
            CDataPackage body(static_cast<uint32_t>(inBody.size()), inBody.data(), 0,
                              static_cast<uint32_t>(inBody.size()));
            int rv = m_request->Post(inUrl, body, &m_sink, inRetry);
            // The caller keeps its own package untouched.
            return rv == 0 && body.GetPackageLength() != inBody.size() ? -1 : rv;
        });
    }
    // A value read on the request's thread.
    template <class T>
    T Read(std::function<T(IHttpRequest*)> inFn) const
    {
        T value{};
        Run([&] {
            value = inFn(m_request.Get());
            return 0;
        });
        return value;
    }

    RecordingRequestSink m_sink;

private:
    std::unique_ptr<TaskThread> m_thread;
    CSmartPointer<IHttpRequest> m_request;
};

}  // namespace hvtest

#endif
