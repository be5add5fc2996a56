/*
 * Runs the process's one class session: it holds the entry's flags, parameters and containers, and
 * passes the screens' calls on to a recorded or a live driver. An entry first resets the flags,
 * then sets the token and page address; the driver is configured only once the camera and slide
 * containers are both there. The API server, the shared tools and the message dictionary carry the
 * class's identity between these steps, so token changes must come before the address is built.
 * Ending a session stops its drivers and clears the slot and the tools, so that the next entry
 * starts with a new object.
 */
#include "Lumbrix/LumbrixSDK.h"

#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixLogger.h"
#include "os/foundation/Dispatch.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixStream.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/ReachabilityMonitor.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/DeviceOrientation.h"

#include <QJsonObject>
#include <cstdio>

namespace {

// The slot does not own the session. It is a plain pointer, so leaveSlot() must clear it before
// the object is gone; both accessors assert the main thread because nothing else guards it.
LumbrixSDK*& sessionSlot() {
    static LumbrixSDK* session = nullptr;
    return session;
}

LumbrixSessionFactory& desktopFactory() {
    static LumbrixSessionFactory factory;
    return factory;
}

// The downloadStatus at which a download record's own token is used in place of the one passed in.
// A missing record reads as 0 and so never matches.
constexpr int kDownloadFinished = 4;

}  // namespace

// The session has no owner here: it lives until destroy() schedules its deletion or a host deletes
// it.
LumbrixSDK* LumbrixSessionFactory::makeSession() { return new LumbrixSDK(); }

LumbrixSessionFactory& LumbrixSessionFactory::current() {
    return os::CurrentInstance<LumbrixSessionFactory>::get(desktopFactory);
}

LumbrixSDK* LumbrixSDK::sharedSession() {
    OS_ASSERT_MAIN_THREAD();
    if (!sessionSlot()) {
        sessionSlot() = LumbrixSessionFactory::current().makeSession();
        LUMBRIX_LOG("LumbrixSDK", "LumbrixSDKVersion ======> (%s)", qPrintable(LumbrixTools::kSDKVersion));
    }
    return sessionSlot();
}

// setUp() is virtual and runs after construction, so a session from an overriding factory gets its
// own version called, on the first entry and on later ones.
LumbrixSDK* LumbrixSDK::initWithAccessToken(const QString& token, const QVariantMap& parameters) {
    LumbrixSDK* session = sharedSession();
    session->setUp(token, parameters);
    return session;
}

LumbrixSDK* LumbrixSDK::shareInstance() {
    OS_ASSERT_MAIN_THREAD();
    return sessionSlot();
}

LumbrixSDK::LumbrixSDK(QObject* owner) : os::ViewController(owner), m_apiServer(std::make_unique<LumbrixApiServer>()) {}

LumbrixSDK::~LumbrixSDK() {
    // Observers go first, so that no notification reaches a session whose drivers are already
    // ending.
    stopObserving();
    // A session that goes without destroy() (a host released it, say, once
    // the user left it) ends its class all the same.
    if (!m_destroyed)
        endDrivers();
    // A host that placed the indicator owns it; otherwise the session does.
    if (m_networkActivityIndicator && !m_networkActivityIndicator->parent())
        delete m_networkActivityIndicator.data();
    // Does nothing after destroy(), which has already cleared the slot; a newer session that has
    // taken it since keeps it.
    leaveSlot();
    LumbrixUrlManager::initArgs();
    std::puts("_______sdk_________");
    os::DeviceOrientationSource::current().setOrientation(os::DeviceOrientation::Portrait);
    std::puts("=======================> SDKQuit <=======================");
}

void LumbrixSDK::setUp(const QString& token, const QVariantMap& parameters) {
    // The reset must come first: configuring the token reads the playback flag and the parameters
    // that it stores.
    resetEntry(parameters);
    configureWithToken(token);
}

// Returns the session to its state before configuration but keeps the containers. With m_hadConfig
// cleared, one container call in the new entry is enough to configure again if the other view is
// still alive.
void LumbrixSDK::resetEntry(const QVariantMap& parameters) {
    // A new number makes a key exchange still running for an earlier entry out of date.
    ++m_entry;
    m_awaitingToken = false;
    m_entryFailed = false;
    m_isAccessKey = false;
    m_isPlayback = false;
    m_hadConfig = false;
    m_pauseInBackground = true;
    m_apiServer->setIsPlayback(false);
    startNetworkWatch();
    m_messageDict = parameters;
    LumbrixTools& tools = LumbrixTools::shareTools();
    tools.isOldVersion = false;
    if (parameters.value(LumbrixIsPlayback).toBool()) {
        m_isPlayback = true;
        m_apiServer->setIsPlayback(true);
        tools.isPlayback = true;
    }
}

