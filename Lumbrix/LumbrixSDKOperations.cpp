// The session's smaller operations: stream mode, logging, playback rate,
// the stream manager, the delegate and the parked subscriptions.

#include "Lumbrix/LumbrixSDK.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixPlayDriver.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixStream.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"

// An unknown mode falls back to LumbrixStreamAll, so m_streamMode holds one of the three known
// modes afterwards.
void LumbrixSDK::configureStream(const QString& mode) {
    if (mode == LumbrixStreamAudio || mode == LumbrixStreamVideo)
        m_streamMode = mode;
    else
        m_streamMode = LumbrixStreamAll;
}

void LumbrixSDK::setLog(bool on) { LumbrixLogger::shared().setEnable(on ? 1 : 0); }

void LumbrixSDK::setPlaybackRate(double rate) {
    // Kept before the tests, so the wish is remembered for a live class or while there is no
    // movie. A refusal by the movie is only logged.
    m_playbackRate = rate;
    if (!m_isPlayback || !m_vodPlay || !m_vodPlay->media())
        return;
    if (os::MediaPlayer* movie = m_vodPlay->media()->existingPlayer())
        if (const std::optional<os::Error> error = movie->setRate(rate))
            LUMBRIX_LOG("LumbrixSDK", "rate %g refused: %s", rate, qPrintable(error->localizedDescription()));
}

// The session owns the manager, so callers must not delete it. The driver's media is passed on
// only when the manager is made.
LumbrixStream* LumbrixSDK::streamManager() {
    if (!m_streamManager) {
        m_streamManager = std::make_unique<LumbrixStream>();
        if (LumbrixPlayDriver* current = driver())
            m_streamManager->setMedia(current->mediaShared());
    }
    return m_streamManager.get();
}

void LumbrixSDK::reportPlayStatus(int status) {
    // Stored first, so a delegate that reads the status while being told sees the new one.
    m_playStatus = status;
    // The delegate is held weakly; the lock keeps it alive for the call, and one that has gone is
    // skipped.
    if (const std::shared_ptr<LumbrixSDKDelegate> told = m_delegate.lock())
        told->lumbrixPlayStatusChange(status);
}

void LumbrixSDK::observeValueForKeyPath(const QString& keyPath, const QVariantMap& change) {
    if (keyPath == QLatin1String("playStatus")) {
        // A change whose "new" is 3 reports 3; one without "new" reports 0.
        reportPlayStatus(change.value(QStringLiteral("new")).toInt());
        return;
    }
    LUMBRIX_LOG("LumbrixSDK", "keyPathkeyPath:%s", qPrintable(keyPath));
}

void LumbrixSDK::onsomething() {
    // Walks a copy, so whatever on() does to m_onDict cannot upset the loop. The clearing
    // afterwards keeps a second call from subscribing the same ones again.
    const QMap<QString, LumbrixEventCallback> parked = m_onDict;
    for (auto it = parked.begin(); it != parked.end(); ++it)
        on(it.key(), it.value());
    m_onDict.clear();
}
