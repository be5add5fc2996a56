// From the logged-in settings tab of the first generation: the
// notification settings, a coin purchase at the school's store, then the
// logout and the page logged out.
#include "app/walk/Walk.h"

#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Me/TLNotiSettingViewController.h"
#include "os/purchase/LocalStore.h"
#include "os/purchase/ProductsRequest.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TableView.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace walk {
namespace {

// Section comes before row here, while forRow takes the row first. A missing cell and a refused
// tap end in the same failure.
void tapSettingsRow(TLMSettingsViewController* page, int section, int row) {
    os::TableView* table = page->tableView();
    // The layout comes first so that the lookup below finds cells for the table's present rows.
    table->layoutIfNeeded();
    os::View* cell = table->cellForRowAtIndexPath(os::IndexPath::forRow(row, section));
    if (!cell || !os::synth::tap(cell))
        fail(QStringLiteral("settings: row %1 of section %2 cannot be tapped").arg(row).arg(section));
    // Events the tap has queued get their turn here, before the caller looks for the outcome.
    QCoreApplication::processEvents();
}

// Whether the store the app is set up with sells the coin pack.
bool storeSellsCoins(Walk& walk) {
    // Without a store address no request is made, and the answer is a printed note and false. The
    // purchase step is then left out and the walk goes on.
    if (os::LocalPaymentQueue::storeBaseURL().isEmpty()) {
        print(QStringLiteral("(no store is set up: the coin purchase is not pictured)"));
        return false;
    }
    // Empty means no answer yet, while true and false both end the wait below. Both handlers
    // therefore have to set a value. The shared pointer lets them and the wait's condition look at
    // the same one.
    auto answer = std::make_shared<std::optional<bool>>();
    os::ProductsRequest request({TLMSettingsViewController::kCoinProductIdentifier});
    request.setResponseHandler([answer](const os::ProductsResponse& response) {
        *answer = std::any_of(response.products.begin(), response.products.end(), [](const os::Product& p) {
            // The request names this one product, yet the response is still searched for it: an
            // empty product list gives false.
            return p.productIdentifier == TLMSettingsViewController::kCoinProductIdentifier;
        });
    });
    // A failed request counts as a store without the coin pack, so it skips the purchase rather
    // than failing the walk.
    request.setFailureHandler([answer](const os::Error&) { *answer = false; });
    request.start();
    walk.waitFor(QStringLiteral("the store's products"), [answer] { return answer->has_value(); });
    // The first star follows the shared pointer, the second reads the optional, which holds a
    // value once the wait has ended.
    if (!**answer)
        print(QStringLiteral("(the school's store does not sell the coin pack: the coin purchase is not pictured)"));
    return **answer;
}

// The steps have to run in this order: the first finds the tab bar, its stack and the settings
// page, and the purchase and the logout work on those same pointers.
QList<WalkStep> settingsSteps(Walk& walk) {
    struct Pages {
        os::TabBarController* tabs = nullptr;
        os::NavigationController* navigation = nullptr;
        TLMSettingsViewController* page = nullptr;
        os::LocalPaymentQueue* store = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("noti-settings"),
            .caption = QStringLiteral("settings: new-message notification settings"),
            .action =
                [&walk, pages] {
                    pages->tabs = walk.tabs(QStringLiteral("settings"));
                    pages->navigation = dynamic_cast<os::NavigationController*>(pages->tabs->selectedViewController());
                    // A tab without a navigation stack and a stack with another page on top both
                    // leave a null page, so the single check below covers both.
                    pages->page = pages->navigation ? dynamic_cast<TLMSettingsViewController*>(
                                                          pages->navigation->topViewController())
                                                    : nullptr;
                    if (!pages->page)
                        fail(QStringLiteral("the settings tab does not show the settings page"));
                    tapSettingsRow(pages->page, 0, TLMSettingsViewController::NotificationRow);
                },
            .screen = QStringLiteral("the notification settings"),
            .reached =
                [pages] {
                    // The type alone is not enough: a page that is pushed but has not appeared yet
                    // keeps the wait going.
                    auto* noti = dynamic_cast<TLNotiSettingViewController*>(pages->navigation->topViewController());
                    return noti && noti->isAppeared();
                },
            .then = [pages] { pages->navigation->popViewControllerAnimated(false); },
        },
        {
            .screen = QStringLiteral("the settings page again"),
            .reached =
                [pages] {
                    // This step has no action or picture. It holds the walk until the very page
                    // found at the start is in front again, since the next tap goes to one of its
                    // rows.
                    return pages->navigation->topViewController() == pages->page && pages->page->isAppeared();
                },
        },
        // The coin row, "购买" in the store's confirmation, and the school's answer.
        {
            .picture = QStringLiteral("purchase-result"),
            .caption = QStringLiteral("settings: coins bought at the school's store"),
            .action =
                [&walk, pages] {
                    // The confirmation alert belongs to the local store's queue, so any other kind
                    // of payment queue ends the walk here.
                    pages->store = dynamic_cast<os::LocalPaymentQueue*>(&os::PaymentQueue::defaultQueue());
                    if (!pages->store)
                        fail(QStringLiteral("purchase: the app's payment queue is not the local store"));
                    tapSettingsRow(pages->page, 0, TLMSettingsViewController::CoinsRow);
                    walk.waitFor(QStringLiteral("the store's confirmation"),
                                 [pages] { return pages->store->confirmationAlert(); });
                    // Actions count from 0, so this taps the second one.
                    pages->store->confirmationAlert()->tapAction(1);
                },
            .screen = QStringLiteral("the purchase result"),
            .reached =
                [&walk] {
                    auto* alert = dynamic_cast<os::AlertController*>(walk.frontmost());
                    if (!alert || !alert->isAppeared() || alert->alertTitle().isEmpty())
                        return false;
                    // Any other title is a final answer too, so it fails at once with the school's
                    // title and message instead of waiting on for a success.
                    if (alert->alertTitle() != QStringLiteral("支付成功"))
                        fail(QStringLiteral("purchase: the school answered \"%1\" (%2)")
                                 .arg(alert->alertTitle(), alert->message()));
                    return true;
                },
            .then = [&walk] { walk.tapAlertButton(QStringLiteral("支付成功"), QStringLiteral("确定")); },
            .applies = [&walk] { return storeSellsCoins(walk); },
        },
        {
            .picture = QStringLiteral("settings-logged-out"),
            .caption = QStringLiteral("settings: logged out"),
            .action =
                [&walk, pages] {
                    if (!pages->page->logoutButton() || !os::synth::tap(pages->page->logoutButton()))
                        fail(QStringLiteral("settings: the logout button cannot be tapped"));
                    walk.tapAlertButton(QStringLiteral("退出登录"), QStringLiteral("确定"));
                    os::TabBarController* tabs = pages->tabs;
                    // The logout itself moves to tab 0. Choosing tab 3 before that has happened
                    // would let the move undo the choice.
                    walk.waitFor(QStringLiteral("the explore tab after the logout"),
                                 [tabs] { return tabs->selectedIndex() == 0; });
                    // The login gate stands before a tapped tab: the page is chosen as code does.
                    tabs->setSelectedIndex(3);
                },
            .screen = QStringLiteral("the settings page logged out"),
            .reached =
                [pages] {
                    // This is the same page object as before the logout, so having appeared proves
                    // little: its user data and its logout button must both be gone.
                    TLMSettingsViewController* page = pages->page;
                    return page->isAppeared() && !page->userData() && !page->logoutButton();
                },
        },
    };
}

// The initializer runs the registration when the program starts; the constant itself is not read
// here. Stage 300 builds on stage 200, whose steps log the demo student in and finish on the
// settings tab.
const bool kSettingsPagesAdded = addStage(300, QStringLiteral("settings pages"), settingsSteps);

}  // namespace
}  // namespace walk