void LumbrixSDK::configureWithToken(const QString& token) {
    m_apiServer->setAccess_token(token);
    m_mode = 2;
    m_apiServer->setMode(2);
    const QString key = m_messageDict.value(LumbrixOfflineKey).toString();
    LUMBRIX_LOG("LumbrixSDK", "cacheVideo");
    if (m_isPlayback && !key.isEmpty()) {
        LumbrixTools::shareTools().playbackID = key;
        // vodPlay() answers a driver here because m_isPlayback has just been tested; in a live
        // session it would be null.
        vodPlay()->setLiveid(key);
        const QVariantMap record = LumbrixDownloadManager::shareManager().getInfoWithPlaybackID(key);
        LUMBRIX_LOG("LumbrixSDK", "cacheVideoDuration:%s  playbackID:%s",
                    qPrintable(record.value(QStringLiteral("duration")).toString()), qPrintable(key));
        if (record.value(QStringLiteral("downloadStatus")).toInt() == kDownloadFinished) {
            // Replaces the token set at the top, so the address built below belongs to the stored
            // copy.
            m_apiServer->setAccess_token(record.value(QStringLiteral("access_token")).toString());
            m_apiServer->setPlaybackID(key);
        }
    }
    // Removed first, so that when the server answers no address the driver is not given one left
    // in the parameters.
    m_messageDict.remove(QStringLiteral("apiAddress"));
    if (const auto address = m_apiServer->getApiWithAccessToken())
        m_messageDict.insert(QStringLiteral("apiAddress"), *address);
    LumbrixLogger::shared().setEnable(1);
}

QString LumbrixSDK::access_token() const { return m_apiServer->access_token(); }

LumbrixApiServer& LumbrixSDK::apiServer() { return *m_apiServer; }

// Taken on the first call and kept for the session's life, so the returned reference stays valid
// as long as the session does.
const QString& LumbrixSDK::userAgent() {
    if (!m_userAgent)
        m_userAgent = LumbrixTools::getUserAgent();
    return *m_userAgent;
}

// Null in a live session, which callers use as the test for the session's kind. The driver is a
// shared object held weakly: if it is deleted elsewhere, the next call fetches it again.
LumbrixVodPlay* LumbrixSDK::vodPlay() {
    if (!m_isPlayback)
        return nullptr;
    if (!m_vodPlay) {
        m_vodPlay = LumbrixVodPlay::shareLumbrixVodPlay();
        if (m_vodPlay->media())
            m_vodPlay->media()->setMode(2);
    }
    return m_vodPlay;
}

LumbrixLivePlay* LumbrixSDK::livePlay() {
    if (m_isPlayback)
        return nullptr;
    if (!m_livePlay) {
        m_livePlay = LumbrixLivePlay::shareLumbrixLivePlay();
        if (m_livePlay->media())
            m_livePlay->media()->setMode(2);
    }
    return m_livePlay;
}

// Makes the driver when there is none yet. Use webViewOfDriver() where merely asking must not
// create one.
LumbrixPlayDriver* LumbrixSDK::driver() {
    if (m_isPlayback)
        return vodPlay();
    return livePlay();
}

// Reads the stored pointers instead of calling the accessors, so it answers null before a driver
// exists and has no side effect.
LumbrixWebView* LumbrixSDK::webViewOfDriver() {
    LumbrixPlayDriver* current = m_isPlayback ? static_cast<LumbrixPlayDriver*>(m_vodPlay.data())
                                              : static_cast<LumbrixPlayDriver*>(m_livePlay.data());
    return current ? current->webView() : nullptr;
}

void LumbrixSDK::setPauseInBackground(bool pause) { m_pauseInBackground = pause; }

void LumbrixSDK::setDomainWhitelist(const QStringList& hosts) { LumbrixTools::shareTools().permissibleUrls = hosts; }

void LumbrixSDK::configurePPTContainerView(os::View* view) {
    if (m_liveMode == 2)
        return;
    m_pptContainerView = view;
    checkConfiguration();
    // Before configuration of a live class there is no driver yet: it gets
    // the container through its set-up instead.
    LumbrixPlayDriver* existing = m_isPlayback ? static_cast<LumbrixPlayDriver*>(m_vodPlay.data())
                                               : static_cast<LumbrixPlayDriver*>(m_livePlay.data());
    if (existing)
        existing->configurePPTContainerView(view);
}

