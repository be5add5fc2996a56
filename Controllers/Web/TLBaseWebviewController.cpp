#include "Controllers/Web/TLBaseWebviewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Web/TLHtmlVersion.h"
#include "Controllers/Web/TLNativeCore.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLHtmlBundle.h"
#include "Helpers/TLTools.h"
#include "os/foundation/Version.h"
#include "os/ui/Color.h"
#include "os/ui/NavigationController.h"
#include "os/ui/View.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kLocalVersionFile = QStringLiteral("version.json");
const QString kNoLocalVersion = QStringLiteral("0.0.0");

// The version of the bundle in place. A missing record means the bundle was
// never extracted: the built-in package is, and every server version counts
// as newer. A record that cannot be read counts as "0.0.0" too, so that the
// next update replaces the broken bundle.
QString localBundleVersion() {
    const QString file = QDir(TLHtmlBundle::folderPath()).filePath(kLocalVersionFile);
    if (!QFileInfo::exists(file)) {
        TLTools::unzipHtmlFiles();
        return kNoLocalVersion;
    }
    const std::shared_ptr<TLHtmlVersion> local = TLHtmlVersion::localVersion();
    return local && !local->version.isEmpty() ? local->version : kNoLocalVersion;
}

}  // namespace

TLBaseWebviewController::TLBaseWebviewController(QObject* owner) : os::web::HybridViewController(owner) {
    registerPlugin(kNativeFeatureName, new TLNativeCore);
}

TLBaseWebviewController::TLBaseWebviewController(const QString& startPage, QObject* owner)
    : TLBaseWebviewController(owner) {
    setStartPage(startPage);
}

TLBaseWebviewController::~TLBaseWebviewController() {
    removeAllLoginObservations();
}

void TLBaseWebviewController::viewDidLoad() {
    os::web::HybridViewController::viewDidLoad();
    setWebViewBackgroundColor(os::rgb(249, 249, 249));
    // The title read when the load finishes can miss a title the page sets a
    // moment later, or come back empty when the page moves on first; the bar
    // follows every change of it.
    if (os::web::WebPage* shown = page())
        connect(shown, &os::web::WebPage::titleChanged, this, [this] { showDocumentTitle(); });
    // The navigation container's swipe-back stays as it is: this screen
    // never turns it off.
    updateHtmlFiles();
}

// The tab controllers hide the bar for every host, and a page of the
// school's bundle leaves it hidden as it draws its own header; but a page
// that draws no way back would strand the user, so a pushed host always
// shows the bar with its back control.
void TLBaseWebviewController::viewWillAppear(bool animated) {
    os::web::HybridViewController::viewWillAppear(animated);
    if (isPushed())
        navigationController()->setNavigationBarHidden(false, false);
}

bool TLBaseWebviewController::isPushed() {
    os::NavigationController* navigation = navigationController();
    return navigation && navigation->viewControllers().indexOf(this) > 0;
}

void TLBaseWebviewController::loadPageRequest(const QUrl& url) {
    loadRequest(url);
}

void TLBaseWebviewController::updateHtmlFiles() {
    const QString localVersion = localBundleVersion();
    QPointer<TLBaseWebviewController> self(this);
    TLHtmlVersion::requestHtmlVersion([self, localVersion](std::shared_ptr<TLHtmlVersion> latest,
                                                           std::optional<os::Error>) {
        if (!self || !latest)
            return;
        const bool newer = os::compareVersions(latest->version, localVersion) > 0;
        emit self->htmlVersionChecked(latest->version, newer);
        if (!newer)
            return;
        latest->downloadLatestVersionOfHtmlPack([self](bool success, std::optional<os::Error>) {
            if (!self || !success)
                return;
            self->reload();
            emit self->htmlFilesUpdated();
        });
    });
}

// ---- Login observation ----

