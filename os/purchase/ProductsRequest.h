#pragma once

#include "os/purchase/PaymentQueue.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace os {

class ProductsRequest;

// Told what came of a products request, on the main thread.
class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequestDidReceiveResponse(ProductsRequest* request, const ProductsResponse& response) = 0;
    virtual void requestDidFailWithError(ProductsRequest* request, const Error& error);
    virtual void requestDidFinish(ProductsRequest* request);
};

// Asks the payment queue's store which of a set of products it sells. An
// answer goes to the delegate and to the handlers set: either the response
// followed by "finished", or a failure (then nothing more). A request runs
// once; a request destroyed or cancelled before its answer tells nobody.
//
//   auto* request = new os::ProductsRequest({"com.example.coins"}, this);
//   request->setDelegate(this);
//   request->start();
class ProductsRequest : public QObject {
    Q_OBJECT
public:
    explicit ProductsRequest(QSet<QString> productIdentifiers, QObject* parent = nullptr);
    ~ProductsRequest() override;

    const QSet<QString>& productIdentifiers() const { return m_identifiers; }

    // Not owned; may be null.
    void setDelegate(ProductsRequestDelegate* delegate) { m_delegate = delegate; }
    ProductsRequestDelegate* delegate() const { return m_delegate; }
    // Blocks run after the delegate's call of the same kind.
    void setResponseHandler(std::function<void(const ProductsResponse&)> handler) { m_onResponse = std::move(handler); }
    void setFailureHandler(std::function<void(const Error&)> handler) { m_onFailure = std::move(handler); }
    void setFinishHandler(std::function<void()> handler) { m_onFinish = std::move(handler); }

    // Asks the default queue's store (or `queue`'s). A second start is ignored.
    void start();
    void start(PaymentQueue& queue);
    // Nothing more is told of this request.
    void cancel();
    bool isRunning() const { return m_running; }

private:
    void answer(std::optional<ProductsResponse> response, std::optional<Error> error);

    QSet<QString> m_identifiers;
    ProductsRequestDelegate* m_delegate = nullptr;
    std::function<void(const ProductsResponse&)> m_onResponse;
    std::function<void(const Error&)> m_onFailure;
    std::function<void()> m_onFinish;
    bool m_started = false;
    bool m_running = false;
    // Identifies the run an answer belongs to: a cancel or the request's end
    // drops it.
    std::shared_ptr<int> m_run;
};

}  // namespace os
