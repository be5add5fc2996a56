// The session's application life cycle and its network watch.
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixSDK.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/net/Reachability.h"
#include "os/net/ReachabilityMonitor.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Application.h"

#include <QJsonObject>

namespace {

// The players keep their background flag this long after the return.
constexpr double kForegroundSettleSeconds = 3.0;
constexpr int kNetworkLostCode = 10001;

}  // namespace

// Earlier tokens are removed first, so a second call leaves three observers and not six. Each is
// registered with the session as its owner, which is how stopObserving() finds them.
void LumbrixSDK::observeApplication() {
    auto& centre = os::NotificationCenter::defaultCenter();
    for (const auto token : m_applicationObservers)
        centre.removeObserver(token);
    m_applicationObservers = {
        centre.addObserver(os::Application::didEnterBackgroundNotification,
                           [this](const os::Notification&) { didEnterBackground(); }, this),
        centre.addObserver(os::Application::willEnterForegroundNotification,
                           [this](const os::Notification&) { willEnterForeground(); }, this),
        centre.addObserver(os::Application::willResignActiveNotification,
                           [this](const os::Notification&) { willResignActive(); }, this),
    };
}

void LumbrixSDK::didEnterBackground() {
    LUMBRIX_LOG("LumbrixSDK", "onUIApplicationDidEnterBackgroundNotification,%s,%d", __FILE__, __LINE__);
    LumbrixPlayDriver* current = driver();
    LumbrixPlayer* player = current ? current->media() : nullptr;
    if (!player)
        return;
    // The position is taken before the player is flagged and perhaps paused, so it is the point
    // reached when the application left.
    player->setVideoPosition(player->getPlayDuration());
    player->setBackgroundIn(true);
    // Without m_pauseInBackground nothing here halts the player; it only learns that it is in the
    // background.
    if (m_pauseInBackground)
        player->pause();
}

// Resumes playback at once but clears the background flag later, in a delayed step. A recorded
// class goes through its driver, a live one through its player.
void LumbrixSDK::willEnterForeground() {
    LUMBRIX_LOG("LumbrixSDK", "onUIApplicationWillEnterForegroundNotification,%s,%d", __FILE__, __LINE__);
    if (LumbrixVodPlay* vod = vodPlay())
        vod->play();
    else if (LumbrixPlayer* player = livePlay()->media())
        player->play();
    LumbrixPlayDriver* current = driver();
    if (!current || !current->media())
        return;
    // The step holds the player, not the session: it runs even when the
    // session has ended meanwhile.
    std::weak_ptr<LumbrixPlayer> player = current->mediaShared();
    // The weak pointer keeps a replaced player from living on for the three seconds; the step then
    // finds nothing to lock and ends.
    os::dispatchAfter(os::seconds(kForegroundSettleSeconds), [player] {
        if (auto held = player.lock())
            held->setBackgroundIn(false);
    });
}

// Only logged: losing the focus for a moment does not touch playback, which reacts to entering the
// background.
void LumbrixSDK::willResignActive() {
    LUMBRIX_LOG("LumbrixSDK", "onUIApplicationWillResignActiveNotification,%s,%d", __FILE__, __LINE__);
}

// Can be called again: the observer stays and the monitor is replaced. The handler compares with
// m_hostReachability at the time of each change, so changes of a replaced monitor no longer match.
void LumbrixSDK::startNetworkWatch() {
    // One registration per session object, however often it is set up: each
    // change is judged once.
    if (!m_networkObserver) {
        m_networkObserver = os::NotificationCenter::defaultCenter().addObserver(
            os::net::kReachabilityChangedNotification,
            [this](const os::Notification& note) {
                // Other monitors of the process (the download manager's) post
                // the same notification; this watch follows its own.
                if (note.object.value<os::net::ReachabilityMonitor*>() == m_hostReachability.get())
                    judgeNetwork();
            },
            this);
    }
    // The observer is in place before the monitor starts, so its first change is not missed.
    m_hostReachability = os::net::ReachabilityMonitor::forHost(LumbrixConfig::reachabilityHost());
    m_hostReachability->startNotifier();
}

void LumbrixSDK::judgeNetwork() {
    // Only a missing route is a loss: a class on mobile data plays on.
    const bool usable = os::net::Reachability::shared().status() != os::net::Reachability::Status::NotReachable;
    if (usable) {
        // Recovery runs only after a recorded loss. A move from Wi-Fi to mobile data finds the
        // flag unset and does not reload the page.
        if (m_isNoNetwork) {
            if (LumbrixLivePlay* live = livePlay(); live && live->webView())
                live->webView()->reload();
            if (m_networkActivityIndicator)
                m_networkActivityIndicator->stopAnimating();
            m_isNoNetwork = false;
        }
        return;
    }
    os::NotificationCenter::defaultCenter().post(
        LumbrixErrorNotification, {},
        {{QStringLiteral("code"), kNetworkLostCode}, {QStringLiteral("message"), QStringLiteral("网络断开")}});
    // The page is told before the media is stopped, and the flag set in between is what the
    // refresh button and the next judgement go by. With no live driver the loss is still posted
    // and recorded.
    LumbrixLivePlay* live = livePlay();
    if (live && live->webView())
        live->webView()->block(QJsonObject{{"speed", "0B/s"}, {"networkStatus", 2}}, LumbrixSdkEvent::NetworkSpeed);
    m_isNoNetwork = true;
    if (live && live->media())
        live->media()->stop();
}

void LumbrixSDK::stopObserving() {
    auto& centre = os::NotificationCenter::defaultCenter();
    // Ownership covers the application observers and the network observer together, so no token is
    // needed here.
    centre.removeObserversOwnedBy(this);
    m_applicationObservers.clear();
    // startNetworkWatch() registers only while this is empty, so leaving it set would keep a later
    // watch from hearing changes.
    m_networkObserver.reset();
    if (m_hostReachability)
        m_hostReachability->stopNotifier();
}
