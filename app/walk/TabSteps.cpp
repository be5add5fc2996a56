// The root tabs of both screen generations: the explore tab once it shows
// the school's posters and columns, the Me tab's login gate (first
// generation), the demo student's login through the login page, then the
// Me, downloads and settings tabs.
#include "app/walk/Walk.h"

#include "Controllers/Explore/TLExploreViewController.h"
#include "Controllers/Intro/TLAdvertisement.h"
#include "Controllers/Explore/V9TLExploreViewController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Main/TLTabViewController.h"
#include "Controllers/Main/V9TLTabViewController.h"
#include "Helpers/TLTools.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TextField.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace walk {
namespace {

// The demo school's student (see its account table), typed into the login page.
const QString kDemoUserName = QStringLiteral("user3@demo.school");
const QString kDemoUserPassword = QStringLiteral("demo1234");

// The explore tab shows the school's posters and its columns with their items.
bool exploreFilled(os::TabBarController* tabs) {
    const QList<os::ViewController*> controllers = tabs->viewControllers();
    auto* navigation = controllers.isEmpty() ? nullptr : dynamic_cast<os::NavigationController*>(controllers[0]);
    os::ViewController* page = navigation ? navigation->topViewController() : nullptr;
    if (auto* first = dynamic_cast<TLExploreViewController*>(page))
        return !first->bannersData().isEmpty() && !first->channals().isEmpty();
    if (auto* second = dynamic_cast<V9TLExploreViewController*>(page)) {
        const auto& columns = second->categories();
        return !second->bannersData().isEmpty() &&
               std::any_of(columns.begin(), columns.end(), [second](const auto& column) {
                   return !second->coursesOfColumn(column->title).isEmpty() ||
                          !second->classroomsOfColumn(column->title).isEmpty();
               });
    }
    return false;
}

// The launch advertisement over the first generation's window counts down
// only once its image load has ended (a real request), and the walk's
// settling moves the clock that closes it: the picture waits for that count.
TLAdvertisement* launchAdvertisement(os::TabBarController* tabs) {
    const QList<os::ViewController*> controllers = tabs->viewControllers();
    auto* navigation = controllers.isEmpty() ? nullptr : dynamic_cast<os::NavigationController*>(controllers[0]);
    auto* page = navigation ? dynamic_cast<TLExploreViewController*>(navigation->viewControllers().value(0)) : nullptr;
    return page ? dynamic_cast<TLAdvertisement*>(page->adView()) : nullptr;
}

bool advertisementCounting(os::TabBarController* tabs) {
    TLAdvertisement* ad = launchAdvertisement(tabs);
    return !ad || ad->isCountingDown() || ad->isClosed();
}

// The tabs of one generation; the first has no prefix to its pictures'
// names, and pictures its login gate and login page.
template <class Tabs>
QList<WalkStep> tabSteps(Walk& walk, const QString& generation, const QString& prefix) {
    const bool first = prefix.isEmpty();
    // Found once the tab bar is the root.
    auto tabs = std::make_shared<Tabs*>(nullptr);
    QList<WalkStep> steps;
    steps.append({
        .picture = prefix + QStringLiteral("explore"),
        .caption = QStringLiteral("%1: explore tab").arg(generation),
        .action =
            [&walk, tabs, generation] {
                walk.waitFor(
                    QStringLiteral("the %1 tab bar as the root").arg(generation),
                    [&walk] {
                        Tabs* bar = walk.rootAs<Tabs>();
                        return bar && bar->isAppeared() && !bar->presentedViewController();
                    },
                    true);
                *tabs = walk.rootAs<Tabs>();
            },
        .screen = QStringLiteral("the %1 explore tab's posters and columns").arg(generation),
        .reached =
            [tabs, generation] {
                if (!exploreFilled(*tabs) || !advertisementCounting(*tabs))
                    return false;
                if ((*tabs)->selectedIndex() != 0)
                    fail(QStringLiteral("%1: the tab bar opened on tab %2, not the explore tab")
                             .arg(generation)
                             .arg((*tabs)->selectedIndex()));
                return true;
            },
    });
    if (first) {
        // Nobody is logged in: the Me tab asks for a login first.
        steps.append({
            .picture = QStringLiteral("login-gate"),
            .caption = QStringLiteral("%1: login gate of the Me tab").arg(generation),
            .action =
                [&walk, tabs] {
                    walk.waitFor(QStringLiteral("the launch advertisement's end"),
                                 [tabs] { return launchAdvertisement(*tabs) == nullptr; });
                    walk.tapTab(*tabs, 1);
                },
            .screen = QStringLiteral("the login page over the tab bar"),
            .reached =
                [&walk, tabs, generation] {
                    auto* navigation = dynamic_cast<os::NavigationController*>(walk.frontmost());
                    if (!navigation || !dynamic_cast<TLMLoginViewController*>(navigation->topViewController()) ||
                        !navigation->isAppeared())
                        return false;
                    if ((*tabs)->selectedIndex() != 0)
                        fail(QStringLiteral("%1: the login gate let tab %2 through")
                                 .arg(generation)
                                 .arg((*tabs)->selectedIndex()));
                    return true;
                },
        });
        steps.append({
            .picture = QStringLiteral("login-filled"),
            .caption = QStringLiteral("login page filled in"),
            .action = [&walk, tabs] { fillInLogin(walk, *tabs); },
            .then = [&walk, tabs] { submitLogin(walk, *tabs); },
        });
    } else {
        steps.append({
            .action =
                [&walk, tabs] {
                    fillInLogin(walk, *tabs);
                    submitLogin(walk, *tabs);
                },
        });
    }
    const char* names[] = {"me", "downloads", "settings"};
    const char* titles[] = {"Me tab", "downloads tab", "settings tab"};
    for (int index = 1; index <= 3; ++index) {
        const QString title = QLatin1String(titles[index - 1]);
        steps.append({
            .picture = prefix + QLatin1String(names[index - 1]),
            .caption = QStringLiteral("%1: %2").arg(generation, title),
            .action = [&walk, tabs, index] { walk.tapTab(*tabs, index); },
            .screen = QStringLiteral("%1 of the %2").arg(title, generation),
            .reached =
                [tabs, index] {
                    os::ViewController* tab = (*tabs)->selectedViewController();
                    return (*tabs)->selectedIndex() == index && tab && tab->isAppeared();
                },
        });
    }
    return steps;
}

const bool kFirstGenerationTabsAdded = addStage(200, QStringLiteral("first generation tabs"), [](Walk& walk) {
    return tabSteps<TLTabViewController>(walk, QStringLiteral("first generation"), QString());
});
const bool kSecondGenerationTabsAdded = addStage(600, QStringLiteral("second generation tabs"), [](Walk& walk) {
    return tabSteps<V9TLTabViewController>(walk, QStringLiteral("second generation"), QStringLiteral("v9-"));
});

}  // namespace

