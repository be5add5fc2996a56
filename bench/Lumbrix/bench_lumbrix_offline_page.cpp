// A downloaded class's room page offline: the page and its 200 page files
// answered by the room page's URL protocol from the class's store, against
// the same files served by nginx (straight to the web engine, no protocol).
// Each round loads the page once on each side, in a fresh page, with the
// engine's HTTP cache off and a query of its own on every file (the store's
// keys leave it out), so no side reads a file the round before kept.
// Prints the median times and their ratio; the protocol should take at most
// 1.2x.
//
//   bench_lumbrix_offline_page [rounds]   (default 15)
#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "Lumbrix/LumbrixWebProfile.h"
#include "demo/live/NginxPeer.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/web/WebEngine.h"
#include "bench/bench_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include "os/web/WebEngineModule.h"
#include "os/web/WebPage.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kTargetRatio = 1.2;
constexpr int kBoundMs = 60000;
constexpr int kPageFiles = 200;
const QString kClass = QStringLiteral("bench-class");

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > kBoundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}


std::string fileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f/%03d.js", i);
    return name;
}

// The page writes its files' script tags with its own query, so every load
// asks for addresses of its own.
std::string pageHtml() {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>class</title><script>"
           "for (var i = 0; i < " + std::to_string(kPageFiles) + "; ++i)"
           " document.write('<script src=\"f/' + String(i).padStart(3, '0') + '.js' + location.search + '\"><\\/script>');"
           "</script></head><body><div id=\"room\"></div></body></html>";
}

// A page file of about 2 KiB.
std::string pageFile(int i) {
    return "window.loadedFiles = (window.loadedFiles || 0) + 1; // " + std::to_string(i) + "\n/* " +
           std::string(2000, 'x') + " */\n";
}

void keep(LumbrixSaveData& store, const QString& address, const std::string& body, const QByteArray& type) {
    os::net::Response response;
    response.url = QUrl(address);
    response.status = 200;
    response.headers = {{"Content-Type", type}};
    response.body = QByteArray::fromStdString(body);
    store.setMutableData(response.body);
    store.setResponse(response);
    store.saveModelWithUrlString(address);
}

// One load in a fresh page until it finished; milliseconds, negative when it failed.
double loadMs(const std::function<void(os::web::WebPage&)>& start) {
    QWidget host;
    os::web::WebPage& page = *std::get<os::web::WebEngine*>(os::web::webEngine())
                                  ->makePage(std::get<os::web::WebProfile*>(LumbrixWebProfile::profile()), &host);
    int finished = 0;
    bool ok = false;
    QObject::connect(&page, &os::web::WebPage::loadFinished, [&](bool succeeded) {
        ++finished;
        ok = succeeded;
    });
    QElapsedTimer timer;
    timer.start();
    start(page);
    if (!runUntil([&] { return finished > 0; }) || !ok)
        return -1;
    const double ms = timer.nsecsElapsed() / 1e6;
    bool counted = false;
    int loaded = 0;
    page.runJavaScript(QStringLiteral("window.loadedFiles"), os::web::ScriptWorld::Main, [&](const QVariant& value) {
        loaded = value.toInt();
        counted = true;
    });
    if (!runUntil([&] { return counted; }) || loaded != kPageFiles)
        return -1;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    os::web::registerPageScheme(QStringLiteral("qzsdk"));
    os::web::registerServedScheme(QStringLiteral("lbcache"), 80);
    os::web::registerServedScheme(QStringLiteral("lbcaches"), 443);
    os::web::preInit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTemporaryDir scratch;
    os::paths::setDataRoot(scratch.filePath(QStringLiteral("data")));

    hvtest::NginxPeer::Options options;
    options.throughput = true;
    hvtest::NginxPeer nginx(options);
    if (!nginx.Ok()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.Error().c_str());
        return 1;
    }
    // The class as a download left it: listed, every file in its store.
    const std::string html = pageHtml();
    nginx.WriteFile("page.html", html);
    LumbrixSaveData store;
    store.setModelName(QStringLiteral("LumbrixModel"));
    store.setKey(kClass);
    store.setDownload(true);
    const QString page = QString::fromStdString(nginx.Url("/page.html"));
    keep(store, page, html, "text/html; charset=utf-8");
    for (int i = 0; i < kPageFiles; ++i) {
        nginx.WriteFile(fileName(i), pageFile(i));
        keep(store, QString::fromStdString(nginx.Url("/" + fileName(i))), pageFile(i), "application/javascript");
    }
    LumbrixSaveData lists;
    lists.setSql(LumbrixDBManager::kDownloadListSql);
    lists.setKey(LumbrixDBManager::kListStoreKey);
    LumbrixDownloadListModel row;
    row.playbackID = kClass;
    row.downloadStatus = 4;
    lists.saveDownloadListModel(row, kClass);

    if (std::holds_alternative<os::Error>(LumbrixWebProfile::profile())) {
        std::fprintf(stderr, "the web engine cannot be loaded\n");
        return 1;
    }
    std::get<os::web::WebProfile*>(LumbrixWebProfile::profile())->disableHttpCache();
    std::vector<double> protocolMs;
    std::vector<double> nginxMs;
    // One round of each side first: the engine's processes start.
    for (int round = -1; round < rounds; ++round) {
        const QUrl address(page + QStringLiteral("?round=%1").arg(round + 1));
        LumbrixURLProtocol::registerClass({true, kClass});
        // As the room page view loads a stored page: looked up off the main
        // thread, set at its own address.
        const double viaProtocol = loadMs([&](os::web::WebPage& view) {
            QPointer<os::web::WebPage> target(&view);
            os::globalQueue().async([target, address] {
                const auto stored = LumbrixURLProtocol::cachedResponse(kClass, address.toString());
                os::dispatchMain([target, address, stored] {
                    if (target && stored)
                        target->setHtml(QString::fromUtf8(stored->data), address);
                });
            });
        });
        LumbrixURLProtocol::unregisterClass();
        const double direct = loadMs([&](os::web::WebPage& view) { view.load(address); });
        if (viaProtocol < 0 || direct < 0) {
            std::fprintf(stderr, "round %d: a page did not load whole (protocol %.1f ms, nginx %.1f ms)\n", round,
                         viaProtocol, direct);
            return 1;
        }
        if (round < 0)
            continue;
        protocolMs.push_back(viaProtocol);
        nginxMs.push_back(direct);
    }
    std::printf("page of %d files offline through the protocol: %.1f ms (median of %d)\n", kPageFiles,
                benchstats::medianOf(protocolMs), rounds);
    std::printf("the same files from nginx:                      %.1f ms\n", benchstats::medianOf(nginxMs));
    benchstats::verdict().compare("offline page through the protocol", "nginx", benchstats::medianOf(protocolMs), benchstats::medianOf(nginxMs),
                                  benchstats::Goal::atMost(kTargetRatio));
    return benchstats::verdict().exitStatus();
}
