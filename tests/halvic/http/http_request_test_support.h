// A request of the HTTP request tests living on a task thread with timers
// (as on the core's main thread), and a sink that records every end.
#ifndef TESTS_HALVIC_HTTP_HTTP_REQUEST_TEST_SUPPORT_H
#define TESTS_HALVIC_HTTP_HTTP_REQUEST_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "client_thread_rig.h"
#include "datapackage.h"
#include "httprequest.h"

namespace hvtest {

struct RequestEnd {
    int result = -1;
    std::string body;
};

class RecordingRequestSink : public IHttpRequestSink, private RecordingSinkBase {
public:
    void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) override
    {
        RequestEnd end{inResult, inData.FlattenPackage()};
        if (m_onEnd)
            m_onEnd(end, inRequest);
        if (!m_keepBodies)
            end.body.clear();
        Update([&] { m_ends.push_back(end); });
    }

    std::vector<RequestEnd> Ends() const
    {
        return Read([&] { return m_ends; });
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
        return WaitFor([&] { return m_ends.size() >= inCount; }, inMaxMs);
    }
    // Waits until the predicate holds for the ends recorded so far.
    bool WaitEndsWhere(const std::function<bool(const std::vector<RequestEnd>&)>& inPred, int inMaxMs = 10000) const
    {
        return RecordingSinkBase::WaitFor([&] { return inPred(m_ends); }, inMaxMs);
    }

    // Runs on the request's thread inside the call, before it is recorded.
    std::function<void(const RequestEnd&, IHttpRequest*)> m_onEnd;
    // Off for answers too large to keep: the ends are recorded without them.
    bool m_keepBodies = true;

private:
    std::vector<RequestEnd> m_ends;
};

class HttpRequestRig : public ClientThreadRig {
public:
    HttpRequestRig()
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
        FinishThread();
    }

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
    CSmartPointer<IHttpRequest> m_request;
};

}  // namespace hvtest

#endif
