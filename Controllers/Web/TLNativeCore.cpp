/*
 * Binds the command names a page's script may call to this plug-in's member functions, and holds
 * the helpers those commands share for acting on the page's host. The constructor registers one
 * handler per name, and each handler forwards the call to its member on this object. The helpers
 * look the host up afresh through host() instead of storing it, so a command or late reply that
 * finds the host gone does nothing with it.
 */
#include "Controllers/Web/TLNativeCore.h"

#include "Controllers/Web/TLBaseWebviewController.h"
#include "os/ui/NavigationController.h"

TLNativeCore::TLNativeCore(QObject* parent) : os::web::Plugin(parent) {
    using Member = void (TLNativeCore::*)(const Call&);
    // The names here and in commandNames() are two separate lists in the same order; a command
    // added to or removed from one needs the same change in the other.
    const std::pair<const char*, Member> commands[] = {
        {"openNativeCourseDetailPage", &TLNativeCore::openNativeCourseDetailPage},
        {"openNativeClassroomDetailPage", &TLNativeCore::openNativeClassroomDetailPage},
        {"showImages", &TLNativeCore::showImages},
        {"openDrawer", &TLNativeCore::openDrawer},
        {"getUserToken", &TLNativeCore::getUserToken},
        {"saveUserToken", &TLNativeCore::saveUserToken},
        {"clearUserToken", &TLNativeCore::clearUserToken},
        {"originalLogin", &TLNativeCore::originalLogin},
        {"openWebView", &TLNativeCore::openWebView},
        {"closeWebView", &TLNativeCore::closeWebView},
        {"backWebView", &TLNativeCore::backWebView},
        {"share", &TLNativeCore::share},
        {"pay", &TLNativeCore::pay},
        {"showDownLesson", &TLNativeCore::showDownLesson},
        {"showCourseSetting", &TLNativeCore::showCourseSetting},
        {"post", &TLNativeCore::post},
        {"openPlatformLogin", &TLNativeCore::openPlatformLogin},
        {"showInput", &TLNativeCore::showInput},
        {"uploadImage", &TLNativeCore::uploadImage},
        {"updateUser", &TLNativeCore::updateUser},
        {"showKeyInput", &TLNativeCore::showKeyInput},
        {"redirect", &TLNativeCore::redirect},
        {"getThirdConfig", &TLNativeCore::getThirdConfig},
        {"startAppView", &TLNativeCore::startAppView},
        {"sendNativeMessage", &TLNativeCore::sendNativeMessage},
    };
    // The table is a local array, so each handler keeps its own copy of the member pointer; the
    // init-capture is there because C++17 lambdas cannot capture a structured binding directly.
    for (const auto& [name, member] : commands)
        registerCommand(QString::fromLatin1(name), [this, member = member](const Call& call) { (this->*member)(call); });
}

TLNativeCore::~TLNativeCore() = default;

const QStringList& TLNativeCore::commandNames() {
    static const QStringList names = {
        QStringLiteral("openNativeCourseDetailPage"), QStringLiteral("openNativeClassroomDetailPage"),
        QStringLiteral("showImages"), QStringLiteral("openDrawer"), QStringLiteral("getUserToken"),
        QStringLiteral("saveUserToken"), QStringLiteral("clearUserToken"), QStringLiteral("originalLogin"),
        QStringLiteral("openWebView"), QStringLiteral("closeWebView"), QStringLiteral("backWebView"),
        QStringLiteral("share"), QStringLiteral("pay"), QStringLiteral("showDownLesson"),
        QStringLiteral("showCourseSetting"), QStringLiteral("post"), QStringLiteral("openPlatformLogin"),
        QStringLiteral("showInput"), QStringLiteral("uploadImage"), QStringLiteral("updateUser"),
        QStringLiteral("showKeyInput"), QStringLiteral("redirect"), QStringLiteral("getThirdConfig"),
        QStringLiteral("startAppView"), QStringLiteral("sendNativeMessage"),
    };
    return names;
}

TLBaseWebviewController* TLNativeCore::host() const {
    // Gives null both when there is no controller and when the controller is of another class, so
    // callers need only one check.
    return qobject_cast<TLBaseWebviewController*>(viewController());
}

void TLNativeCore::closeHost() {
    TLBaseWebviewController* page = host();
    if (!page)
        return;
    // A presented page has to be dismissed; the stack is popped only when nobody presented it.
    if (page->presentingViewController()) {
        page->dismissViewControllerAnimated(true);
        return;
    }
    page->popFromNavigationStack(true);
}

void TLNativeCore::pushOnHost(os::ViewController* controller, bool animated) {
    TLBaseWebviewController* page = host();
    os::NavigationController* navigation = page ? page->navigationController() : nullptr;
    if (!navigation) {
        // The caller has handed the controller over, so without a stack to take it, it must be
        // released here or it would leak.
        controller->deleteLater();
        return;
    }
    navigation->pushViewController(controller, animated);
}

void TLNativeCore::sendLaterResult(const os::web::PluginResult& result, const QString& callbackId) {
    TLBaseWebviewController* page = host();
    // The address is checked when the reply is ready, not when the call was made, because the page
    // may have navigated in between.
    if (page && page->isUrlWhitelisted(page->currentUrl()))
        sendResult(result, callbackId);
}
