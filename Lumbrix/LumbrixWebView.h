#pragma once

#include "Lumbrix/LumbrixBridgeMessage.h"
#include "Lumbrix/LumbrixWebPage.h"
#include "Lumbrix/LumbrixWireNames.h"
#include "os/ui/View.h"
#include "os/web/WebPage.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class QPointF;

namespace os {
class ActivityIndicator;
class Timer;
}

// The view that shows the provider's room page inside the slide container,
// kept at 4:3 covering the container, and the two-way bridge between the
// page and the SDK: the page navigates to "qzsdk://METHOD#JSON" and the SDK
// runs scripts in the page.
//
// Loads run on the main thread, issued asynchronously; a load that cannot
// reach the provider posts its notice and is retried on the other page host
// after a back-off (1 s, doubling to 30 s, on os::clock). A refusal by the
// provider (an HTTP 4xx, or an error reply instead of the page) ends the
// class's page with the provider's message and is not retried. A load the
// view cancelled itself posts and starts nothing.
//
// The main frame shows only the pages the SDK loads: every other navigation
// of it is refused. A page lost anyway (its renderer gone, or replaced by
// the engine itself) is loaded again once with the room's notice; lost
// again, the view reports the SDK's error and stays empty until it is given
// a page. A spinner turns over the page while a load runs. The
// page cannot be scrolled past its end: always in mode 1, in mode 2 only
// while the status bar is not in portrait. Without the web engine (its
// module missing) every start ends the class's page with why.
class LumbrixWebView : public os::View {
    Q_OBJECT
public:
    using Subscriber = std::function<void(const QJsonValue& data)>;
    // Command and data; undefined data stands for "no data".
    using ControlBlock = std::function<void(LumbrixDriverCommand command, const QJsonValue& data)>;

    // "LumbrixIsPlayback" (bool) and "LumbrixSDKMode" (2, else 1).
    LumbrixWebView(os::View* pptContainer, const QVariantMap& parameters);
    ~LumbrixWebView() override;

    // The frame that keeps 4:3 and covers a container of `size`, centred.
    static os::Rect fitFrame(const os::Size& size);

    // The pause before the reload that follows the n-th failure in a row.
    static double retryDelaySeconds(int failures);

    // Where the page's vertical offset goes back to when it went past the
    // last screen of content in `mode` (by the status bar's orientation now),
    // or nothing when it stays.
    // `keyboardAllowance` more points may be scrolled (see keybroadHeight).
    static std::optional<double> limitedScrollOffset(int mode, double offsetY, double contentHeight, double viewHeight,
                                                     double keyboardAllowance = 0);

    // Loads the room page at `address` (returns at once), registering the
    // URL protocol for this view's class; a playback page that the class's
    // store holds loads from there at its own address.
    void start(const QString& address);
    // Ends the current load without a notice or a retry.
    void stopLoading();
    // Fits the view into the slide container and puts it behind its subviews.
    void setPlayer(QObject* player);

    os::View* myPPTContainer() const { return m_myPPTContainer; }
    void setMyPPTContainer(os::View* container);
    os::View* constPPTContainer() const { return m_constPPTContainer; }
    // The view of the desktop stream, when the app gave one.
    os::View* desktopContainer() const { return m_desktopContainer; }
    void setDesktopContainer(os::View* view) { m_desktopContainer = view; }

    // The bridge, app side.
    void on(const QString& name, Subscriber callback);
    // Sends {"cmd", "args", "acks"} to the page; `callback` gets the page's
    // answer once.
    void emitEvent(const QString& name, const QJsonValue& args, Subscriber callback = {});
    // The bridge, driver side.
    void setControlBlock(ControlBlock block) { m_controlBlock = std::move(block); }
    void block(const QJsonValue& data, const QString& name);
    void block(const QJsonValue& data, LumbrixSdkEvent event) { block(data, lumbrixWireName(event)); }
    void liveDuration(double seconds);
    // Runs `script` in the page; its result is not read.
    void runScript(const QString& script);
    // Moves the page to `seconds` of the class ("MT.seek").
    void seek(double seconds);
    // Tells the page the play position ("SDK.setPlayDuration").
    void setPlayDuration(double seconds);
    // Loads the page asked for last again.
    void reload();
    // Tells the page that the stream came back ("SDK.onReconnect").
    void onReconnect();
    // Asks the page for its operator lines; `block` gets every later
    // "network:select" delivery too, after that name's subscriber.
    void getNetworkList(Subscriber block);
    // Chooses the operator `key` in the page; the key enters the script as
    // a string literal, whatever it holds.
    void networkSetOperator(const QString& key);
    // Tells a recorded class's page that its player is set up ("SDK.vodPlayInit").
    void vodPlayInit();
    // The keyboard has come up `height` points high: the page may scroll
    // that much further, less the 44-point bar above a phone's keyboard (a
    // tablet's has none). The width does not matter.
    void onKeyboardDidShowWithWidth(double width, double height);
    double keybroadHeight() const { return m_keybroadHeight; }

    // The script text that hands `json` to the page's SDK.emit.
    static QString emitScript(const QString& json);