// The login page, which the Me tab's login gate brings up (unless it is up
// already), filled in with the demo student's account.
void fillInLogin(Walk& walk, os::TabBarController* tabs) {
    if (!walk.loginPage())
        walk.tapTab(tabs, 1);
    walk.waitFor(QStringLiteral("the login page"), [&walk] { return walk.loginPage() != nullptr; });
    TLMLoginViewController* login = walk.loginPage();
    for (const auto& [field, text] : {std::pair{login->nameTextField(), kDemoUserName},
                                      std::pair{login->passwordTextField(), kDemoUserPassword}}) {
        if (!field->becomeFirstResponder() || !field->insertText(text))
            fail(QStringLiteral("login page: a field refused the demo student's account"));
    }
    login->passwordTextField()->resignFirstResponder();
    if (!login->loginButton()->enabled())
        fail(QStringLiteral("login page: the login button stays off with both fields filled in"));
}

void submitLogin(Walk& walk, os::TabBarController* tabs) {
    if (!os::synth::tap(walk.loginPage()->loginButton()))
        fail(QStringLiteral("login page: the login button cannot be tapped"));
    walk.waitFor(
        QStringLiteral("the demo student's login"),
        [tabs] { return !TLTools::shouldLoginFirstByPresentingView(false) && !tabs->presentedViewController(); },
        true);
}

}  // namespace walk
