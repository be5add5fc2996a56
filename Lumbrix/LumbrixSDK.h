#pragma once

#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/ViewController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LumbrixApiServer;
class LumbrixLivePlay;
class LumbrixPlayDriver;
class LumbrixVodPlay;
class LumbrixWebView;
namespace os {
class View;
namespace net {
class ReachabilityMonitor;
}
}  // namespace os

// The parameter that makes a session a recorded class (bool).
inline const QString LumbrixIsPlayback = QStringLiteral("LumbrixIsPlayback");
// The parameter naming the playback id of a possibly downloaded copy.
inline const QString LumbrixOfflineKey = QStringLiteral("offlineKey");

// A subscriber of a room event, or the answer to a request.
using LumbrixEventCallback = std::function<void(const QVariant& value)>;

// The session through which a classroom screen joins one class of the
// provider, live or recorded. It is a view controller whose view is never
// shown: the screens keep it as a session object and lay out their own
// containers. There is one session per process: initWithAccessToken() makes
// it on first use (through the current LumbrixSessionFactory) and sets it up
// again in place on every later call; destroy() ends it, so that the next
// entry makes a fresh one. Nothing is loaded until both the slide and the
// camera container are known; then the driver of the session's kind starts
// and loads the room page. The session follows the application's life cycle
// once configured and watches the network from its set-up on. The
// operations the screens call are virtual so that tests can put a recording
// session in place. Main thread.
class LumbrixSDK : public os::ViewController {
public:
    // Sets the one session up for `token` (see LumbrixIsPlayback and
    // LumbrixOfflineKey for `parameters`) and answers it.
    static LumbrixSDK* initWithAccessToken(const QString& token, const QVariantMap& parameters);
    // The session now, or nullptr.
    static LumbrixSDK* shareInstance();

    ~LumbrixSDK() override;

    virtual void setPauseInBackground(bool pause);
    // Extra hosts ("host" or "host:port") the room page's requests may reach.
    virtual void setDomainWhitelist(const QStringList& hosts);
    virtual void configurePPTContainerView(os::View* view);
    virtual void configureCameraContainerView(os::View* view);
    virtual void configureDesktopContainerView(os::View* view);

    // The event bus of the room page view; one subscriber per name.
    virtual void on(const QString& name, LumbrixEventCallback callback);
    // A request to the room page; `callback` (optional) gets its answer.
    virtual void emitEvent(const QString& name, const QVariantMap& parameter,
                           LumbrixEventCallback callback = {});

    // Swaps the slides and the camera between their two containers.
    virtual void exchangePPTAndCameraContainer();
    // Reloads the session for another class; a token equal to the current
    // one changes nothing.
    virtual void configureAccessToken(const QString& token, const QString& playbackID = {});
    virtual void play();
    virtual void pause();
    // Recorded class only.
    virtual void setPlayDuration(double seconds);
    virtual std::optional<QJsonArray> getNetworkLinesList();
    virtual void setNetworkLine(const QVariant& line);
    // The live lines of the stream playing now, from the provider's network
    // page (https). `callback` gets the reply on the main thread: {"code": 0,
    // "data": [lines]} (each line with "name", "key", "sourceName", "host"
    // and "stream"), the provider's error, or {"code": 1, "msg"} without a
    // stream (always in a recorded class). The reply is kept for the two
    // operations below.
    virtual void getNetworkList(LumbrixEventCallback callback);
    // Moves the live player to line `index` of the kept list (an index
    // outside it, or a line lacking its address parts, changes nothing).
    virtual void lineSwitching(const QVariant& index);
    // Asks the room page and the provider (https) for the operator
    // `operatorKey` of line `selectedIndex` and moves the live player to the
    // operator's server on the main thread.
    virtual void setNetwork(const QString& operatorKey, const QString& sourceName, qint64 selectedIndex);
    // The last reply of getNetworkList (empty before and after a failure).
    const QJsonObject& networkDict() const { return m_networkDict; }
    // The screens show and hide their camera container on the bus's
    // "camera:show" and "camera:hide"; these change nothing here.
    virtual void showCamera();
    virtual void hideCamera();
    // Ends the session: the driver paused and destroyed, every observer
    // removed, the process's session cleared (the object goes away once
    // control returns to the loop). Idempotent.
    virtual void destroy();

    virtual int liveMode() const { return m_liveMode; }
    virtual bool isPlayback() const { return m_isPlayback; }
    virtual QString access_token() const;
    int playStatus() const { return m_playStatus; }
    int mode() const { return m_mode; }
    bool hadConfig() const { return m_hadConfig; }
    bool pauseInBackground() const { return m_pauseInBackground; }
    bool isNoNetwork() const { return m_isNoNetwork; }
    const QVariantMap& messageDict() const { return m_messageDict; }
    os::View* pptContainerView() const { return m_pptContainerView; }
    os::View* cameraContainerView() const { return m_cameraContainerView; }
    os::View* desktopContainerView() const { return m_desktopContainerView; }
    // The SDK user agent, taken once.
    const QString& userAgent();
    LumbrixApiServer& apiServer();
    // The driver of the session's kind (made on first use), the other none.
    LumbrixVodPlay* vodPlay();
    LumbrixLivePlay* livePlay();
    // The network watch's monitor (none before the set-up).
    os::net::ReachabilityMonitor* hostReachability() const { return m_hostReachability.get(); }
    // The public host the network watch follows.
    static inline const QString kWatchedHost = QStringLiteral("www.apple.com");

protected:
    explicit LumbrixSDK(QObject* owner = nullptr);
    // Resets the flags, starts the network watch and configures the token.
    virtual void setUp(const QString& token, const QVariantMap& parameters);

private:
    friend class LumbrixSessionFactory;
    void configureWithToken(const QString& token);
    void checkConfiguration();
    void configureDrivers();
    LumbrixPlayDriver* driver();
    LumbrixWebView* webViewOfDriver();
    void observeApplication();
    void didEnterBackground();
    void willEnterForeground();
    void willResignActive();
    void startNetworkWatch();
    void judgeNetwork();
    void stopObserving();

    bool m_isPlayback = false;
    int m_liveMode = 0;
    int m_playStatus = 0;
    int m_mode = 0;
    bool m_hadConfig = false;
    bool m_pauseInBackground = true;
    bool m_isNoNetwork = false;
    bool m_destroyed = false;
    QVariantMap m_messageDict;
    QJsonObject m_networkDict;
    std::unique_ptr<LumbrixApiServer> m_apiServer;
    QPointer<LumbrixVodPlay> m_vodPlay;
    QPointer<LumbrixLivePlay> m_livePlay;
    QPointer<os::View> m_pptContainerView;
    QPointer<os::View> m_cameraContainerView;
    QPointer<os::View> m_desktopContainerView;
    std::optional<QString> m_userAgent;
    std::unique_ptr<os::net::ReachabilityMonitor> m_hostReachability;
    std::vector<os::NotificationCenter::Token> m_applicationObservers;
    std::optional<os::NotificationCenter::Token> m_networkObserver;
};

// Makes the process's session. Tests put their own in place with
// LumbrixSessionFactoryOverride (for a recording session).
class LumbrixSessionFactory {
public:
    virtual ~LumbrixSessionFactory() = default;
    virtual LumbrixSDK* makeSession();
    static LumbrixSessionFactory& current();
};

using LumbrixSessionFactoryOverride = os::ScopedCurrentInstance<LumbrixSessionFactory>;
