#pragma once

#include "os/foundation/NotificationCenter.h"
#include "os/web/HybridViewController.h"

#include <QHash>
#include <QString>
#include <QUrl>

// The one screen that shows web pages: the school's mobile pages (answered
// by the local HTML bundle) and any other page of the school's site. A page
// controller of the hybrid container with the app's plug-in TLNativeCore
// registered, through which the page's script calls native commands.
//
// Adds to the container: the page look, portrait only, the bundle update
// check on each new host, the end of a payment page ("objc://alipayCallback"),
// the navigation bar and title rule after each load, the page's alerts as
// HUD info messages, and a reload on login-state changes once a page asked
// for the user's token.
//
// Native commands and the token answer only pages of the school's own host
// and of the local bundle; other pages load but their calls get an error.
class TLBaseWebviewController : public os::web::HybridViewController {
    Q_OBJECT
public:
    // The feature name under which pages reach TLNativeCore.
    static inline const QString kNativeFeatureName = QStringLiteral("TLNativeCore");
    // Pages whose path begins with this draw their own header.
    static inline const QString kMobilePagesPath = QStringLiteral("/mapi_v2/mobile/");
    // The address a payment page opens when the payment is over.
    static inline const QString kPaymentCallbackHost = QStringLiteral("alipayCallback");

    explicit TLBaseWebviewController(QObject* owner = nullptr);
    // A host with its start page (already escaped).
    explicit TLBaseWebviewController(const QString& startPage, QObject* owner = nullptr);
    ~TLBaseWebviewController() override;

    void viewDidLoad() override;
    // A pushed host keeps the app's navigation bar, whose back control
    // leaves the page whatever the page draws.
    void viewWillAppear(bool animated) override;

    // Loads `url` in the host's web view.
    void loadPageRequest(const QUrl& url);
    // Reloads the page and turns the login observation around: after
    // "UserLogin" it waits for "UserLogout", otherwise for "UserLogin"; the
    // notification that arrived is no longer observed. A direct call (no
    // notification) leaves no observation at all.
    void reloadCurrentWebView(const os::Notification* notification = nullptr);
    // The page route that reloads a page found in a stack: a direct reload
    // when `page` is a web host, nothing otherwise.
    static void reloadIfWebHost(os::ViewController* page);
    // Checks the school for a newer HTML bundle and reloads once it is in place.
    void updateHtmlFiles();

    // Pops the host (and whatever lies above it) from its navigation stack.
    void popFromNavigationStack(bool animated);

    // Observes the login notification `name` with reloadCurrentWebView
    // (each call adds one observation: two reload twice).
    void observeLoginNotification(const QString& name);
    // How many observations of `name` the host holds now.
    int loginObservationCount(const QString& name) const { return m_observations.value(name); }

    // Portrait only; turns back to portrait when shown in landscape.
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    os::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    bool shouldStartLoad(const QUrl& url, os::web::NavigationType type, bool isMainFrame) override;
    void webViewDidFinishLoad() override;
    void webViewDidFailLoad(const os::Error& error) override;
    void javaScriptAlert(const QString& text) override;

signals:
    // The school answered the version check: `newer` when its bundle is
    // newer than the one in place (a download follows).
    void htmlVersionChecked(const QString& serverVersion, bool newer);
    // A newer bundle was unpacked and the page reloaded.
    void htmlFilesUpdated();

private:
    void showDocumentTitle();
    // Above another screen of its navigation stack (not a stack's root).
    bool isPushed();
    void removeLoginObservation(const QString& name);
    void removeAllLoginObservations();

    // One center observer per name, and how many times the page asked.
    QHash<QString, os::NotificationCenter::Token> m_tokens;
    QHash<QString, int> m_observations;
};
