// The messages tab: logged out it shows its empty state; after the demo
// student's login it connects, lists every kind of conversation with the
// unread badge on its tab, opens the contacts from its left button, and
// opens the teacher's chat ("conv-3-7") from its row, which the chat's own
// steps go on with.
#include "app/walk/Walk.h"

#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/TLContactViewController.h"
#include "Controllers/Chat/TLTrendViewController.h"
#include "Controllers/Main/TLRootTabViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TableView.h"

#include <QSet>

namespace walk {
namespace {

// Counted from 0, so this is the fifth tab. The same index selects the tab and finds its
// navigation stack.
constexpr int kMessagesTab = 4;
const QString kTeacherConversation = QStringLiteral("conv-3-7");

// Refuses a root without a messages page, so the steps below can use trendViewController() without
// a null check.
TLRootTabViewController* rootTabs(Walk& walk) {
    auto* tabs = walk.rootAs<TLRootTabViewController>();
    if (!tabs || !tabs->trendViewController())
        fail(QStringLiteral("messages tab: the root is no tab bar with a messages tab"));
    return tabs;
}

// Every kind of conversation the school's IM history and course groups give.
bool listsEveryKind(TLTrendViewController* trend) {
    // A set, because several rows may share a type and only the presence of each type counts.
    QSet<QString> types;
    for (const auto& conversation : trend->trendListDataArray())
        types.insert(conversation->type);
    // All eight have to be there: seven of them still give false and keep the wait going, while
    // further types do no harm.
    for (const char* type : {"user", "teacher", "course", "classroom", "notice", "global", "news", "article"})
        if (!types.contains(QLatin1String(type)))
            return false;
    return true;
}

// Gives the position in the page's data, which the chat step uses as the table row in section 0;
// the third conversation is row 2. An unknown number ends in fail, so no caller has to handle a
// missing row.
int rowOf(TLTrendViewController* trend, const QString& convNo) {
    const auto& rows = trend->trendListDataArray();
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row]->convNo == convNo)
            return row;
    fail(QStringLiteral("messages tab: no row of %1").arg(convNo));
}

