/*
 * Steers a live class by turning page commands into player calls, layout changes and app events.
 * Set-up creates the player and then the page view; page commands arrive in pageEvent(), player
 * reports in playerEvent(). m_liveMode, where 2 stands for a desktop share, is shared by the
 * layout code, the speed rating and the reconnect test in tick(), so a mode change is stored
 * before the layout work that depends on it. The tick rates the network and passes the play
 * position to the page, and destroy() ends the driver's life.
 */
#include "Lumbrix/LumbrixLivePlay.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/View.h"

#include <QStringList>

namespace {

using LiveSlot = LumbrixDriverSlot<LumbrixLivePlay>;

}  // namespace

LumbrixLivePlay* LumbrixLivePlay::shareLumbrixLivePlay() {
    // The constructor is private, so the lambda, written inside a member, does the construction
    // for the slot.
    return LiveSlot::share([] { return new LumbrixLivePlay; });
}

bool LumbrixLivePlay::exists() { return LiveSlot::exists(); }

LumbrixLivePlay::LumbrixLivePlay() : LumbrixPlayDriver("_______livePlayer__________") {}

LumbrixLivePlay::~LumbrixLivePlay() = default;

// A function-local static, so the samples outlive a driver: one made after destroy() works on the
// same object as the last.
LumbrixSpeedRating::SpeedSamples& LumbrixLivePlay::speedSamples() {
    static LumbrixSpeedRating::SpeedSamples samples;
    return samples;
}

void LumbrixLivePlay::initWithCameraContainerView(os::View* cameraContainer, os::View* pptContainer,
                                                  const QVariantMap& parameters) {
    // Rating starts again at 0 for a new class, while the samples in speedSamples() are not
    // touched here.
    m_networkStatus = 0;
    makePlayer(cameraContainer, parameters);
    // A new set-up replaces the page view of the last one.
    dropPageView();
    makePageView(pptContainer, parameters);
    m_webView->setPlayer(nullptr);
    // The page is loaded last, once the player and the page view that its commands need are both
    // in place.
    m_webView->start(parameters.value(QStringLiteral("apiAddress")).toString());
}

void LumbrixLivePlay::modeChanged(int mode) {
    // Stored before the callback runs, so a call back into the driver from there already works
    // with the new mode. The callback is optional.
    m_liveMode = mode;
    if (m_liveModeBlock)
        m_liveModeBlock(mode);
}

void LumbrixLivePlay::pageEvent(LumbrixDriverCommand command, const QJsonValue& value) {
    using Command = LumbrixDriverCommand;
    // A command can only be carried out with both halves present; before set-up or after destroy()
    // it is dropped.
    if (!m_media || !m_webView)
        return;
    // A value that is not a JSON object becomes an empty packet, whose fields then read as 0 or as
    // an empty string.
    const QJsonObject packet = value.toObject();
    switch (command) {
    case Command::SetOperator:
        // The start state goes in ahead of the packet, so it is already current when the operator
        // is set.
        networkSetting()->setIsStart(m_webView->isStart());
        networkSetting()->setOperatorWithPacket(packet);
        break;
    case Command::Stop:
        m_media->stop();
        // Without this the tick would go on rating the speed and, in mode 2, ask the stopped
        // player to reconnect.
        stopTick();
        break;
    case Command::Play:
        createTimer();
        m_media->play();
        break;
    case Command::CameraStop: m_media->cameraStop(); break;
    case Command::CameraStart: m_media->cameraStart(); break;
    case Command::CameraShow:
        if (m_showCameraBlock)
            m_showCameraBlock();
        break;
    case Command::CameraHide:
        if (m_hideCameraBlock)
            m_hideCameraBlock();
        break;
    case Command::AudioStop: m_media->audioStop(); break;
    case Command::AudioStart: {
        const std::optional<QJsonObject> stream = getStreamAndVideoSize(packet, false);
        // A packet that names no stream leaves the current audio as it is.
        if (!stream)
            return;
        m_media->audioStart(stream->value(QStringLiteral("stream")).toString());
        // The size is present only when the command had five fields or more; otherwise the
        // configured camera size stays.
        if (stream->contains(QStringLiteral("width")))
            m_media->config({{QStringLiteral("cameraWidth"), stream->value(QStringLiteral("width")).toVariant()},
                             {QStringLiteral("cameraHeight"), stream->value(QStringLiteral("height")).toVariant()}});
        break;
    }
    case Command::Config: m_media->config(packet.toVariantMap()); break;
    case Command::DesktopStart: {
        // The mode becomes 2 even if the packet names no stream. As it is set first, the
        // desktopStop(false) inside liveDesktop() sees a share, tells DesktopStop and stops the
        // player before the desktop layout is shown.
        m_media->setLiveMode(2);
        modeChanged(2);
        const std::optional<QJsonObject> stream = getStreamAndVideoSize(packet, true);
        if (stream)
            liveDesktop(stream->value(QStringLiteral("stream")).toString());
        break;
    }
    case Command::DesktopStop:
        m_media->setLiveMode(0);
        // m_liveMode is 0 by the time desktopStop() runs, so whether a share is ended there rests
        // on the page view's beforeMode() and realDesktop().
        modeChanged(0);
        desktopStop(true);
        break;
    case Command::ModeChange: {
        // Going through QVariant accepts both the number 2 and the string "2"; a missing field
        // gives 0.
        const int current = packet.value(QStringLiteral("currentMode")).toVariant().toInt();
        const int before = packet.value(QStringLiteral("beforeMode")).toVariant().toInt();
        // Only a real change is told to the app, but modeChanged() below runs for equal modes too.
        if (current != before)
            deliver(LumbrixSdkEvent::ModeChange, packet);
        // Mode 0 has no desktop share, so the backdrop must not stay over the other views.
        if (current == 0)
            backView()->removeFromSuperview();
        modeChanged(current);
        break;
    }
    case Command::ForceOut:
        // Out of the room: no later page message or call plays again.
        m_media->shutOut();
        m_media->cameraHide();
        break;
    case Command::Kick:
        // Unlike ForceOut, this stops the player explicitly before shutting it out.
        m_media->stop();
        m_media->shutOut();
        m_media->cameraHide();
        break;
    case Command::LiveStart: m_media->setIsStart(true); break;
    case Command::LiveStop: m_media->setIsStart(false); break;
    // A recorded class's timeline: nothing of a live class.
    case Command::VideoSections:
    case Command::CameraSections:
    case Command::LiveInfo: break;
    }
}

