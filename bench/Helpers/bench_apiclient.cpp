// Sequential GETs to the loopback demo school: the school API client against
// a reused libcurl handle. Prints requests per second of both and the ratio.
//
//   bench_apiclient [requests]   (default 2000)

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "demo/SchoolServer.h"
#include "os/foundation/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <string>

namespace {

const char* const kReplyBody = R"({"code":200,"data":{"id":"1","title":"course"}})";

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Returns requests per second, or a negative value after a failure.
double runClient(int requests) {
    TLNetAPIClient* client = TLNetAPIClient::sharedClient();
    int done = 0;
    bool failed = false;
    QEventLoop loop;
    std::function<void()> next = [&] {
        client->requestJSONDataWithPath("Bench/ping", QVariantMap(), TLNetAPIClient::GET,
                                        [&](QJsonValue result, std::optional<os::Error> error) {
                                            if (error || !result.isObject()) {
                                                failed = true;
                                                loop.quit();
                                                return;
                                            }
                                            if (++done == requests) {
                                                loop.quit();
                                                return;
                                            }
                                            next();
                                        });
    };
    QElapsedTimer timer;
    timer.start();
    next();
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return failed ? -1 : requests / seconds;
}

// The HTTP client underneath alone, to show what the JSON layer adds.
double runHttpClient(const QUrl& base, int requests) {
    os::net::HttpClient client(base);
    int done = 0;
    bool failed = false;
    QEventLoop loop;
    std::function<void()> next = [&] {
        client.request(os::net::Method::Get, QStringLiteral("mapi_v2/Bench/ping"), QVariantMap(),
                       [&](const os::net::Response& response, std::optional<os::Error> error) {
                           if (error || response.body != kReplyBody) {
                               failed = true;
                               loop.quit();
                               return;
                           }
                           if (++done == requests) {
                               loop.quit();
                               return;
                           }
                           next();
                       });
    };
    QElapsedTimer timer;
    timer.start();
    next();
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return failed ? -1 : requests / seconds;
}

double runCurl(const std::string& url, int requests) {
    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    QElapsedTimer timer;
    timer.start();
    bool failed = false;
    for (int i = 0; i < requests && !failed; ++i) {
        body.clear();
        long status = 0;
        failed = curl_easy_perform(curl) != CURLE_OK ||
                 curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200 ||
                 body != kReplyBody;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    curl_easy_cleanup(curl);
    return failed ? -1 : requests / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    // The "aPath===" line of every GET would measure the terminal, not the client.
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false"));

    QTemporaryDir dataRoot;
    if (!dataRoot.isValid()) return 2;
    os::paths::setDataRoot(dataRoot.path() + QStringLiteral("/data"));

    demo::SchoolServer server;
    if (server.start(0) < 0) {
        std::fprintf(stderr, "demo school did not start: %s\n", server.lastError().c_str());
        return 2;
    }
    server.setReply("GET", "/mapi_v2/Bench/ping", 200, kReplyBody);
    TLConfig::sharedConfig()->setApiBaseURLString(QString::fromStdString(server.baseUrl() + "mapi_v2"));

    curl_global_init(CURL_GLOBAL_DEFAULT);
    // One warm-up request each opens the kept-alive connections.
    runClient(1);
    runCurl(server.baseUrl() + "mapi_v2/Bench/ping", 1);
    const double client = runClient(requests);
    const double http = runHttpClient(QUrl(QString::fromStdString(server.baseUrl())), requests);
    const double curl = runCurl(server.baseUrl() + "mapi_v2/Bench/ping", requests);
    curl_global_cleanup();
    server.stop();

    if (client < 0 || curl < 0) {
        std::fprintf(stderr, "a request failed (TLNetAPIClient %s, libcurl %s)\n", client < 0 ? "failed" : "ok",
                     curl < 0 ? "failed" : "ok");
        return 1;
    }
    std::printf("%d sequential GETs to the loopback demo school\n", requests);
    std::printf("TLNetAPIClient: %10.1f requests/s\n", client);
    std::printf("  (os::net::HttpClient alone: %.1f requests/s)\n", http);
    std::printf("libcurl:        %10.1f requests/s\n", curl);
    std::printf("ratio (TLNetAPIClient / libcurl): %.3f\n", client / curl);
    return 0;
}
