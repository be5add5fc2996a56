#pragma once

#include "demo/AccountService.h"
#include "demo/Accounts.h"
#include "demo/ArticleService.h"
#include "demo/CatalogService.h"
#include "demo/DownloadCourseService.h"
#include "demo/ExamSchool.h"
#include "demo/ImCloudService.h"
#include "demo/ImListsService.h"
#include "demo/ImService.h"
#include "demo/LiveService.h"
#include "demo/MeListsService.h"
#include "demo/MyStudyService.h"
#include "demo/OrderService.h"
#include "demo/SchoolServer.h"
#include "demo/SignUpService.h"
#include "demo/StoreService.h"
#include "demo/ThreadService.h"

#include <memory>
#include <string>

namespace demo {

// The demo school's services, listed once (SchoolServices.cpp) and installed
// from that list by demo-school and by the tests' school. A service is
// installed at most once per server; the list's order is the install order,
// which matters where two services answer one route (the later handler wins:
// the download lessons' course bundle comes after the catalogue's).
//
// Every service of the list runs in demo-school. A test's school starts with
// the base services and adds an optional one when a test asks for it: the
// optional ones answer routes that the fixtures answer otherwise.
class SchoolServices {
public:
    enum class Service {
        Account,
        Catalog,
        Exam,
        Order,
        SignUp,
        Thread,
        ImLists,
        Article,
        Im,
        DownloadCourse,
        WechatOpen,
        QrPages,
        // Optional from here on.
        Store,
        MyStudy,
        MeLists,
        Live,
        ImCloud,  // with the IM history's photo and voice (imMediaFolder)
    };
    enum class Scope { Base, Optional };

    // The user whose IM files the school's stand-in of the maker's cloud takes.
    static constexpr const char* kImCloudUser = "3";

    // `server` and `accounts` outlive the services' handlers.
    SchoolServices(SchoolServer& server, Accounts& accounts);

    // Settings read by the install of the service they name; set them first.
    // The folder of the IM history's photo and voice (ImCloud).
    void setImMediaFolder(std::string folder) { imMediaFolder_ = std::move(folder); }
    // The live lessons' clock (Live; the system's when none).
    void setLiveClock(LiveService::Clock clock) { liveClock_ = std::move(clock); }

    static Scope scopeOf(Service service);
    // Installs `service` unless it is installed already.
    void install(Service service);
    // Every listed service of the scope (or every one) not installed yet, in order.
    void installScope(Scope scope);
    void installAll();
    bool isInstalled(Service service) const;

    // The handles of the installed services (null before their install).
    std::shared_ptr<AccountService> account;
    std::shared_ptr<CatalogService> catalog;
    std::shared_ptr<ExamSchool> exam;
    std::shared_ptr<OrderService> order;
    std::shared_ptr<SignUpService> signUp;
    std::shared_ptr<ThreadService> thread;
    std::shared_ptr<ImListsService> imLists;
    std::shared_ptr<ArticleService> article;
    std::shared_ptr<ImService> im;
    std::shared_ptr<DownloadCourseService> downloadCourse;
    std::shared_ptr<StoreService> store;
    std::shared_ptr<MyStudyService> myStudy;
    std::shared_ptr<MeListsService> meLists;
    std::shared_ptr<LiveService> live;
    std::shared_ptr<ImCloudService> imCloud;

private:
    struct Entry;
    static const Entry kList[];

    SchoolServer& server_;
    Accounts& accounts_;
    std::string imMediaFolder_;
    LiveService::Clock liveClock_;
    unsigned installed_ = 0;  // bit per Service
};

}  // namespace demo