void TLBaseWebviewController::observeLoginNotification(const QString& name) {
    ++m_observations[name];
    if (m_tokens.contains(name))
        return;
    QPointer<TLBaseWebviewController> self(this);
    m_tokens.insert(name, os::NotificationCenter::defaultCenter().addObserver(
                              name,
                              [self, name](const os::Notification& notification) {
                                  if (!self)
                                      return;
                                  // Each observation reloads once, as separate observers would.
                                  const int times = self->m_observations.value(name);
                                  for (int i = 0; i < times && self; ++i)
                                      self->reloadCurrentWebView(&notification);
                              },
                              this));
}

void TLBaseWebviewController::removeLoginObservation(const QString& name) {
    m_observations.remove(name);
    if (const auto token = m_tokens.find(name); token != m_tokens.end()) {
        os::NotificationCenter::defaultCenter().removeObserver(token.value());
        m_tokens.erase(token);
    }
}

void TLBaseWebviewController::removeAllLoginObservations() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    m_tokens.clear();
    m_observations.clear();
}

void TLBaseWebviewController::reloadIfWebHost(os::ViewController* page) {
    if (auto* web = qobject_cast<TLBaseWebviewController*>(page))
        web->reloadCurrentWebView();
}

void TLBaseWebviewController::reloadCurrentWebView(const os::Notification* notification) {
    reload();
    const bool loggedIn = notification && notification->name == TLTools::kUserLoginNotification;
    observeLoginNotification(loggedIn ? TLTools::kUserLogoutNotification : TLTools::kUserLoginNotification);
    if (notification)
        removeLoginObservation(notification->name);
    else
        removeAllLoginObservations();
}

// ---- Orientation ----

bool TLBaseWebviewController::shouldAutorotate() const {
    const os::View* root = viewIfLoaded();
    return root && root->bounds().width() > root->bounds().height();
}

unsigned TLBaseWebviewController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

os::InterfaceOrientation TLBaseWebviewController::preferredInterfaceOrientationForPresentation() const {
    return os::InterfaceOrientation::Portrait;
}

// ---- Load events ----

void TLBaseWebviewController::popFromNavigationStack(bool animated) {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const QList<os::ViewController*> stack = navigation->viewControllers();
    const qsizetype index = stack.indexOf(this);
    if (index > 0 && index == stack.size() - 1)
        navigation->popViewControllerAnimated(animated);
    else if (index > 0)
        navigation->popToViewController(stack.at(index - 1), animated);
}

bool TLBaseWebviewController::shouldStartLoad(const QUrl& url, os::web::NavigationType type,
                                              bool isMainFrame) {
    if (os::web::isCallbackUrl(url, kPaymentCallbackHost)) {
        popFromNavigationStack(true);
        return false;
    }
    return os::web::HybridViewController::shouldStartLoad(url, type, isMainFrame);
}

void TLBaseWebviewController::webViewDidFinishLoad() {
    TLHUDView::dismiss();
    os::web::HybridViewController::webViewDidFinishLoad();
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (!currentUrl().path().startsWith(kMobilePagesPath) || isPushed())
        navigation->setNavigationBarHidden(false, false);
    showDocumentTitle();
}

void TLBaseWebviewController::showDocumentTitle() {
    os::NavigationController* navigation = navigationController();
    if (!navigation || navigation->navigationBarHidden())
        return;
    QPointer<TLBaseWebviewController> self(this);
    evaluateScript(QStringLiteral("document.title"), [self](const QVariant& title) {
        if (self && title.isValid())
            self->setTitle(title.toString());
    });
}

void TLBaseWebviewController::webViewDidFailLoad(const os::Error& error) {
    TLHUDView::dismiss();
    os::web::HybridViewController::webViewDidFailLoad(error);
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
}

// The page's own alert dialog never shows: its text becomes a HUD message.
void TLBaseWebviewController::javaScriptAlert(const QString& text) {
    os::web::HybridViewController::javaScriptAlert(text);
    TLHUDView::sharedInstance()->showInfoMessage(text);
}
