// A one-shot HTTP request: a GET (whole or streamed piece by piece) or a
// form POST of one URL, with retries, a byte range start and the measured
// download rate. Users obtain one from CreateHttpRequest and hear the outcome
// through IHttpRequestSink on the thread that started the request.
#ifndef HALVIC_PLATFORM_HTTPREQUEST_H
#define HALVIC_PLATFORM_HTTPREQUEST_H

#include <cstdint>
#include <string>

#include "refctl.h"
#include "resultcode.h"

class CDataPackage;
class IHttpRequest;

// Result handed to OnRequestEnd besides 0 and the core's failure codes
// (RV_ERROR_NETWORK_HTTP_BAD_STATUS among them).
constexpr int HTTP_REQUEST_MORE_DATA = 1;         // a streamed piece, more to come

class IHttpRequestSink {
public:
    // 0: the answer is complete (or the server answered 416); 1: a streamed
    // piece with more to come; RV_ERROR_FAILURE: no connection, or it broke off with no
    // retry left; RV_ERROR_NETWORK_HTTP_BAD_STATUS: an error status, with the error body. The package
    // is valid only during the call.
    virtual void OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData) = 0;
    virtual ~IHttpRequestSink() = default;
};

class IHttpRequest : public IReferenceControl {
public:
    // 0 started; RV_ERROR_FAILURE the URL does not parse; RV_ERROR_WRONG_STATUS a request is under way;
    // or the failure of the client's creation. Every send and every failed
    // connect uses up one retry; a failure is retried while some are left.
    virtual int Get(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRetry, uint32_t inRangeStart) = 0;
    // A GET with one retry whose body pieces are handed over as they arrive
    // (1), the last with 0 once the answer's length, its last chunk or the
    // close ended it; an answer broken off before its end fails (RV_ERROR_FAILURE).
    virtual int GetStreaming(const std::string& inUrl, IHttpRequestSink* inSink, uint32_t inRangeStart) = 0;
    // A form POST ("application/x-www-form-urlencoded"); the body is
    // duplicated, the caller keeps its package.
    virtual int Post(const std::string& inUrl, CDataPackage& inBody, IHttpRequestSink* inSink, uint32_t inRetry) = 0;
    // Bits per second of the last answer over 20480 bytes, -1 when none.
    virtual int32_t GetDownloadRate() = 0;
    // Body bytes since the last connect; plus where the body starts (the
    // range start until the answer says) when absolute.
    virtual uint32_t GetRecvLength(bool inAbsolute) = 0;
    // The answer's Content-Length (-1, all bits set, until known); plus where
    // the body starts when absolute and known.
    virtual uint32_t GetContentLength(bool inAbsolute) = 0;
    // Where the answer's body lies in the file: 0 for a whole body (200, even
    // to a ranged request), the first byte of a part's Content-Range (206);
    // kBodyStartUnknown before an answer, or for a part whose range does not read.
    static constexpr uint32_t kBodyStartUnknown = 0xFFFFFFFFu;
    virtual uint32_t GetBodyStart() = 0;
    // The body of the last complete non-streamed answer, owned by the
    // request until the next Get or Post; null when none.
    virtual CDataPackage* GetResponseData() = 0;

protected:
    ~IHttpRequest() override = default;
};

// A new request without any reference taken: the caller's smart pointer
// takes the first.
IHttpRequest* CreateHttpRequest();

#endif
