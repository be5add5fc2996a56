#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace os::net {
class HttpClient;
}

// The chat kit's picture downloads: GETs of http(s) addresses with a
// 5-second bound, at most 3 on the network at once, the rest waiting in
// order. Main thread; completions run there, once each, with the data or an
// error (a status outside 200-299 is an error).
class QVImageDownloads {
public:
    static constexpr int kMaxConcurrent = 3;
    static constexpr int kTimeoutMs = 5000;
    using Completion = std::function<void(const QByteArray& data, std::optional<os::Error> error)>;

    static QVImageDownloads& shared();

    QVImageDownloads();
    ~QVImageDownloads();

    // An address other than http(s) fails at once (later, on the main thread)
    // without a request.
    void get(const QUrl& url, Completion completion);

    int running() const { return m_running; }
    int waiting() const { return int(m_waiting.size()); }

private:
    struct Download {
        QUrl url;
        Completion completion;
    };
    void startWaiting();

    std::unique_ptr<os::net::HttpClient> m_client;
    std::deque<Download> m_waiting;
    int m_running = 0;
};
