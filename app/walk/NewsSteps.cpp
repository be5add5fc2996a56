// The school's news account (logged in), opened from the service accounts
// as a user does: its categories' articles filed as cards of three, one and
// two articles, the "更多" menu of the further categories, and the
// account's settings page.
#include "app/walk/Walk.h"

#include "Controllers/Chat/TLMenuBackView.h"
#include "Controllers/Chat/TLNMSettingsController.h"
#include "Controllers/Chat/TLSNewsViewController.h"
#include "Controllers/Chat/TLServicesViewController.h"
#include "Controllers/Common/TLPopoverView.h"
#include "os/ui/Button.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

// The menu's button of the category `index` (0-2) or "更多" (3).
os::Button* menuButton(TLSNewsViewController* page, int index) {
    // A page without a menu is treated as a menu without buttons, so both cases end in the same
    // failure message below. Only the upper bound is checked, so `index` must not be negative.
    TLMenuBackView* menu = page->menuView();
    const QList<os::Button*> buttons = menu ? menu->buttons() : QList<os::Button*>{};
    // The `at()` below relies on `fail` not returning, since it needs an index inside the list.
    if (index >= buttons.size())
        fail(QStringLiteral("news: the menu has no button %1").arg(index));
    return buttons.at(index);
}

// The first step finds the news screen and takes no picture; the others work on that same screen,
// and the last one pops everything. `news` is therefore valid from the end of the first step until
// the final clean-up.
QList<WalkStep> newsSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLSNewsViewController* news = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    // A tap on the category's button, until its articles were filed.
    auto fetch = [&walk, pages](int button) {
        // Read when the lambda is called, not when it is made: at that point `news` is still null.
        TLSNewsViewController* page = pages->news;
        // Counted before the tap, so that a card filed at once is still seen as new.
        const qsizetype before = page->newsMessages().size();
        menuButton(page, button)->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        // One tap must add exactly one card, however many articles it holds. With two cards before
        // the tap, the wait ends at three.
        walk.waitFor(QStringLiteral("the category's articles"),
                     [page, before] { return page->newsMessages().size() == before + 1; }, true);
        // The screen comes to rest before a following tap takes its own count.
        walk.settle();
    };
    return {
        {
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("news"));
                    auto* accounts = new TLServicesViewController(TLServicesViewController::ServiceAccounts);
                    pages->explore->pushViewController(accounts, false);
                    // The loop below runs once over the list, so the accounts must have arrived
                    // before it starts.
                    walk.waitFor(QStringLiteral("the service accounts"), [accounts] { return !accounts->schoolApps().isEmpty(); });
                    const auto apps = accounts->schoolApps();
                    // The account is found by its code, so its place in the list may change. The
                    // index in `schoolApps` serves as the table row in section 0. If no account
                    // matches, nothing is opened and the wait below is never met.
                    for (int row = 0; row < apps.size(); ++row)
                        if (apps.at(row)->code == QLatin1String("news"))
                            accounts->didSelectRowAtIndexPath(accounts->tableView(), os::IndexPath::forRow(row, 0));
                    // The condition also stores what it finds: `news` is set again at each look
                    // and stays null until the news screen is on top.
                    walk.waitFor(QStringLiteral("the news screen"), [pages] {
                        pages->news = Walk::topOf<TLSNewsViewController>(pages->explore);
                        // The null test comes first and guards the rest. More than three
                        // categories are needed because the first three have buttons of their own;
                        // a fourth is the first one left for the "更多" menu.
                        return pages->news && !pages->news->isLoading() && pages->news->menuView() &&
                               pages->news->articleCategories().size() > 3;
                    });
                },
        },
        {
            .picture = QStringLiteral("news-cards"),
            .caption = QStringLiteral("news: a category's seven articles filed as cards of three, three and one"),
            .action = [fetch] {
                // Three taps on the same category file its seven articles as 3 + 3 + 1. Each call
                // waits for its own card, so the taps can't run together.
                for (int tap = 0; tap < 3; ++tap)
                    fetch(0);
            },
        },
        {
            .picture = QStringLiteral("news-two-articles"),
            .caption = QStringLiteral("news: another category's two articles in a card of two"),
            .action = [fetch] { fetch(1); },
        },
        {
            .picture = QStringLiteral("news-more"),
            .caption = QStringLiteral("news: the \"更多\" menu of the further categories"),
            .action = [pages] { menuButton(pages->news, TLMenuBackView::kMoreTag)->sendActionsForControlEvents(os::ControlEventTouchUpInside); },
            .screen = QStringLiteral("the further categories"),
            .reached = [pages] { return pages->news->menuView()->popover() != nullptr; },
            .then =
                [&walk, pages] {
                    // The popover is looked up again, as it may have closed by itself. It must be
                    // gone before the next step opens the settings from this screen.
                    if (TLPopoverView* popover = pages->news->menuView()->popover())
                        popover->dismiss(false);
                    walk.settle();
                },
        },
        {
            .picture = QStringLiteral("news-settings"),
            .caption = QStringLiteral("news: the account's settings with its history clear"),
            .action = [pages] { pages->news->showNewsAppSettings(); },
            .screen = QStringLiteral("the account's settings"),
            .reached = [pages] { return Walk::topOf<TLNMSettingsController>(pages->explore) != nullptr; },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

}  // namespace

// This stands outside the unnamed namespace, but a namespace-level `const` has internal linkage in
// C++, so the name stays private to this file all the same.
const bool kNewsAdded = addStage(2180, QStringLiteral("news"), newsSteps);

}  // namespace walk