void LumbrixSDK::configureCameraContainerView(os::View* view) {
    if (m_liveMode == 2)
        return;
    m_cameraContainerView = view;
    // May configure the session at once if the slide container is already known.
    checkConfiguration();
    // Unlike the slide container, this goes through driver(), so giving the camera container first
    // creates the driver before the session is configured.
    driver()->configureCameraContainerView(view);
}

// The desktop container is not needed for configuration, so checkConfiguration() is not called
// here.
void LumbrixSDK::configureDesktopContainerView(os::View* view) {
    if (m_liveMode == 2)
        return;
    m_desktopContainerView = view;
    driver()->configureDesktopContainerView(view);
}

// Configures once per entry, whichever container comes last. The containers are weak pointers, so
// a view deleted in the meantime counts as missing.
void LumbrixSDK::checkConfiguration() {
    if (m_hadConfig || !m_cameraContainerView || !m_pptContainerView)
        return;
    // A key entry configures once its token is known, a failed one never.
    if (m_isAccessKey || m_awaitingToken || m_entryFailed)
        return;
    // Set before the drivers start, so that a container call made during their set-up does not
    // configure a second time.
    m_hadConfig = true;
    configureDrivers();
    // Every configuration starts unswapped; exchangePPTAndCameraContainer() toggles this flag from
    // there.
    if (LumbrixWebView* page = webViewOfDriver())
        page->setExchanged(false);
}

void LumbrixSDK::configureDrivers() {
    m_playStatus = 0;
    os::UserDefaults::standard().registerDefaults({{QStringLiteral("UserAgent"), userAgent()}});
    // The blocks stay with a shared driver that may outlive this session, so each one checks the
    // weak pointer before touching it.
    QPointer<LumbrixSDK> self(this);
    if (m_isPlayback) {
        LumbrixVodPlay* vod = vodPlay();
        vod->initWithCameraContainerView(m_cameraContainerView, m_pptContainerView, m_messageDict);
        // The mode the driver reports decides what the container calls do: once it is 2 they
        // return without storing the view.
        vod->setLiveModeBlock([self](int mode) {
            if (self)
                self->m_liveMode = mode;
        });
        vod->setPlayStatusBlock([self](int status) {
            if (self)
                self->reportPlayStatus(status);
        });
    } else {
        LumbrixLivePlay* live = livePlay();
        live->initWithCameraContainerView(m_cameraContainerView, m_pptContainerView, m_messageDict);
        live->setLiveModeBlock([self](int mode) {
            if (self)
                self->m_liveMode = mode;
        });
        live->setPlayStatusBlock([self](int status) {
            if (self)
                self->reportPlayStatus(status);
        });
        live->setShowCameraBlock([self] {
            if (self)
                self->showCamera();
        });
        live->setHideCameraBlock([self] {
            if (self)
                self->hideCamera();
        });
    }
    // Comes after the driver's set-up, because on() needs the driver's page; subscribing the
    // parked callbacks earlier could drop them.
    onsomething();
    observeApplication();
}

void LumbrixSDK::on(const QString& name, LumbrixEventCallback callback) {
    // Parked by copy, since the callback is moved into the page's subscriber below. A second
    // subscription under the same name replaces the first.
    if (m_isAccessKey)
        m_onDict.insert(name, callback);
    LumbrixWebView* page = webViewOfDriver();
    if (!page)
        return;  // nothing to subscribe on before the class is configured
    page->on(name, [callback = std::move(callback)](const QJsonValue& value) {
        if (callback)
            callback(value.toVariant());
    });
}

// Without a page the request is dropped and the callback is not called, so a caller must not wait
// for an answer before configuration.
void LumbrixSDK::emitEvent(const QString& name, const QVariantMap& parameter, LumbrixEventCallback callback) {
    LumbrixWebView* page = webViewOfDriver();
    if (!page)
        return;
    // Stays empty when no callback was given; wrapping an empty one would throw as soon as the
    // page answered.
    LumbrixWebView::Subscriber answer;
    if (callback)
        answer = [callback = std::move(callback)](const QJsonValue& value) { callback(value.toVariant()); };
    page->emitEvent(name, QJsonObject::fromVariantMap(parameter), std::move(answer));
}

void LumbrixSDK::exchangePPTAndCameraContainer() {
    LumbrixPlayDriver* current = driver();
    LumbrixPlayer* player = current->media();
    // In live mode 2 with a desktop container, the swap goes ahead only while the player sits in
    // that container.
    if (m_liveMode == 2 && m_desktopContainerView && player &&
        player->constCameraContainer() != m_desktopContainerView)
        return;
    // The members are swapped first and the views then follow them: with the camera in A and the
    // slides in B, the player moves to B and the page to A.
    std::swap(m_cameraContainerView, m_pptContainerView);
    if (player) {
        player->setContainerView(m_cameraContainerView);
        player->resize(-322.0, -322.0);
    }
    if (LumbrixWebView* page = current->webView()) {
        page->setMyPPTContainer(m_pptContainerView);
        page->setExchanged(!page->isExchanged());
        page->setPlayer(nullptr);
    }
}

