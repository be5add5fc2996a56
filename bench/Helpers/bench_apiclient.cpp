// Sequential GETs to the loopback demo school: the school API client, the
// HTTP client under it (libcurl's multi interface on the main event loop)
// and a bare QNetworkAccessManager (the carrier they had before) against a
// reused libcurl easy handle on the same kept-alive connection. Each round runs the four
// sides in a fresh random order; every side's replies are checked and the
// school must have seen exactly its requests. Prints requests per second of
// each side and the ratios of the sides to each other, as medians over the
// rounds with their spread.
//
//   bench_apiclient [requests per round] [rounds] [side]   (default 2000, 7, all)
//
// A side named (by a part of its name, such as "HttpClient") runs alone, to
// profile it; no ratios are printed then.

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "demo/SchoolServer.h"
#include "os/foundation/Paths.h"

#include "bench/bench_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kReplyBody = R"({"code":200,"data":{"id":"1","title":"course"}})";

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Runs the requests one after another on the event loop: `send` starts one
// and hands its callback whether the reply was right. Returns requests per
// second, or a negative value after a failure.
using Replied = std::function<void(bool right)>;
double runSequential(int requests, const std::function<void(const Replied&)>& send) {
    int done = 0;
    bool failed = false;
    QEventLoop loop;
    Replied replied = [&](bool right) {
        if (!right) {
            failed = true;
            loop.quit();
            return;
        }
        if (++done == requests) {
            loop.quit();
            return;
        }
        send(replied);
    };
    QElapsedTimer timer;
    timer.start();
    send(replied);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return failed ? -1 : requests / seconds;
}

double runClient(int requests) {
    TLNetAPIClient* client = TLNetAPIClient::sharedClient();
    return runSequential(requests, [client](const Replied& replied) {
        client->requestJSONDataWithPath(
            "Bench/ping", QVariantMap(), TLNetAPIClient::GET,
            [replied](QJsonValue result, std::optional<os::Error> error) { replied(!error && result.isObject()); });
    });
}

// The HTTP client underneath alone, to show what the JSON layer adds.
double runHttpClient(const QUrl& base, int requests) {
    os::net::HttpClient client(base);
    return runSequential(requests, [&client](const Replied& replied) {
        client.request(os::net::Method::Get, QStringLiteral("mapi_v2/Bench/ping"), QVariantMap(),
                       [replied](const os::net::Response& response, std::optional<os::Error> error) {
                           replied(!error && response.body == kReplyBody);
                       });
    });
}

// Qt Network alone: the same GET through a fresh manager (as the HTTP client
// makes one), the next request started from the last one's finished signal.
double runBareQt(const QUrl& url, int requests) {
    QNetworkAccessManager manager;
    const QNetworkRequest request(url);
    return runSequential(requests, [&](const Replied& replied) {
        QNetworkReply* reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &manager, [reply, replied] {
            reply->deleteLater();
            replied(reply->error() == QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
                    reply->readAll() == kReplyBody);
        });
    });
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
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string only = argc > 3 ? argv[3] : "";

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
    const QUrl base(QString::fromStdString(server.baseUrl()));
    const std::string curlUrl = server.baseUrl() + "mapi_v2/Bench/ping";
    const QUrl pingUrl(QString::fromStdString(curlUrl));

    curl_global_init(CURL_GLOBAL_DEFAULT);
    struct Side {
        const char* name;
        std::function<double()> run;
        std::vector<double> rates;
    };
    std::vector<Side> sides = {
        {"TLNetAPIClient", [&] { return runClient(requests); }, {}},
        {"os::net::HttpClient", [&] { return runHttpClient(base, requests); }, {}},
        {"QNetworkAccessManager", [&] { return runBareQt(pingUrl, requests); }, {}},
        {"libcurl", [&] { return runCurl(curlUrl, requests); }, {}},
    };
    enum { kApiClient, kHttpClient, kBareQt, kCurl };
    // One warm-up request each opens the kept-alive connections.
    runClient(1);
    runHttpClient(base, 1);
    runBareQt(pingUrl, 1);
    runCurl(curlUrl, 1);

    std::vector<size_t> order;
    for (size_t index : {kApiClient, kHttpClient, kBareQt, kCurl}) {
        if (only.empty() || std::string(sides[index].name).find(only) != std::string::npos)
            order.push_back(index);
    }
    if (order.empty()) {
        std::fprintf(stderr, "no side is named like \"%s\"\n", only.c_str());
        return 2;
    }
    std::mt19937 shuffle(std::random_device{}());
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t index : order) {
            Side& side = sides[index];
            server.clearRequests();
            const double rate = side.run();
            const size_t seen = server.requestCount();
            if (rate < 0 || seen != size_t(requests)) {
                std::fprintf(stderr, "%s: %s (the school saw %zu of %d requests)\n", side.name,
                             rate < 0 ? "a request failed" : "wrong request count", seen, requests);
                failed = true;
                break;
            }
            side.rates.push_back(rate);
        }
    }
    curl_global_cleanup();
    server.stop();
    if (failed)
        return 1;

    std::printf("%d sequential GETs to the loopback demo school per side, %d rounds\n", requests, rounds);
    for (const Side& side : sides) {
        if (side.rates.empty())
            continue;
        const benchstats::Spread s = benchstats::spreadOf(side.rates);
        std::printf("%-22s %10.1f requests/s (%.1f to %.1f)\n", side.name, s.median, s.min, s.max);
    }
    // Ratios of rates, round by round: ours to libcurl (the goal), ours to
    // bare Qt (what is ours) and bare Qt to libcurl (Qt Network's floor).
    const struct {
        size_t side;
        size_t to;
        benchstats::Goal goal;
    } ratios[] = {
        {kApiClient, kCurl, benchstats::Goal::atLeast(0.9)}, {kHttpClient, kCurl, {}}, {kApiClient, kBareQt, {}},
        {kHttpClient, kBareQt, {}},                            {kBareQt, kCurl, {}},
    };
    for (const auto& ratio : ratios) {
        const std::string path = std::string(sides[ratio.side].name) + " (throughput)";
        if (sides[ratio.side].rates.empty() || sides[ratio.to].rates.empty()) {
            benchstats::verdict().failed(path + " / " + sides[ratio.to].name, "a side gave no figure");
            continue;
        }
        const std::vector<double>& to = sides[ratio.to].rates;
        std::vector<double> perRound;
        for (size_t r = 0; r < to.size(); ++r)
            perRound.push_back(sides[ratio.side].rates[r] / to[r]);
        const benchstats::Spread s = benchstats::spreadOf(perRound);
        char spread[64];
        std::snprintf(spread, sizeof spread, "(%.3f to %.3f over %zu rounds)", s.min, s.max, s.count);
        benchstats::verdict().ratio(path, sides[ratio.to].name, s.median, ratio.goal, spread);
    }
    return benchstats::verdict().exitStatus();
}
