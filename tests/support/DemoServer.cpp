#include "tests/support/DemoServer.h"

#include "demo/SchoolQrPages.h"

#include "demo/WechatOpenService.h"

#include "tests/support/EventLoop.h"
#include "tests/support/HlsLessons.h"
#include "demo/ImMedia.h"
#include "demo/ImListsService.h"
#include "demo/ArticleService.h"
#include "demo/ImService.h"
#include "demo/DownloadCourseService.h"

#include <gtest/gtest.h>

namespace tltest {

DemoServer::DemoServer(const std::string& fixturesDir)
    : demo::SchoolServer(fixturesDir), accountService_(demo::AccountService::install(*this, accounts_)),
      catalogService_(demo::CatalogService::install(*this, accounts_)),
      examSchool_(demo::ExamSchool::install(*this, accounts_)),
      orderService_(demo::OrderService::install(*this)),
      signUpService_(demo::SignUpService::install(*this, accounts_)),
      threadService_(demo::ThreadService::install(*this, accounts_)) {
    demo::ImListsService::install(*this);
    demo::ArticleService::install(*this);
    imService_ = demo::ImService::install(*this);
    demo::DownloadCourseService::install(*this, accounts_);
    demo::WechatOpenService::install(*this);
    demo::installQrPages(*this);
    if (start(0) < 0) ADD_FAILURE() << "demo school did not start: " << lastError();
}

DemoServer::~DemoServer() { stop(); }

demo::StoreService& DemoServer::installStore() {
    if (!store_) store_ = demo::StoreService::install(*this, accounts_);
    return *store_;
}

demo::MyStudyService& DemoServer::installMyStudy() {
    if (!myStudy_) myStudy_ = demo::MyStudyService::install(*this, accounts_);
    return *myStudy_;
}

demo::MeListsService& DemoServer::installMeLists() {
    if (!meLists_) meLists_ = demo::MeListsService::install(*this, accounts_);
    return *meLists_;
}

demo::LiveService& DemoServer::installLive(demo::LiveService::Clock clock) {
    if (live_)
        return *live_;
    live_ = demo::LiveService::install(*this, accounts_, std::move(clock));
    if (imSocket_)
        live_->setImSocketAddress(QStringLiteral("ws://127.0.0.1:%1/live").arg(imSocket_->port()).toStdString());
    return *live_;
}

demo::ImSocketServer& DemoServer::installImSocket() {
    if (imSocket_)
        return *imSocket_;
    imSocket_ = std::make_unique<demo::ImSocketServer>();
    QString error;
    const QString base = QString::fromStdString(baseAddress(*this));
    if (!imSocket_->isListening() || !imSocket_->startDemo(base, demo::ImSocketServer::defaultHistoryFile(), &error))
        ADD_FAILURE() << "the IM service did not start: " << error.toStdString();
    imService_->setServers(
        {{"demo", imSocket_->address(QStringLiteral("im"), QStringLiteral("token=demo")).toStdString()}});
    imCloud_ = demo::ImCloudService::install(*this, "3");
    const ImMediaFolder& media = sharedImMedia();
    if (!media.isValid())
        ADD_FAILURE() << "the IM media were not made: " << media.error().toStdString();
    demo::serveImMedia(*this, media.path().toStdString());
    return *imSocket_;
}

QUrl DemoServer::url(const QString& relative) const {
    const QUrl base(QString::fromStdString(baseUrl()));
    return relative.isEmpty() ? base : base.resolved(QUrl(relative));
}

bool DemoServer::waitForRequestCount(size_t count, int timeoutMs) const {
    return waitUntil([&] { return requestCount() >= count; }, timeoutMs);
}

}  // namespace tltest
