#pragma once

#include "demo/ImSocketServer.h"
#include "demo/SchoolServer.h"
#include "demo/SchoolServices.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <string>

namespace tltest {

// The demo school on a free loopback port for the lifetime of the object,
// with the base services of the school's list (demo/SchoolServices.h) as
// demo-school runs them; the optional ones on request. Uses the source
// tree's fixtures unless another folder is given.
class DemoServer : public demo::SchoolServer {
public:
    explicit DemoServer(const std::string& fixturesDir = demo::SchoolServer::defaultFixturesDir());
    // Stops serving before the services' state goes.
    ~DemoServer();

    // The school's accounts, shared by the services installed on it.
    demo::Accounts& accounts() { return accounts_; }
    demo::AccountService& accountService() { return *services_.account; }
    // Testpapers, homework and exercises (demo/ExamSchool.h).
    demo::ExamSchool& examSchool() { return *services_.exam; }
    demo::OrderService& orderService() { return *services_.order; }
    demo::SignUpService& signUpService() { return *services_.signUp; }
    demo::ImService& imService() { return *services_.im; }
    // Opt-in: the store and the school's receipt check (demo/StoreService.h),
    // installed once.
    demo::StoreService& installStore();
    // Opt-in: the personal study lists (demo/MyStudyService.h), installed once.
    demo::MyStudyService& installMyStudy();
    // The Me tab's favourites and joined plans (demo/MeListsService.h).
    demo::MeListsService& installMeLists();
    // Opt-in: the live lessons and the own live service (demo/LiveService.h)
    // on `clock` (the system's when none), installed once; the room chat
    // names the IM socket when installImSocket() ran first.
    demo::LiveService& installLive(demo::LiveService::Clock clock = {});
    // Opt-in, installed once: the IM service as demo-school runs it. The IM
    // socket server in demo mode (demo/ImSocketServer.h) on a free port,
    // handed out by the IM login; the cloud's file upload for user "3"
    // (imCloud(); the app's "pushCloudBaseURLString" is urlString("v2/"));
    // and the history's photo and voice at "/files/im/", made by ffmpeg once
    // per test program.
    demo::ImSocketServer& installImSocket();
    demo::ImCloudService& imCloud() { return *services_.imCloud; }

    // "http://127.0.0.1:PORT/" resolved with `relative` (already escaped).
    QUrl url(const QString& relative = {}) const;
    QString urlString(const QString& relative = {}) const { return url(relative).toString(); }

    // Processes Qt events until `count` requests were logged (bounded wait).
    bool waitForRequestCount(size_t count, int timeoutMs = 30000) const;

private:
    demo::Accounts accounts_;
    demo::SchoolServices services_;
    std::unique_ptr<demo::ImSocketServer> imSocket_;
};

// "http://127.0.0.1:PORT" of a school server, without the trailing slash.
inline std::string baseAddress(const demo::SchoolServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port());
}

}  // namespace tltest