void LumbrixLivePlay::playerEvent(LumbrixPlayerReport report, const QJsonValue& value) {
    // Reports handled by the base class end here; the rest of the method deals with what only a
    // live class needs.
    if (sharedPlayerEvent(report))
        return;
    if (report == LumbrixPlayerReport::PlayStatus) {
        if (m_playStatusBlock)
            m_playStatusBlock(value.toInt());
    } else if (report == LumbrixPlayerReport::DesktopPause) {
        deliver(LumbrixSdkEvent::DesktopPause);
    }
}

// The Play command in pageEvent() also calls createTimer(); this method does not, so a caller who
// paused must see to the tick separately.
void LumbrixLivePlay::play() {
    if (m_media)
        m_media->play();
}

void LumbrixLivePlay::pause() {
    // The tick ends even when there is no player, and before the pause, so no tick acts on a
    // paused share.
    stopTick();
    if (m_media)
        m_media->pause();
}

void LumbrixLivePlay::reload() {
    if (m_webView)
        m_webView->reload();
}

// Splits the command at "|" and joins the first two fields with "/". For "live|room|a|640|480" the
// stream is "live/room"; the camera size comes from fields 3 and 4, 640 by 480, while a desktop
// packet has its size in fields 2 and 3.
std::optional<QJsonObject> LumbrixLivePlay::getStreamAndVideoSize(const QJsonObject& packet, bool desktop) {
    const QStringList fields =
        packet.value(QStringLiteral("command")).toObject().value(QStringLiteral("c")).toString().split(QLatin1Char('|'));
    // Splitting an empty string still gives one field, so a missing command ends here as well.
    if (fields.size() < 2)
        return std::nullopt;
    QJsonObject descriptor{{QStringLiteral("stream"), fields.at(0) + QLatin1Char('/') + fields.at(1)}};
    if (fields.size() >= 5) {
        descriptor.insert(QStringLiteral("width"), fields.at(desktop ? 2 : 3));
        descriptor.insert(QStringLiteral("height"), fields.at(desktop ? 3 : 4));
    }
    LUMBRIX_LOG("LumbrixLivePlay", "commandDict:%s",
                qPrintable(descriptor.value(QStringLiteral("stream")).toString()));
    return descriptor;
}

void LumbrixLivePlay::liveDesktop(const QString& address) {
    if (!m_media || !m_webView)
        return;
    LUMBRIX_LOG("LumbrixLivePlay", "stream:stream:stream:stream:%s", qPrintable(address));
    // Clears the running playback and layout first; false keeps the extra DesktopStop from being
    // told just before a new share appears.
    desktopStop(false);
    showDesktopLayout(address);
}

