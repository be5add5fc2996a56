#pragma once

#include "os/net/HttpClient.h"
#include "os/web/HybridViewController.h"  // Plugin.h needs the controller complete

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>

class TLBaseWebviewController;

namespace os {
class ViewController;
}

// The app's plug-in of the web host: the native commands a school page's
// script calls (`window.TLNativeCore.<command>(args, success, error)`), one
// operation per command, reading the page's arguments by position. Commands
// act on the host running the calling page: its navigation stack, its web
// view. Commands run on the main thread; replies may come later and go to
// the call that caused them.
//
// The host answers only pages of the school's own host and of the local
// bundle: other pages' calls never reach these commands.
class TLNativeCore : public os::web::Plugin {
    Q_OBJECT
public:
    // Every command a page may call, in the order of the command table.
    static const QStringList& commandNames();

    explicit TLNativeCore(QObject* parent = nullptr);
    ~TLNativeCore() override;

    // The addresses of the last showImages call.
    const QJsonArray& imageURLs() const { return m_imageURLs; }

    // The step after an outside-platform login: binds the platform's
    // profile to a school account and logs it in, then closes the host.
    void bindOpenLoginWithUserInfo(const QVariantMap& profile);

    // The host running the calling page (null once it has gone).
    TLBaseWebviewController* host() const;

    // Notifications and texts the commands use.
    static inline const QString kUpdateUserInfoNotification = QStringLiteral("UpdateUserInfo");
    static inline const QString kUploadAvatarPath = QStringLiteral("mapi_v2/User/uploadAvatar");

private:
    using Call = os::web::PluginCall;

    // Pages (TLNativeCore+Pages.cpp).
    void openNativeCourseDetailPage(const Call& call);
    void openNativeClassroomDetailPage(const Call& call);
    void showImages(const Call& call);
    void openDrawer(const Call& call);
    void originalLogin(const Call& call);
    void openWebView(const Call& call);
    void closeWebView(const Call& call);
    void backWebView(const Call& call);
    void pay(const Call& call);
    void showDownLesson(const Call& call);
    void showCourseSetting(const Call& call);
    void startAppView(const Call& call);
    void showKeyInput(const Call& call);

    // The account (TLNativeCore+Account.cpp).
    void getUserToken(const Call& call);
    void saveUserToken(const Call& call);
    void clearUserToken(const Call& call);
    void openPlatformLogin(const Call& call);
    void updateUser(const Call& call);
    void getThirdConfig(const Call& call);
    void sendNativeMessage(const Call& call);

    // Requests, input and sharing (TLNativeCore+Requests.cpp).
    void post(const Call& call);
    void uploadImage(const Call& call);
    void showInput(const Call& call);
    void share(const Call& call);
    void redirect(const Call& call);

    // startAppView's screens.
    void openThreadDiscussion(const QJsonObject& params);
    void openCourseConsult(const QJsonObject& params);
    void openSettings();
    void openThreadCompose(const QJsonObject& params);

    // Dismisses the host when it was presented, else pops it (animated).
    void closeHost();
    // Pushes `controller` on the host's navigation stack (released when
    // there is none).
    void pushOnHost(os::ViewController* controller, bool animated = true);
    void uploadAvatar(const QByteArray& jpeg, const QString& callbackId);
    // A reply that comes later: dropped when the host has since moved to a
    // page it does not answer (the reply would reach another host's page).
    void sendLaterResult(const os::web::PluginResult& result, const QString& callbackId);

    QJsonArray m_imageURLs;
    // The plain clients of running post requests, by request number.
    std::map<int, std::unique_ptr<os::net::HttpClient>> m_posts;
    int m_nextPost = 0;
};
