// The contacts family (logged in): the friends in sections with their
// index, a server search with its follow buttons, the discussion groups and
// the service accounts. The messages tab will open the contacts; until
// then the walk pushes them.
#include "app/walk/Walk.h"

#include "Controllers/Chat/TLContactViewController.h"
#include "Controllers/Chat/TLServicesViewController.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

QList<WalkStep> contactSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLContactViewController* contacts = nullptr;
        TLServicesViewController* list = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    auto back = [&walk, pages] { walk.popToRoot(pages->explore); };
    auto openList = [&walk, pages](qint64 type) {
        pages->explore = walk.exploreStack(QStringLiteral("contacts"));
        pages->list = new TLServicesViewController(type);
        pages->explore->pushViewController(pages->list, false);
    };
    return {
        {
            .picture = QStringLiteral("contacts-sections"),
            .caption = QStringLiteral("contacts: groups and accounts first, friends in sections with their index"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("contacts"));
                    pages->contacts = new TLContactViewController;
                    pages->explore->pushViewController(pages->contacts, false);
                },
            .screen = QStringLiteral("the friends in sections"),
            .reached = [pages] { return pages->contacts->friendsData() != nullptr; },
        },
        {
            .picture = QStringLiteral("contacts-search"),
            .caption = QStringLiteral("contacts: a search by nickname, each user with a follow button"),
            .action = [pages] { pages->contacts->searchController()->searchBar()->setText(QStringLiteral("张")); },
            .screen = QStringLiteral("the search results"),
            .reached = [pages] { return !pages->contacts->searchUsers().isEmpty(); },
            .then =
                [pages, back] {
                    pages->contacts->searchController()->setActive(false);
                    back();
                },
        },
        {
            .picture = QStringLiteral("contacts-groups"),
            .caption = QStringLiteral("discussion groups in sections"),
            .action = [openList] { openList(TLServicesViewController::DiscussionGroups); },
            .screen = QStringLiteral("the discussion groups"),
            .reached = [pages] { return !pages->list->rooms().isEmpty(); },
            .then = back,
        },
        {
            .picture = QStringLiteral("contacts-accounts"),
            .caption = QStringLiteral("the school's service accounts"),
            .action = [openList] { openList(TLServicesViewController::ServiceAccounts); },
            .screen = QStringLiteral("the service accounts"),
            .reached = [pages] { return !pages->list->schoolApps().isEmpty(); },
            .then = back,
        },
    };
}

}  // namespace

const bool kContactsAdded = addStage(1260, QStringLiteral("contacts"), contactSteps);

}  // namespace walk
