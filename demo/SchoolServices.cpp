/*
 * Puts a chosen set of services onto one server, driven by a single table. Each row pairs a
 * service with its scope and a function that installs it and, for services that have a handle,
 * stores that handle in the public member. Installing one service, a scope or everything ends in
 * the same single-service install, which skips what is already marked in a bit mask and runs the
 * matching row. Settings such as the media folder and the live clock are read only when their row
 * runs.
 */
#include "demo/SchoolServices.h"

#include "demo/ImMedia.h"
#include "demo/SchoolQrPages.h"
#include "demo/WechatOpenService.h"

namespace demo {

// One row a service. An explicit list rather than self-registering files:
// the services live in a static library, and a file whose only reference is
// its own registration object would be left out of the programs by the linker.
struct SchoolServices::Entry {
    Service service;
    Scope scope;
    // A plain function pointer, so a row's lambda must capture nothing; whatever it needs arrives
    // through these three parameters.
    void (*install)(SchoolServices& s, SchoolServer& server, Accounts& accounts);
};

// Row order is install order for the bulk installs, so a row whose handler must win a shared route
// has to stay below the one it overrides. The order of the enum plays no part in this.
const SchoolServices::Entry SchoolServices::kList[] = {
    {Service::Account, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.account = AccountService::install(server, a); }},
    {Service::Catalog, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.catalog = CatalogService::install(server, a); }},
    {Service::Exam, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.exam = ExamSchool::install(server, a); }},
    {Service::Order, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts&) { s.order = OrderService::install(server); }},
    {Service::SignUp, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.signUp = SignUpService::install(server, a); }},
    {Service::Thread, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.thread = ThreadService::install(server, a); }},
    {Service::ImLists, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts&) { s.imLists = ImListsService::install(server); }},
    {Service::Article, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts&) { s.article = ArticleService::install(server); }},
    {Service::Im, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts&) { s.im = ImService::install(server); }},
    {Service::DownloadCourse, Scope::Base,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) {
         s.downloadCourse = DownloadCourseService::install(server, a);
     }},
    {Service::WechatOpen, Scope::Base,
     [](SchoolServices&, SchoolServer& server, Accounts&) { WechatOpenService::install(server); }},
    {Service::QrPages, Scope::Base, [](SchoolServices&, SchoolServer& server, Accounts&) { installQrPages(server); }},
    {Service::Store, Scope::Optional,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.store = StoreService::install(server, a); }},
    {Service::MyStudy, Scope::Optional,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.myStudy = MyStudyService::install(server, a); }},
    {Service::MeLists, Scope::Optional,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) { s.meLists = MeListsService::install(server, a); }},
    {Service::Live, Scope::Optional,
     [](SchoolServices& s, SchoolServer& server, Accounts& a) {
         // As part of a static member's initializer, this lambda may read the private clock, which
         // is default-constructed if no clock was set.
         s.live = LiveService::install(server, a, s.liveClock_);
     }},
    {Service::ImCloud, Scope::Optional,
     [](SchoolServices& s, SchoolServer& server, Accounts&) {
         s.imCloud = ImCloudService::install(server, kImCloudUser);
         // Shares the ImCloud bit with the line above, so the media routes come and go with that
         // service.
         serveImMedia(server, s.imMediaFolder_);
     }},
};

namespace {

// Account has value 0 and gives 1; Store has value 12 and gives 4096. With a 32-bit unsigned the
// mask has room for 32 enumerators.
constexpr unsigned bitOf(SchoolServices::Service service) { return 1u << unsigned(service); }

}  // namespace

SchoolServices::SchoolServices(SchoolServer& server, Accounts& accounts) : server_(server), accounts_(accounts) {}

SchoolServices::Scope SchoolServices::scopeOf(Service service) {
    for (const Entry& entry : kList)
        if (entry.service == service)
            return entry.scope;
    // Reached only for a service without a row, which installScope would never pick up either.
    return Scope::Optional;
}

// Single installs follow the order of the calls, not that of the table.
void SchoolServices::install(Service service) {
    if (isInstalled(service))
        return;
    for (const Entry& entry : kList) {
        if (entry.service == service) {
            entry.install(*this, server_, accounts_);
            // Set after the row's function returns, so an install that throws leaves the service
            // unmarked and a later call tries it again.
            installed_ |= bitOf(service);
            return;
        }
    }
}

// Goes through install(), so services added singly beforehand are skipped and keep their handles.
void SchoolServices::installScope(Scope scope) {
    for (const Entry& entry : kList)
        if (entry.scope == scope)
            install(entry.service);
}

void SchoolServices::installAll() {
    for (const Entry& entry : kList)
        install(entry.service);
}

bool SchoolServices::isInstalled(Service service) const { return (installed_ & bitOf(service)) != 0; }

}  // namespace demo