    bool isPlayback() const { return m_isPlayback; }
    int mode() const { return m_mode; }
    bool isStart() const { return m_isStart; }
    bool realDesktop() const { return m_realDesktop; }
    void setRealDesktop(bool on) { m_realDesktop = on; }
    int beforeMode() const { return m_beforeMode; }
    int liveMode() const { return m_liveMode; }
    void setLiveMode(int mode) { m_liveMode = mode; }
    bool lock() const { return m_lock; }
    bool isExchanged() const { return m_isExchanged; }
    void setExchanged(bool exchanged) { m_isExchanged = exchanged; }
    QString playbackID() const { return m_playbackID; }
    void setPlaybackID(const QString& id) { m_playbackID = id; }
    int acks() const { return m_acks; }
    // The page and its widget; null when the web engine cannot be loaded.
    os::web::WebPage* page() const { return m_page; }
    QWidget* webView() const;
    // The load spinner, 32 x 32 points, made on first use at the view's centre.
    os::ActivityIndicator* loadIndicator();

    // Whether a navigation to the SDK scheme is a message of the room page:
    // asked by the main frame while it shows a page host's page (`current`),
    // and of a kind a page's script starts. Qt 6.4 names no initiator of a
    // navigation, so a child frame that moves the main frame is told apart
    // only by what the main frame shows and by the kind.
    static bool isBridgeMessage(const QUrl& current, os::web::NavigationType type, bool isMainFrame);

signals:
    // Every load that ended (tests and drivers wait on it).
    void loadEnded(bool succeeded);
    // The provider refused the page (its message), or the page was lost for good.
    void pageEnded(const QString& message);
    // The page's verification was read after a load.
    void verified(bool matches);

private:
    friend std::variant<os::web::WebPage*, os::Error> LumbrixWebPage::make(LumbrixWebView* view);
    // The navigation policy: false refuses the navigation.
    bool shouldStartLoad(const QUrl& url, os::web::NavigationType type, bool isMainFrame);
    void observePage();
    bool isOwnLoad(const QUrl& url) const;
    // What the main frame shows is the SDK's page (or no page is insisted on).
    bool isShownPage(const QUrl& url) const;
    void pageLost();
    void refused(int status, bool errorPage);
    void endPage(const QString& message, const QVariantMap& extra);
    // The view whose page the URL protocol serves now (the last to begin a load).
    static LumbrixWebView*& registeredView();
    void handleMessage(const LumbrixPageMessage& message);
    void acknowledge(const QJsonObject& message);
    void broadcast(const LumbrixBroadcast& message);
    void control(LumbrixDriverCommand command, const QJsonValue& data = QJsonValue(QJsonValue::Undefined));
    void load(const QUrl& url);
    // Whether a load may go to the engine now; if not, the engine's run is
    // stopped and the load asked for last follows the run's end.
    bool engineIsBetweenRuns();
    void loadAfterEngineRun();
    void loadStarted(const QUrl& url);
    void loadFinished(bool succeeded, bool cancelled, const QUrl& url, int errorCode, bool refusal = false,
                      bool errorPage = false);
    void supersedeCurrent();
    void begin(const QString& address);
    void retryLater();
    void observe(os::View* container);
    void refit(const os::Rect& containerFrame);
    static bool isPageHost(const QUrl& url);
    void pageScrolled(const QPointF& position);
    void stopLoadIndicator();

    QPointer<os::web::WebPage> m_page;
    std::optional<os::Error> m_engineError;
    QPointer<os::View> m_myPPTContainer;
    QPointer<os::View> m_constPPTContainer;
    QPointer<os::View> m_desktopContainer;
    QMetaObject::Connection m_frameObservation;
    double m_width = 0;
    double m_height = 0;
    bool m_isPlayback = false;
    int m_mode = 1;
    bool m_isExchanged = false;
    QString m_playbackID;

    ControlBlock m_controlBlock;
    QMap<QString, Subscriber> m_broadcastCallbacks;
    Subscriber m_networkSelectBlock;
    double m_keybroadHeight = 0;
    QVector<Subscriber> m_callbacks{Subscriber()};  // index 0: the placeholder
    int m_acks = 0;
    bool m_isStart = false;
    bool m_realDesktop = false;
    int m_beforeMode = 0;
    int m_liveMode = 0;
    bool m_lock = false;

    QUrl m_current;             // the load asked for last
    bool m_active = false;      // it has started and not yet ended
    bool m_awaitingIdleEngine = false;  // it waits for the engine's run to end
    bool m_storedPageLoad = false;  // the load asked for last is a stored page
    bool m_storedPagePending = false;  // that stored page has not yet ended
    QList<QUrl> m_superseded;   // loads replaced before they ended
    int m_failures = 0;
    int m_lostReloads = 0;      // reloads after a lost page since the last start()
    bool m_ended = false;       // refused or lost for good: nothing is retried
    std::shared_ptr<os::Timer> m_retry;
    // Gone as the view's destruction begins. The page calls its pending
    // script callbacks when it is destroyed, after this view's own part is
    // gone (a QPointer to the view is not yet null then): they check this.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<os::ActivityIndicator> m_loadIndicator;
};
