#pragma once

#include "os/foundation/Error.h"
#include "os/net/HttpClient.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A request as the kit's client builds it: address, method, body (sent as
// given, GET included) and the bound of the whole request.
struct QVURLRequest {
    QString urlString;
    os::net::Method method = os::net::Method::Get;
    QByteArray body;
    int timeoutMs = 60000;
};

// One request run as an operation of the kit's shared operation queue. It
// keeps the reply and its data. While the body arrives the progress handler
// gets the expected length (from a 200 that declares one, else -1) and the
// received fraction (0 while the length is unknown, at most 1). On
// completion a status of 200-299 calls the success handler with the data
// and the reply when there is one, else the JSON success handler with the
// parsed body (none when it is not JSON); any other status calls the
// failure handler with the data and the reply and no error; a connection
// error calls it with the error. Handlers run on the main thread, once.
//
// The operations run on the HTTP client's asynchronous transfers: the queue
// holds each operation until it finished, no thread is started for one.
class QVOperationNetworkKit : public std::enable_shared_from_this<QVOperationNetworkKit> {
public:
    using SuccessHandler = std::function<void(const QByteArray& data, const os::net::Response& response)>;
    using JSONSuccessHandler =
        std::function<void(const std::optional<QJsonValue>& json, const os::net::Response& response)>;
    using FailureHandler =
        std::function<void(const QByteArray& data, const os::net::Response& response, std::optional<os::Error> error)>;
    using ProgressHandler = std::function<void(qint64 expectedLength, double receivedFraction)>;

    static std::shared_ptr<QVOperationNetworkKit> operationWithRequest(QVURLRequest request);

    void setSuccessHandler(SuccessHandler handler) { success_ = std::move(handler); }
    void setJSONSuccessHandler(JSONSuccessHandler handler) { jsonSuccess_ = std::move(handler); }
    void setFailureHandler(FailureHandler handler) { failure_ = std::move(handler); }
    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }

    // Puts the operation on the shared queue, which starts it; once only.
    void startRequest();
    // Ends a running operation with the cancelled error (-999).
    void cancel();

    const QVURLRequest& request() const { return request_; }
    const os::net::Response& response() const { return response_; }
    const QByteArray& receivedData() const { return data_; }
    qint64 expectedLength() const { return expectedLength_; }
    bool isExecuting() const { return started_ && !finished_; }
    bool isFinished() const { return finished_; }

    // Operations of the shared queue that have not finished yet.
    static int operationCount();

private:
    explicit QVOperationNetworkKit(QVURLRequest request) : request_(std::move(request)) {}
    void run(os::net::HttpClient& client);
    void progressed(int status, qint64 expected, qint64 received);
    void finish(const os::net::Response& response, std::optional<os::Error> error);

    QVURLRequest request_;
    SuccessHandler success_;
    JSONSuccessHandler jsonSuccess_;
    FailureHandler failure_;
    ProgressHandler progress_;
    os::net::RequestHandlePtr handle_;
    os::net::Response response_;
    QByteArray data_;
    qint64 expectedLength_ = -1;
    bool started_ = false;
    bool finished_ = false;

    friend class QVOperationQueue;
};
