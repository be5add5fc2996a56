/*
 * Plays one lesson full screen, tying the player view to the page's life and to the app's. A
 * constructor fixes the address, viewDidLoad starts playback, viewDidDisappear tears player and
 * server down, and viewWillAppear starts them again if the page comes back. In between,
 * startObserving picks one of two sources of control by m_audio: media keys for audio, or the
 * app's active state for the rest. The latter runs closeServer and openServer, which pause and
 * resume around a stop of the media server.
 */
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"

#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationController.h"

TLVideoPlayerController::TLVideoPlayerController(std::shared_ptr<TLDownLessonsData> lessonData, os::Size videoSize)
    : m_lessonData(std::move(lessonData)), m_videoSize(videoSize) {
    setHidesBottomBarWhenPushed(true);
    // A null lesson leaves m_url empty and m_audio false. A lesson without an upload record counts
    // as having an empty storage, which cachedLessonAddress treats like anything other than
    // "local".
    if (m_lessonData) {
        const QString storage = m_lessonData->uploadFile ? m_lessonData->uploadFile->storage : QString();
        m_url = cachedLessonAddress(m_lessonData->Id, m_lessonData->courseId, storage, m_lessonData->mediaName);
        m_audio = m_lessonData->type == QLatin1String("audio");
    }
}

// m_audio stays false here, so a plain address is paused and resumed with the app's active state,
// whatever medium it holds.
TLVideoPlayerController::TLVideoPlayerController(const QString& url) : m_url(url) { setHidesBottomBarWhenPushed(true); }

// The notification handlers capture a bare this, so they have to be gone before the object is.
TLVideoPlayerController::~TLVideoPlayerController() { stopObserving(); }

QString TLVideoPlayerController::cachedLessonAddress(const QString& lessonId, const QString& courseId,
                                                     const QString& storage, const QString& mediaName) {
    // The file name is appended directly, so the folder has to end in a slash. With storage
    // "local" and mediaName "a.mp4" the result is the folder plus the encoded "a.mp4"; with an
    // empty storage it is the folder plus "movie.m3u8".
    const QString folder = TLTools::getDownloadPathWithLessonId(lessonId, courseId, true);
    if (storage == QLatin1String("local"))
        return folder + TLNetAPIClient::pathSegment(mediaName);
    return folder + QStringLiteral("movie.m3u8");
}

void TLVideoPlayerController::loadView() {
    m_playerView = new TLVideoPlayerView();
    m_playerView->setTitle(kPlayerLabel);
    m_playerView->setBackAction([this] { goBack(); });
    setView(m_playerView);
}

void TLVideoPlayerController::viewDidLoad() {
    startObserving();
    m_playerView->playVideoWithUrl(m_url);
}

void TLVideoPlayerController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    if (os::NavigationController* navigation = navigationController()) {
        // The state found is kept so that viewWillDisappear puts back what the previous page had,
        // rather than showing a bar that was hidden before.
        m_navigationBarWasHidden = navigation->navigationBarHidden();
        navigation->setNavigationBarHidden(true, animated);
    }
    // Set only by viewDidDisappear, so the first appearance skips this and leaves playback to
    // viewDidLoad. On a return the player is gone and the address is loaded anew, from the start.
    if (m_shutDown) {
        m_shutDown = false;
        startObserving();
        m_playerView->playVideoWithUrl(m_url);
    }
}

void TLVideoPlayerController::viewWillDisappear(bool animated) {
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(m_navigationBarWasHidden, animated);
    os::ViewController::viewWillDisappear(animated);
}

void TLVideoPlayerController::viewDidDisappear(bool animated) {
    os::ViewController::viewDidDisappear(animated);
    stopObserving();
    // The view's shutdownPlayer leaves the server alone when no player was made yet, for example
    // while the playlist rewrite still runs, so the page stops it itself.
    TLDownloadTasks::shareTasks()->stopHttpServer();
    m_playerView->shutdownPlayer();
    m_shutDown = true;
}

void TLVideoPlayerController::viewDidLayoutSubviews() {
    os::ViewController::viewDidLayoutSubviews();
    m_playerView->layoutSubviews();
}

void TLVideoPlayerController::closeServer() {
    // Pausing comes first so that the player is not left playing against a stopped server. The
    // player object is kept, which lets openServer resume it where it was.
    m_playerView->pause();
    TLDownloadTasks::shareTasks()->stopHttpServer();
}

void TLVideoPlayerController::openServer() {
    // A failed start ends here with the error on show; playing on would ask a server that is not
    // running.
    if (std::optional<os::Error> error = TLDownloadTasks::shareTasks()->startHttpServer()) {
        m_playerView->showError(*error);
        return;
    }
    // The server came back on another port (its own was taken meanwhile):
    // the player's addresses lead nowhere, so the lesson plays anew there.
    if (TLDownloadTasks::servedAddress(m_url) != m_playerView->servedUrl()) {
        m_playerView->playVideoWithUrl(m_url);
        return;
    }
    // Does nothing while no player exists; if a rewrite is still under way, startPlayer begins
    // playback when it reports.
    m_playerView->play();
}

void TLVideoPlayerController::goBack() {
    // A page inside a navigation stack is popped; dismissal is tried only without one, and with
    // neither the call does nothing.
    if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    else if (presentingViewController())
        dismissViewControllerAnimated(true);
}

void TLVideoPlayerController::startObserving() {
    // Audio returns before the active-state observers are added, which is why it goes on playing
    // in the background. This branch does not drop an earlier connection, so stopObserving must
    // come between two calls, or one toggle key would act twice.
    if (m_audio) {
        if (os::Application* application = os::Application::shared()) {
            application->beginReceivingRemoteControlEvents();
            connect(application, &os::Application::remoteControlReceived, this, [this](os::RemoteControlEvent event) {
                switch (event) {
                case os::RemoteControlEvent::Play: m_playerView->play(); break;
                case os::RemoteControlEvent::Pause:
                case os::RemoteControlEvent::Stop: m_playerView->pause(); break;
                case os::RemoteControlEvent::TogglePlayPause:
                    if (os::MediaPlayer* player = m_playerView->player();
                        player && player->isPlaying())
                        m_playerView->pause();
                    else
                        m_playerView->play();
                    break;
                case os::RemoteControlEvent::NextTrack:
                case os::RemoteControlEvent::PreviousTrack: break;  // one lesson: nothing to skip to
                }
            });
        }
        return;
    }
    os::NotificationCenter& center = os::NotificationCenter::defaultCenter();
    // Dropping the page's own observers first keeps a repeated call from running closeServer and
    // openServer twice per notification.
    center.removeObserversOwnedBy(this);
    center.addObserver(os::Application::willResignActiveNotification, [this](const os::Notification&) { closeServer(); },
                       this);
    center.addObserver(os::Application::didBecomeActiveNotification, [this](const os::Notification&) { openServer(); },
                       this);
}

void TLVideoPlayerController::stopObserving() {
    // Ownership by this page selects what to remove, so observers of other objects stay. The call
    // is harmless for audio, which registers none here.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (m_audio) {
        if (os::Application* application = os::Application::shared()) {
            disconnect(application, &os::Application::remoteControlReceived, this, nullptr);
            application->endReceivingRemoteControlEvents();
        }
    }
}
