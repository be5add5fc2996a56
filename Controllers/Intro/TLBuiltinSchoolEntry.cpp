/*
 * Passes the built-in school's address to a compatibility check and finishes the entry in a
 * callback. That callback stores the school, makes the tab controller the window's root and lastly
 * removes the intro. The intro travels through the callback as a QPointer, since it may be gone by
 * the time the check answers.
 */
#include "Controllers/Intro/TLBuiltinSchoolEntry.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLBuiltinSchool.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLSchoolCheckAnswer.h"
#include "Helpers/TLSchoolHistory.h"
#include "Helpers/TLTools.h"
#include "Models/TLSiteData.h"
#include "os/ui/Application.h"
#include "os/ui/TabBarController.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Null when there is no application or it has no delegate, so the caller must test the result.
os::Window* applicationWindow() {
    os::Application* application = os::Application::shared();
    return application && application->delegate() ? application->delegate()->window() : nullptr;
}

void enterCheckedSchool(const std::shared_ptr<TLSiteData>& site, const QPointer<os::View>& introView,
                        bool showSplashPages) {
    TLStoreEnteredSchool(site);

    os::TabBarController* tabs = TLTools::selectLaunchTab(site, showSplashPages ? site->splashs : QJsonArray());
    tabs->setSelectedIndex(0);
    if (os::Window* window = applicationWindow()) {
        window->setRootViewController(tabs);
    } else {
        qWarning("TLIntroImgViewController: no application window to show the school in");
        delete tabs;
    }
    TLConfig::sharedConfig()->setIsFirstTimeOpen(false);
    if (introView) {
        // Deletion is deferred so that code of the intro still on the call stack can return first.
        introView->removeFromSuperview();
        introView->deleteLater();
    }
}

}  // namespace

void TLEnterBuiltinSchool(os::View* introView, bool showSplashPages) {
    QPointer<os::View> intro(introView);
    TLTools::checkSchoolAPIVersionByUrl(
        TLBuiltinSchoolURL().toString(), TLEnterCheckedSchoolAfterLogout([intro, showSplashPages](const auto& site) {
            enterCheckedSchool(site, intro, showSplashPages);
        }));
}
