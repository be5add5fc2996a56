// The school entry screen: logged out, the login page's choose-school
// action leads to it; its search mode lists the directory's schools for a
// keyword; then the school at the second-generation address is typed in,
// which brings up that generation's tabs.
#include "app/walk/Walk.h"

#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Enter/TLSearchBar.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TextField.h"

#include <QCoreApplication>

namespace walk {
namespace {

// Where the demo school serves its second-generation school (server version
// "8.0.13"), relative to the school's address.
const QString kSecondGenerationPath = QStringLiteral("v9");

TLEnterViewController* entryScreen(const Walk& walk) {
    auto* navigation = dynamic_cast<os::NavigationController*>(walk.frontmost());
    return navigation ? dynamic_cast<TLEnterViewController*>(navigation->topViewController()) : nullptr;
}

// Typed into the top search bar and sent with the search button.
void typeIntoEntry(TLEnterViewController* entry, const QString& text) {
    os::TextField* field = entry->topSearchBar()->textField();
    if (!field->text().isEmpty())
        field->clearButtonTapped();
    if (!field->insertText(text))
        fail(QStringLiteral("school entry: the search field refused \"%1\"").arg(text));
    QCoreApplication::processEvents();
    if (!os::synth::tap(entry->topSearchButton()))
        fail(QStringLiteral("school entry: the search button cannot be tapped"));
}

QList<WalkStep> schoolEntrySteps(Walk& walk) {
    return {
        {
            .picture = QStringLiteral("school-entry"),
            .caption = QStringLiteral("school entry: history and the search field"),
            .action =
                [&walk] {
                    TLConfig* config = TLConfig::sharedConfig();
                    TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
                    walk.tapTab(walk.rootAs<os::TabBarController>(), 1);
                    walk.waitFor(QStringLiteral("the login page after the logout"),
                                 [&walk] { return walk.loginPage() != nullptr; });
                    walk.loginPage()->chooseSchoolButtonClick();
                },
            .screen = QStringLiteral("the school entry screen"),
            .reached =
                [&walk] {
                    TLEnterViewController* entry = entryScreen(walk);
                    return entry && entry->isAppeared();
                },
        },
        // Search mode: the directory's schools for a keyword.
        {
            .picture = QStringLiteral("school-search"),
            .caption = QStringLiteral("school entry: search mode with the directory's schools"),
            .action =
                [&walk] {
                    TLEnterViewController* entry = entryScreen(walk);
                    if (!os::synth::tap(entry->searchButton()))
                        fail(QStringLiteral("school entry: the search field cannot be tapped"));
                    walk.waitFor(QStringLiteral("the search mode of the school entry screen"), [entry] {
                        return entry->topSearchBar() && entry->topSearchBar()->textField()->isFirstResponder();
                    });
                    typeIntoEntry(entry, QStringLiteral("网校"));
                },
            .screen = QStringLiteral("the directory's schools"),
            .reached =
                [&walk] {
                    TLEnterViewController* entry = entryScreen(walk);
                    return entry && !entry->searchResultArray().isEmpty();
                },
        },
        // The school at the second-generation address, typed as an address.
        {
            .action =
                [&walk] {
                    TLEnterViewController* entry = entryScreen(walk);
                    if (!entry)
                        fail(QStringLiteral("the school entry screen went away before the second school was typed"));
                    const QUrl second = walk.school().resolved(QUrl(kSecondGenerationPath));
                    QString typed = second.toString(QUrl::RemoveScheme);
                    while (typed.startsWith(QLatin1Char('/')))
                        typed.remove(0, 1);
                    typeIntoEntry(entry, typed);
                },
        },
    };
}

const bool kSchoolEntryAdded = addStage(500, QStringLiteral("school entry"), schoolEntrySteps);

}  // namespace
}  // namespace walk