// Switches the class inside the running page: the old playback is stopped under the old token,
// then the token changes, then the address is built and loaded. An empty token is ignored like an
// unchanged one.
void LumbrixSDK::configureAccessToken(const QString& token, const QString& playbackID) {
    // Tokens compare by value: the same class is not loaded again.
    if (token.isEmpty() || token == m_apiServer->access_token())
        return;
    const QVariantMap record = LumbrixDownloadManager::shareManager().getInfoWithPlaybackID(playbackID);
    const int status = record.value(QStringLiteral("downloadStatus")).toInt();
    // Only a recorded class has a tick to stop; for a live one vodPlay() is null.
    if (LumbrixVodPlay* vod = vodPlay())
        vod->stopTick();
    LumbrixPlayDriver* current = driver();
    if (current->media())
        current->media()->removePlayer();
    m_apiServer->setAccess_token(token);
    if (status == kDownloadFinished && !playbackID.isEmpty()) {
        // The class played now is the downloaded one: its folder is where
        // the player looks for the class's media.
        LumbrixTools::shareTools().playbackID = playbackID;
        if (LumbrixVodPlay* vod = vodPlay())
            vod->setLiveid(playbackID);
        // Overrides the token passed in, so the address below is built from the token stored with
        // the download.
        m_apiServer->setAccess_token(record.value(QStringLiteral("access_token")).toString());
    }
    const auto address = m_apiServer->getApiWithAccessToken();
    if (LumbrixWebView* page = current->webView()) {
        // The old page stops even when there is no new address, so the previous class does not go
        // on loading.
        page->stopLoading();
        if (address)
            page->start(*address);
    }
}

// A recorded class resumes, while a live one reconnects its player; without a live player nothing
// happens.
void LumbrixSDK::play() {
    if (LumbrixVodPlay* vod = vodPlay()) {
        vod->play();
    } else if (LumbrixLivePlay* live = livePlay(); live->media()) {
        live->media()->reconnect();
    }
}

void LumbrixSDK::pause() {
    if (LumbrixVodPlay* vod = vodPlay())
        vod->pause();
    else
        livePlay()->pause();
}

void LumbrixSDK::setPlayDuration(double seconds) {
    if (LumbrixVodPlay* vod = vodPlay())
        vod->seek(seconds);
}

// nullopt tells a live session apart from a recorded one whose list is empty.
std::optional<QJsonArray> LumbrixSDK::getNetworkLinesList() {
    if (LumbrixVodPlay* vod = vodPlay())
        return vod->getNetworkLinesList();
    return std::nullopt;
}

void LumbrixSDK::setNetworkLine(const QVariant& line) {
    if (LumbrixVodPlay* vod = vodPlay())
        vod->setNetworkLine(QJsonValue::fromVariant(line));
}

void LumbrixSDK::showCamera() {}

void LumbrixSDK::hideCamera() {}

// Works on the stored pointers so that ending a session never creates a driver. Both are tested
// because a session set up again for the other kind can hold one of each.
void LumbrixSDK::endDrivers() {
    if (m_vodPlay) {
        m_vodPlay->pause();
        m_vodPlay->destroy();
    }
    if (m_livePlay) {
        m_livePlay->pause();
        m_livePlay->destroy();
    }
    m_vodPlay = nullptr;
    m_livePlay = nullptr;
}

void LumbrixSDK::destroy() {
    if (m_destroyed)
        return;
    // Set before anything else, so a repeated call returns at once and the destructor does not end
    // the drivers again.
    m_destroyed = true;
    endDrivers();
    // The slot is free from here on, although this object lives until the event loop deletes it;
    // an entry made in between gets a new session.
    leaveSlot();
    stopObserving();
    deleteLater();
}

void LumbrixSDK::leaveSlot() {
    OS_ASSERT_MAIN_THREAD();
    // A session that no longer holds the slot must not clear it or drop the tools, which may
    // already serve its successor.
    if (sessionSlot() != this)
        return;
    sessionSlot() = nullptr;
    // The tools hold this session's class (its kind, its id, its hosts):
    // they end with it, now, not when one of its views goes later, when the
    // next session may have set them up already.
    LumbrixTools::destroy();
}
