/*
 * Runs one products query against a payment queue and passes the outcome to the delegate first,
 * then to the matching handler. start creates a run token and gives the queue's callback only weak
 * references to it and to the request. cancel and answer drop the token, so an answer arriving
 * after either finds it expired and is ignored.
 */
#include "os/purchase/ProductsRequest.h"

namespace os {

void ProductsRequestDelegate::requestDidFailWithError(ProductsRequest*, const Error&) {}
void ProductsRequestDelegate::requestDidFinish(ProductsRequest*) {}

ProductsRequest::ProductsRequest(QSet<QString> productIdentifiers, QObject* parent)
    : QObject(parent), m_identifiers(std::move(productIdentifiers)) {}

ProductsRequest::~ProductsRequest() = default;

void ProductsRequest::start() { start(PaymentQueue::defaultQueue()); }

void ProductsRequest::start(PaymentQueue& queue) {
    if (m_started)
        return;
    // Stays set after a cancel, so a cancelled run cannot be started again.
    m_started = true;
    m_running = true;
    m_run = std::make_shared<int>(0);
    std::weak_ptr<int> run = m_run;
    QPointer<ProductsRequest> self(this);
    queue.requestProducts(m_identifiers, [self, run](std::optional<ProductsResponse> response,
                                                     std::optional<Error> error) {
        if (!self || run.expired())
            return;
        self->answer(std::move(response), std::move(error));
    });
}

void ProductsRequest::cancel() {
    m_run.reset();
    m_running = false;
}

void ProductsRequest::answer(std::optional<ProductsResponse> response, std::optional<Error> error) {
    m_run.reset();
    m_running = false;
    // A delegate or handler may delete the request during its call, so self is tested before
    // members are touched again.
    QPointer<ProductsRequest> self(this);
    if (error || !response) {
        // A queue that gives neither a response nor an error still ends in a failure, with code
        // PaymentErrorUnknown.
        const Error failure = error ? *error : paymentError(PaymentErrorUnknown, QStringLiteral("the store gave no answer"));
        if (m_delegate)
            m_delegate->requestDidFailWithError(this, failure);
        if (self && m_onFailure)
            m_onFailure(failure);
        return;
    }
    if (m_delegate)
        m_delegate->productsRequestDidReceiveResponse(this, *response);
    if (self && m_onResponse)
        m_onResponse(*response);
    if (self && m_delegate)
        m_delegate->requestDidFinish(this);
    if (self && m_onFinish)
        m_onFinish();
}

}  // namespace os
