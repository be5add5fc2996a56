// The contacts family (logged in): the friends in sections with their
// index, a server search with its follow buttons, the discussion groups and
// the service accounts, the picker a card forwarded from a chat presents,
// and a course group's information page. The messages tab will open the
// contacts; until then the walk pushes them.
#include "app/walk/Walk.h"

#include "Controllers/Chat/TLCInfoViewController.h"
#include "Controllers/Chat/TLCPickViewController.h"
#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/TLContactViewController.h"
#include "Controllers/Chat/TLServicesViewController.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

// The search step works on the contacts page that the first step leaves open, so those two belong
// together and in this order. Each of the others opens its own page and closes it again.
QList<WalkStep> contactSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLContactViewController* contacts = nullptr;
        TLServicesViewController* list = nullptr;
        TLChatViewController* chat = nullptr;
        TLCInfoViewController* info = nullptr;
    };
    // Carries the pages from a step's action to its condition and closing action, which run after
    // this function has returned.
    auto pages = std::make_shared<Pages>();
    // Pops whichever stack the latest action stored, so an action has to set pages->explore before
    // this can run.
    auto back = [&walk, pages] { walk.popToRoot(pages->explore); };
    // Serves both list steps through the same pages->list. The type decides what the page loads,
    // so the groups step waits on rooms() and the accounts step on schoolApps().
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
                    // The page stays open after the picture: this step has no closing action
                    // because the search step needs the page next.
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
                    // The search is ended while its page is still on the stack; only then is the
                    // page popped.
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
        {
            .picture = QStringLiteral("contacts-picker"),
            .caption = QStringLiteral("a course card forwarded from the teacher's chat: the contact picker"),
            .action =
                [&walk, pages] {
                    // Null and an empty list both mean that nothing is stored, and both have to be
                    // ruled out before first() is called below.
                    const auto stored = TLIMDBManager::sharedManager()->selectConversationByNo(QStringLiteral("conv-3-7"));
                    if (!stored || stored->isEmpty())
                        fail(QStringLiteral("contacts: no stored conversation conv-3-7"));
                    pages->explore = walk.exploreStack(QStringLiteral("contacts"));
                    pages->chat = new TLChatViewController(stored->first());
                    pages->explore->pushViewController(pages->chat, false);
                    // Waits inside the action because the card is forwarded from this chat, which
                    // should have finished loading before the picker covers it. The step's own
                    // condition only begins to count after the action.
                    walk.waitFor(QStringLiteral("the chat"), [pages] { return !pages->chat->isLoading(); });
                    // The content is a JSON object written as a raw string, so its quotes need no
                    // escaping. The chat page is passed along as the page the forwarding starts
                    // from.
                    TLMessageManager::sharedManager()->transpondMessageContent(
                        QStringLiteral(R"({"type":"share.redirect","title":"摄影入门 · 基础班","content":"跟着林老师学摄影"})"),
                        QStringLiteral("multi"), pages->chat);
                },
            .screen = QStringLiteral("the contact picker over the chat"),
            .reached =
                [&walk] {
                    // The picker sits inside a navigation controller of its own, so the frontmost
                    // controller is that container and the picker is its top page. Either cast
                    // gives null while something else is in front, and the wait goes on.
                    auto* container = qobject_cast<os::NavigationController*>(walk.frontmost());
                    return container && qobject_cast<TLCPickViewController*>(container->topViewController());
                },
            .then =
                [&walk, back] {
                    // The casts are not checked again: this runs after the condition above has
                    // found the same container and picker.
                    auto* container = qobject_cast<os::NavigationController*>(walk.frontmost());
                    qobject_cast<TLCPickViewController*>(container->topViewController())->cancel();
                    // Cancelling may take a moment to remove the container. The stack underneath
                    // is popped only when no navigation controller is frontmost any more.
                    walk.waitFor(QStringLiteral("the picker gone"),
                                 [&walk] { return !qobject_cast<os::NavigationController*>(walk.frontmost()); });
                    back();
                },
        },
        {
            .picture = QStringLiteral("contacts-group-info"),
            .caption = QStringLiteral("a course group's information page: members, the total and the actions"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("contacts"));
                    // The step waits for a list of members that is not empty, so the group opened
                    // here must have at least one, or the condition is never met.
                    pages->info = new TLCInfoViewController(QStringLiteral("1"), 1);
                    pages->explore->pushViewController(pages->info, false);
                },
            .screen = QStringLiteral("the group's members"),
            .reached = [pages] { return !pages->info->classMembers().isEmpty(); },
            .then = back,
        },
    };
}

}  // namespace

// Hands over the function, not its result: the steps and their Pages are made when the function is
// called with a Walk, while this registration already happens before main.
const bool kContactsAdded = addStage(1260, QStringLiteral("contacts"), contactSteps);

}  // namespace walk
