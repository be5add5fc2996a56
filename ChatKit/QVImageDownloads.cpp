/*
 * Queues picture requests in front of one HTTP client and limits how many run together. A request
 * is either refused for its address or put at the back of the queue, and each reply frees a slot
 * and pulls in the next. The queue and the counter have no lock, so they rely on staying on the
 * main thread.
 */
#include "ChatKit/QVImageDownloads.h"

#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"

namespace {
// NSURLErrorUnsupportedURL
constexpr int kUnsupportedURL = -1002;
}  // namespace

QVImageDownloads& QVImageDownloads::shared() {
    static QVImageDownloads downloads;
    return downloads;
}

QVImageDownloads::QVImageDownloads() : m_client(std::make_unique<os::net::HttpClient>()) {
    m_client->setTimeoutMs(kTimeoutMs);
}

QVImageDownloads::~QVImageDownloads() = default;

void QVImageDownloads::get(const QUrl& url, Completion completion) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Posted, not called directly, so the completion does not run inside the caller's get().
        // The message leaves out any user name and password in the address.
        os::dispatchMain([url, completion = std::move(completion)] {
            completion({}, os::Error(os::kURLErrorDomain, kUnsupportedURL,
                                     {{os::kLocalizedDescriptionKey,
                                       QStringLiteral("Only http and https pictures are loaded: %1")
                                           .arg(url.toString(QUrl::RemoveUserInfo))}}));
        });
        return;
    }
    m_waiting.push_back({url, std::move(completion)});
    startWaiting();
}

void QVImageDownloads::startWaiting() {
    // Of five requests three start and two wait; the first reply brings the count to 2 and the
    // fourth starts.
    while (m_running < kMaxConcurrent && !m_waiting.empty()) {
        Download next = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_running;
        m_client->request(os::net::Method::Get, next.url.toString(QUrl::FullyEncoded), {},
                          [this, completion = std::move(next.completion)](const os::net::Response& response,
                                                                          std::optional<os::Error> error) {
                              // The slot is freed and refilled before the completion runs, so a
                              // completion that calls get() again queues behind those already
                              // waiting.
                              --m_running;
                              startWaiting();
                              // An empty body is passed on as empty but not null, which keeps it
                              // distinct from the null data that comes with an error.
                              if (error)
                                  completion({}, std::move(error));
                              else
                                  completion(response.body.isNull() ? QByteArray("") : response.body, std::nullopt);
                          });
    }
}
