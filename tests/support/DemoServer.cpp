/*
 * Runs the demo school on a free port and adds optional services to it on request. The constructor
 * installs the base services before it starts serving; each install function then adds its service
 * and returns it. Order matters between two of them: the live service learns the IM socket's
 * address only if the socket exists when installLive() first runs. Start-up problems are recorded
 * as test failures and do not stop the caller.
 */
#include "tests/support/DemoServer.h"

#include "tests/support/EventLoop.h"
#include "tests/support/HlsLessons.h"

#include <gtest/gtest.h>

namespace tltest {

DemoServer::DemoServer(const std::string& fixturesDir)
    : demo::SchoolServer(fixturesDir), services_(*this, accounts_) {
    services_.installScope(demo::SchoolServices::Scope::Base);
    if (start(0) < 0) ADD_FAILURE() << "demo school did not start: " << lastError();
}

DemoServer::~DemoServer() { stop(); }

demo::StoreService& DemoServer::installStore() {
    services_.install(demo::SchoolServices::Service::Store);
    return *services_.store;
}

demo::MyStudyService& DemoServer::installMyStudy() {
    services_.install(demo::SchoolServices::Service::MyStudy);
    return *services_.myStudy;
}

demo::MeListsService& DemoServer::installMeLists() {
    services_.install(demo::SchoolServices::Service::MeLists);
    return *services_.meLists;
}

demo::LiveService& DemoServer::installLive(demo::LiveService::Clock clock) {
    // A repeated call returns the existing service and ignores its `clock`; only the first call's
    // clock takes effect.
    if (services_.live)
        return *services_.live;
    services_.setLiveClock(std::move(clock));
    services_.install(demo::SchoolServices::Service::Live);
    if (imSocket_)
        services_.live->setImSocketAddress(
            QStringLiteral("ws://127.0.0.1:%1/live").arg(imSocket_->port()).toStdString());
    return *services_.live;
}

demo::ImSocketServer& DemoServer::installImSocket() {
    if (imSocket_)
        return *imSocket_;
    imSocket_ = std::make_unique<demo::ImSocketServer>();
    QString error;
    const QString base = QString::fromStdString(baseAddress(*this));
    if (!imSocket_->isListening() || !imSocket_->startDemo(base, demo::ImSocketServer::defaultHistoryFile(), &error))
        ADD_FAILURE() << "the IM service did not start: " << error.toStdString();
    services_.im->setServers(
        {{"demo", imSocket_->address(QStringLiteral("im"), QStringLiteral("token=demo")).toStdString()}});
    const ImMediaFolder& media = sharedImMedia();
    if (!media.isValid())
        ADD_FAILURE() << "the IM media were not made: " << media.error().toStdString();
    services_.setImMediaFolder(media.path().toStdString());
    services_.install(demo::SchoolServices::Service::ImCloud);
    return *imSocket_;
}

QUrl DemoServer::url(const QString& relative) const {
    const QUrl base(QString::fromStdString(baseUrl()));
    return relative.isEmpty() ? base : base.resolved(QUrl(relative));
}

bool DemoServer::waitForRequestCount(size_t count, int timeoutMs) const {
    // Compares with "at least", since several requests may be logged between two looks. Requests
    // logged before this call count as well.
    return waitUntil([&] { return requestCount() >= count; }, timeoutMs);
}

}  // namespace tltest