void LumbrixLivePlay::desktopStop(bool tellStop) {
    if (!m_media || !m_webView)
        return;
    // Either the page says the previous mode was a real desktop share, or this driver is still in
    // mode 2. In other cases the player is left running and only the layout is restored.
    if ((m_webView->beforeMode() == 2 && m_webView->realDesktop()) || m_liveMode == 2) {
        deliver(LumbrixSdkEvent::DesktopStop);
        m_media->stop();
    }
    showCameraLayout(tellStop);
}

// The tick

void LumbrixLivePlay::rateSpeed() {
    using namespace LumbrixSpeedRating;
    // The limits depend on whether the camera is shown and on the mode, so they are looked up anew
    // for each rating.
    const Thresholds thresholds = thresholdsFor(m_isCameraShow, m_liveMode);
    if (m_isCameraShow && m_liveMode != 2)
        LUMBRIX_LOG("LumbrixLivePlay", "correct:");
    LumbrixNetwork* network = networkSetting();
    // The component answers on every sixth call: three per tick give a
    // sample on every second tick.
    network->checkNetworkflow();
    network->checkNetworkflow();
    const std::optional<QString> sample = network->checkNetworkflow();
    if (!sample)
        return;
    const Verdict verdict = take(speedSamples(), *sample);
    switch (verdict.kind) {
    case Verdict::Average:
        LUMBRIX_LOG("LumbrixLivePlay", "networkStatus:%d  badSpeed:%d generalSpeed:%d sumSpeed:%f  avgSpeed:%f  interval:%d",
                    m_networkStatus, thresholds.bad, thresholds.good, double(verdict.sumBefore),
                    double(verdict.average), 5);
        // The limits themselves count as General: only an average strictly below bad lowers the
        // status, and only one strictly above good raises it.
        if (verdict.average < thresholds.bad)
            m_networkStatus = worse(m_networkStatus);
        else if (verdict.average > thresholds.good)
            m_networkStatus = better(m_networkStatus);
        else
            m_networkStatus = General;
        break;
    case Verdict::Worse: m_networkStatus = worse(m_networkStatus); break;
    case Verdict::Better: m_networkStatus = better(m_networkStatus); break;
    // The status stays, yet the event below is still delivered, so the app hears of each sample.
    case Verdict::None: break;
    }
    LUMBRIX_LOG("LumbrixLivePlay", "networkStatus:%d  badSpeed:%d generalSpeed:%d sumSpeed:%f  avgSpeed:  ",
                m_networkStatus, thresholds.bad, thresholds.good, double(speedSamples().sum));
    deliver(LumbrixSdkEvent::NetworkSpeed,
           QJsonObject{{QStringLiteral("speed"), *sample}, {QStringLiteral("networkStatus"), m_networkStatus}});
}

void LumbrixLivePlay::tick() {
    // The speed of the player there is: the tick never opens a stream again
    // (a kicked or stopped player stays gone).
    const os::MediaPlayer* player = m_media ? m_media->existingPlayer() : nullptr;
    LUMBRIX_LOG("LumbrixLivePlay", "-------tcp:%lf-----", player ? double(player->receiveSpeed()) : 0.0);
    rateSpeed();
    // Rating comes first and works without a player; a missing player then ends the tick.
    if (!m_media) {
        stopTick();
        return;
    }
    LUMBRIX_LOG("LumbrixLivePlay", "media:%p  path:%s  isPlaying:%d  ", static_cast<void*>(m_media.get()),
                qPrintable(m_media->path()), m_media->playStatus());
    // Only a desktop share is revived here. The reconnecting() test keeps a tick from starting a
    // second attempt while one is under way.
    if (m_liveMode == 2 && m_media->playStatus() == 0 && !m_media->reconnecting())
        m_media->reconnect();
    LUMBRIX_LOG("LumbrixLivePlay", "islock:%d", int(m_media->isLock()));
    // While the player is locked, neither the stored position nor the page's is updated.
    if (!m_media->isLock()) {
        m_media->setPlayDuration(m_media->getPlayDuration());
        LUMBRIX_LOG("LumbrixLivePlay", "playbackTime:%lf %s", m_media->playDuration(), "tick");
        if (m_webView)
            m_webView->setPlayDuration(m_media->playDuration());
    }
}

void LumbrixLivePlay::destroy() {
    // The page stops following its slide view; the player's observations
    // end with the player below.
    if (m_webView)
        m_webView->setMyPPTContainer(nullptr);
    dropPlayerAndPageView();
    // The slot is emptied first, so the next shareLumbrixLivePlay() makes a new driver; deletion
    // waits for the event loop because destroy() may be running inside one of this driver's own
    // callbacks.
    LiveSlot::forget(this);
    deleteLater();
}