// The steps depend on each other: the first logs out, the second logs in again, and the last two
// need its connected list. The last one has no closing action, so the chat stays open when the
// stage ends.
QList<WalkStep> trendSteps(Walk& walk) {
    // Empty until the first step's action runs. The lambdas copy the outer pointer, so they all
    // see the tab bar once it is stored.
    auto tabs = std::make_shared<TLRootTabViewController*>(nullptr);
    // Reads the tab bar at the time of the call, so it may be called only from inside a running
    // step and not while this list is being built.
    auto stack = [tabs] { return (*tabs)->navigationControllerAt(kMessagesTab); };
    return {
        {
            .picture = QStringLiteral("trend-logged-out"),
            .caption = QStringLiteral("messages tab logged out: no rows, the empty state"),
            .action =
                [&walk, tabs] {
                    *tabs = rootTabs(walk);
                    TLConfig* config = TLConfig::sharedConfig();
                    TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
                    // True here means that nobody is logged in; submitLogin waits for the opposite
                    // of the same test.
                    walk.waitFor(QStringLiteral("the logout"), [] { return TLTools::shouldLoginFirstByPresentingView(false); });
                    // The login gate stands before a tapped tab: the tab is chosen as code does.
                    (*tabs)->setSelectedIndex(kMessagesTab);
                },
            .screen = QStringLiteral("the messages tab logged out"),
            .reached =
                [tabs] {
                    // An empty list alone could be a page that has not caught up yet, so the empty
                    // state has to be showing too.
                    TLTrendViewController* trend = (*tabs)->trendViewController();
                    // The title keeps the last connection's state.
                    return trend->isAppeared() && trend->trendListDataArray().isEmpty() &&
                           trend->emptyState()->isShowing();
                },
        },
        {
            .picture = QStringLiteral("trend-rows"),
            .caption = QStringLiteral("messages tab connected: every kind of row, the unread badge on its tab"),
            .action =
                [&walk, tabs] {
                    (*tabs)->setSelectedIndex(0);
                    // Unless the login page is already up, this taps tab 1 to make the login gate
                    // bring it up, which works only while logged out.
                    fillInLogin(walk, *tabs);
                    // Returns after the login has gone through and the login page has left the tab
                    // bar, so the tap below meets no gate.
                    submitLogin(walk, *tabs);
                    walk.tapTab(*tabs, kMessagesTab);
                },
            .screen = QStringLiteral("the messages tab's rows and badge"),
            .reached =
                [tabs] {
                    TLTrendViewController* trend = (*tabs)->trendViewController();
                    // Connection, title, rows and badge arrive separately, so all of them are
                    // required together. The title must read "动态" again, as it shows the
                    // connection's state in between.
                    return (*tabs)->selectedIndex() == kMessagesTab && trend->isAppeared() &&
                           TLMessageManager::sharedManager()->serverConnected() &&
                           trend->titleLabel()->text() == QStringLiteral("动态") && listsEveryKind(trend) &&
                           !trend->tabBarItem()->badgeValue().isEmpty();
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("trend-contacts"),
            .caption = QStringLiteral("the contacts, from the messages tab's left button"),
            .action = [tabs] { (*tabs)->trendViewController()->navigationItem()->leftBarButtonItem()->trigger(); },
            .screen = QStringLiteral("the contacts in sections"),
            .reached =
                [tabs] {
                    // The cast gives null for a missing or different controller, which counts as
                    // not reached yet.
                    auto* contacts = dynamic_cast<TLContactViewController*>((*tabs)->contactViewController());
                    // The page can appear before its friends are loaded, so the data has to be
                    // there too.
                    return contacts && contacts->isAppeared() && contacts->friendsData();
                },
            .then = [&walk, stack] { walk.popToRoot(stack()); },
        },
        {
            .picture = QStringLiteral("chat-history"),
            .caption = QStringLiteral("the teacher's chat opened from its row: texts, photo, voice, link card"),
            .action =
                [tabs] {
                    TLTrendViewController* trend = (*tabs)->trendViewController();
                    os::TableView* table = trend->tableView();
                    // Looked up just before the tap, so the row fits the list's present order.
                    const int row = rowOf(trend, kTeacherConversation);
                    // The braces give the section first and then the row. A row outside the
                    // visible part may have no cell, so it is scrolled to and laid out before the
                    // lookup.
                    table->scrollToRowAtIndexPath({0, row}, os::TableViewScrollPosition::Middle, false);
                    table->layoutIfNeeded();
                    os::TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
                    if (!cell || !os::synth::tap(cell))
                        fail(QStringLiteral("messages tab: the teacher's row cannot be tapped"));
                },
            .screen = QStringLiteral("the teacher's chat with its history"),
            .reached =
                [stack] {
                    // Null until a chat is on top of the messages stack, which the check below
                    // treats as still waiting.
                    auto* chat = Walk::topOf<TLChatViewController>(stack());
                    if (!chat || !chat->isViewLoaded() || chat->isLoading() || chat->messages().isEmpty())
                        return false;
                    // Another conversation cannot turn into the right one by waiting, so it fails
                    // at once and names what was opened.
                    if (chat->conversation()->convNo != kTeacherConversation)
                        fail(QStringLiteral("messages tab: the row opened %1").arg(chat->conversation()->convNo));
                    // Loaded messages are not enough: one photo message has to hold an image wider
                    // than 60. A width of exactly 60 keeps waiting, and the first wider one ends
                    // the wait.
                    for (const auto& row : chat->messages())
                        if (row->messageMediaType() == QVMessageMediaTypePhoto && row->photo().size().width > 60)
                            return true;
                    return false;
                },
            .messageFails = true,
        },
    };
}

}  // namespace

// Before the chat's steps, which go on in the chat opened here.
const bool kMessagesTabAdded = addStage(1240, QStringLiteral("messages tab"), trendSteps);

}  // namespace walk
