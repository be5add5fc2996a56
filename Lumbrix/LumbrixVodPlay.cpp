/*
 * Follows a recorded class on one clock, m_currentTime, which tick() moves on and recursion()
 * matches to a video section. Page commands bring in the sections and the class's length;
 * selectUrlWithDuration() then loads the address for the clock's time and chosen line, and sets
 * the camera or desktop layout. A seek passes through a delay timer and, if needed, a wait for the
 * length before it moves player and page. Section starts anchor the clock: player time plus
 * m_stDuration is class time, so both must change together. The speed samples and the
 * line-fallback flag outlive a single driver.
 */
#include "Lumbrix/LumbrixVodPlay.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/foundation/Timer.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/View.h"

#include <QDir>
#include <cmath>
#include <utility>

namespace {

// Wait between a seek request and the seek itself; a newer request within it restarts the wait.
constexpr double kVodSeekDelaySeconds = 0.5;
// Largest accepted difference between a section's "duration" and the loaded file's length: for a
// 600 s section, a 596 s file passes and a 594 s file counts as wrong.
constexpr double kVodWrongFileSeconds = 5;
// The "type" of a camera section that turns the camera on; a section with another type, or none,
// turns it off.
constexpr int kVodCameraOn = 101;

using VodSlot = LumbrixDriverSlot<LumbrixVodPlay>;

// Times of the timeline are read as the 32-bit floats the page's numbers
// stand for.
double vodTimeOf(const QJsonObject& section, const char* key) { return float(section.value(QLatin1String(key)).toDouble()); }

// The address list of a section: "allUrl", as loading the sections makes it.
QJsonArray vodAddressesOf(const QJsonObject& section) { return section.value(QStringLiteral("allUrl")).toArray(); }

QString vodOfflineFolder() { return LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath()); }

}  // namespace

// The constructor is private, so drivers are made through this slot. destroy() empties the slot,
// and the next call here builds a new driver.
LumbrixVodPlay* LumbrixVodPlay::shareLumbrixVodPlay() {
    return VodSlot::share([] { return new LumbrixVodPlay; });
}

bool LumbrixVodPlay::exists() { return VodSlot::exists(); }

LumbrixVodPlay::LumbrixVodPlay() : LumbrixPlayDriver("_______vodPlayer__________") {}

// Covers deletion without destroy(): a seek still settling is cancelled here.
LumbrixVodPlay::~LumbrixVodPlay() {
    if (m_seekTimer)
        m_seekTimer->cancel();
}

// A function-local static, so the samples survive destroy() and a new driver goes on rating from
// the ones its predecessor gathered.
LumbrixSpeedRating::SpeedSamples& LumbrixVodPlay::speedSamples() {
    static LumbrixSpeedRating::SpeedSamples samples;
    return samples;
}

bool& LumbrixVodPlay::lineFallbackFlag() {
    static bool flag = true;
    return flag;
}

// Set-up

void LumbrixVodPlay::initWithCameraContainerView(os::View* cameraContainer, os::View* pptContainer,
                                                 const QVariantMap& parameters) {
    makePlayer(cameraContainer, parameters);
    makePageView(pptContainer, parameters);
    // The page gets the id before it starts loading. If setLiveid() comes later, it passes the id
    // to the existing page itself.
    m_webView->setPlaybackID(m_liveid);
    m_webView->start(parameters.value(QStringLiteral("apiAddress")).toString());
}

// Reports common to the play drivers are consumed by sharedPlayerEvent(); what it declines is
// handled here. A Seek report goes to the page, which keeps the slides in step with the player.
void LumbrixVodPlay::playerEvent(LumbrixPlayerReport report, const QJsonValue& value) {
    if (sharedPlayerEvent(report))
        return;
    if (report == LumbrixPlayerReport::Seek) {
        if (m_webView)
            m_webView->seek(float(value.toDouble()));
    } else if (report == LumbrixPlayerReport::PlayStatus) {
        if (m_playStatusBlock)
            m_playStatusBlock(value.toVariant().toInt());
    } else if (report == LumbrixPlayerReport::DownloadProgress) {
        deliver(LumbrixSdkEvent::DownloadProgress, value);
    }
}

void LumbrixVodPlay::pageEvent(LumbrixDriverCommand command, const QJsonValue& value) {
    using Command = LumbrixDriverCommand;
    switch (command) {
    case Command::LiveInfo: setTotalTime(float(value.toObject().value(QStringLiteral("duration")).toDouble())); break;
    case Command::Stop:
        if (m_media)
            m_media->stop();
        stopTick();
        break;
    case Command::Play: createTimer(); break;
    case Command::Config:
        if (m_media)
            m_media->config(value.toObject().toVariantMap());
        break;
    case Command::DesktopStop: desktopStop(true); break;
    case Command::CameraSections: saveCameraSectionsWithData(value.toArray()); break;
    case Command::VideoSections: designWithJson(value.toObject()); break;
    // A live class's commands.
    case Command::AudioStart:
    case Command::AudioStop:
    case Command::CameraStart:
    case Command::CameraStop:
    case Command::CameraShow:
    case Command::CameraHide:
    case Command::DesktopStart:
    case Command::ModeChange:
    case Command::ForceOut:
    case Command::Kick:
    case Command::LiveStart:
    case Command::LiveStop:
    case Command::SetOperator: break;
    }
}

// The known flag must be set before the waiting seek runs, or realSeek() would park it again. The
// exchange empties the slot first, so the seek is carried out once even if the length is announced
// again.
void LumbrixVodPlay::setTotalTime(double seconds) {
    m_totalTime = seconds;
    m_totalTimeKnown = true;
    if (const std::optional<double> waiting = std::exchange(m_seekAwaitingLength, std::nullopt))
        realSeek(*waiting);
}

// Sections

void LumbrixVodPlay::designWithJson(const QJsonObject& value) {
    // Clears the camera sections too, so camera sections have to be announced after the video
    // sections to stay in use. It also goes back to the first stream line.
    initArgs();
    m_videosArray = value.value(QStringLiteral("videoList")).toArray();
    // The first section decides for the whole list whether a rebuild is needed. Within the
    // rebuild, a section that already has "allUrl" keeps it.
    if (!m_videosArray.isEmpty() && !m_videosArray.first().toObject().contains(QStringLiteral("allUrl"))) {
        // Older data names the address list "url".
        QJsonArray rebuilt;
        // toObject() yields a copy, so changed sections have to be collected in a new array that
        // then replaces the old one.
        for (const QJsonValue& item : m_videosArray) {
            QJsonObject section = item.toObject();
            if (!section.contains(QStringLiteral("allUrl")) && section.contains(QStringLiteral("url")))
                section.insert(QStringLiteral("allUrl"), section.value(QStringLiteral("url")));
            rebuilt.append(section);
        }
        m_videosArray = rebuilt;
    }
    m_hasVideoSection = false;
    m_stDuration = 0;
    if (m_media)
        m_media->setIsSeeking(false);
    createTimer();
    deliver(LumbrixSdkEvent::VodStart);
}

void LumbrixVodPlay::saveCameraSectionsWithData(const QJsonArray& sections) {
    // With no timeline at all, the clock and mode start from zero. Otherwise just the camera list
    // is replaced, and playback goes on where it is.
    if (m_videosArray.isEmpty() && m_camerasArray.isEmpty())
        initArgs();
    m_camerasArray = sections;
}

void LumbrixVodPlay::initArgs() {
    m_videosArray = {};
    m_camerasArray = {};
    m_url.clear();
    m_stDuration = 0;
    m_etDuration = 0;
    m_currentTime = 0;
    m_position = 0;
    setLiveMode(0);
    m_currentVideoSectionUrlNum = 0;
}

// Setting the current mode again is silent, so the player and the session hear changes only. The
// field is updated before they are told, so a callback that asks the driver sees the new mode.
void LumbrixVodPlay::setLiveMode(int mode) {
    if (mode == m_liveMode)
        return;
    m_liveMode = mode;
    if (m_media)
        m_media->setLiveMode(mode);
    if (m_liveModeBlock)
        m_liveModeBlock(mode);
}

// The tick

void LumbrixVodPlay::rateSpeed() {
    using namespace LumbrixSpeedRating;
    // The limits for an average speed depend on what is being shown, so they are looked up anew on
    // each tick.
    const Thresholds thresholds = thresholdsFor(m_isCameraShow, m_liveMode);
    LumbrixNetwork* network = networkSetting();
    // The component answers on every sixth call: three per tick give a
    // report on every second tick.
    network->checkNetworkflow();
    network->checkNetworkflow();
    const std::optional<QString> sample = network->checkNetworkflow();
    if (!sample)
        return;
    const QString& report = *sample;
    const int before = m_networkStatus;
    const Verdict verdict = take(speedSamples(), report);
    // Worse and Better set the status directly, Average compares the mean with the thresholds, and
    // None keeps the earlier status. The event below is sent in all four cases.
    switch (verdict.kind) {
    case Verdict::Worse: m_networkStatus = Bad; break;
    case Verdict::Better: m_networkStatus = Good; break;
    case Verdict::Average:
        m_networkStatus = statusOfAverage(verdict.average, thresholds);
        LUMBRIX_LOG("LumbrixVodPlay", "networkStatus:%d  badSpeed:%d generalSpeed:%d sumSpeed:%f  avgSpeed:%f  interval:%d",
                    before, thresholds.bad, thresholds.good, double(verdict.sumBefore), double(verdict.average), 5);
        break;
    case Verdict::None: break;
    }
    deliver(LumbrixSdkEvent::NetworkSpeed,
            QJsonObject{{QStringLiteral("speed"), report}, {QStringLiteral("networkStatus"), m_networkStatus}});
}

// One step of the clock: rate the network, look for the end of the class, then follow the player
// unless it is locked. With a known length of 3600 s, the first tick that finds the clock at 3600
// or more tells VodStop and stops the timer.
void LumbrixVodPlay::tick() {
    rateSpeed();
    // The end needs the class's length: before the page told it, no time
    // counts as the end.
    const bool ended = m_totalTimeKnown && m_currentTime >= m_totalTime;
    if (ended || !m_media || !m_webView) {
        if (ended) {
            deliver(LumbrixSdkEvent::VodStop);
            if (m_media)
                m_media->audioStop();
        }
        stopTick();
    }
    if (m_media && !m_media->isLock())
        recursion();
}

// Asks for the existing player only, so that a mere status query doesn't create one.
bool LumbrixVodPlay::moviePlaying() const {
    const os::MediaPlayer* player = m_media ? m_media->existingPlayer() : nullptr;
    return player && player->playbackState() == os::MediaPlaybackState::Playing;
}

void LumbrixVodPlay::recursion() {
    if (!m_media || m_media->isLock())
        return;
    // Stores a fresh reading of the player's time, which the clock calculation below takes back
    // through playDuration().
    m_media->setPlayDuration(m_media->getPlayDuration());
    selectUrlWithDuration(m_currentTime);
    // Selecting a section can run the session's mode callback, and a callback may tear the driver
    // down, so the player is checked again.
    if (!m_media)
        return;
    if (m_media->playStatus() != 0) {
        // Player time counts from the start of the section's file: 12 s into a section that starts
        // at 300 s puts the class clock at 312 s.
        m_currentTime = m_media->playDuration() + m_stDuration;
        // Remembers the last position seen in status 1; setNetworkLine() comes back to it after
        // changing lines.
        if (m_media->playStatus() == 1)
            m_exchangeTime = m_currentTime;
    } else {
        // With status 0 the clock advances by itself, one tick's length at a time. Before the
        // first section starts, Play is told on each such tick.
        if (!m_videosArray.isEmpty() && vodTimeOf(m_videosArray.first().toObject(), "st") > m_currentTime)
            deliver(LumbrixSdkEvent::Play);
        m_currentTime += kTickSeconds;
    }
    const QJsonObject section = m_videosArray.at(m_currentVideoSectionNum).toObject();
    const double sectionDuration = m_videosArray.isEmpty() ? 0 : vodTimeOf(section, "duration");

    // During a seek the page and the camera are left alone, since the clock may not match the
    // player yet. Outside a seek, the page gets the position only within the current section and
    // while the player really plays; the early return also skips the file check below.
    if (!m_media->isSeek() && !m_media->isSeeking()) {
        if (m_webView)
            m_webView->liveDuration(m_currentTime);
        controlCameraWithDuration(m_currentTime);
        if (m_currentTime < m_stDuration || m_currentTime > m_etDuration || !m_webView || m_webView->lock() ||
            !moviePlaying())
            return;
        m_webView->setPlayDuration(m_currentTime);
    }

    // A loaded file much shorter or longer than its section is a wrong one:
    // the next line may have the right one.
    const os::MediaPlayer* player = m_media->existingPlayer();
    // Compares whole lengths, not positions, and waits for status 1 and an existing player, whose
    // duration is what gets compared.
    if (m_media->playStatus() == 1 && player && std::fabs(sectionDuration - player->duration()) > kVodWrongFileSeconds) {
        bool& flag = lineFallbackFlag();
        if (flag || m_currentVideoSectionUrlNum == 0) {
            ++m_currentVideoSectionUrlNum;
        } else {
            m_currentVideoSectionUrlNum = 0;
            flag = true;
        }
        if (m_currentVideoSectionUrlNum < vodAddressesOf(section).size()) {
            // The new line index gives another address for the same time, which makes the
            // selection load it.
            selectUrlWithDuration(m_currentTime);
            stopTick();
        } else {
            postAddressFailure();
        }
        return;
    }
    // No mismatch was found on this pass, so the current line counts as good for the next failure.
    lineFallbackFlag() = false;
}

void LumbrixVodPlay::postAddressFailure() {
    postLumbrixError(LumbrixErrorVideo, QStringLiteral("视频地址播放错误"));
}

// Finds the section with st <= x < et, and loads it unless it is already loaded. The scan relies
// on sections sorted by time. With sections 0–600 and 700–1200, 650 falls in the gap and stops the
// player, while 700 loads the second section from its start.
void LumbrixVodPlay::selectUrlWithDuration(double x) {
    m_hasVideoSection = false;
    for (int i = 0; i < m_videosArray.size(); ++i) {
        const QJsonObject section = m_videosArray.at(i).toObject();
        const QJsonArray addresses = vodAddressesOf(section);
        // Checked for each section the scan reaches, not just the matching one: an earlier section
        // without the chosen line already ends the search with an error.
        if (m_currentVideoSectionUrlNum < 0 || m_currentVideoSectionUrlNum >= addresses.size()) {
            postAddressFailure();
            return;
        }
        const QString address = addresses.at(m_currentVideoSectionUrlNum).toString();
        const double st = vodTimeOf(section, "st");
        const double et = vodTimeOf(section, "et");
        if (i + 1 < m_videosArray.size() && et < x && x < vodTimeOf(m_videosArray.at(i + 1).toObject(), "st")) {
            // A gap: nothing plays until the next section.
            m_media->stop();
            // Without a path the "already loaded" test below fails, so the next section is loaded
            // anew even if its address is the same.
            m_media->setPath(QString());
            m_media->setIsSeeking(false);
            m_media->setIsSeek(false);
            if (!m_timer)
                createTimer();
        }
        // Sections are in order, so a time before this start lies in no later section either.
        if (x < st)
            return;
        if (x >= et)
            continue;
        // The start time is compared as well, because two sections may share one address. Exact
        // equality works here, as both values come from the same field through the same float
        // conversion.
        if (m_url == address && address == m_media->path() && m_stDuration == st) {
            m_hasVideoSection = true;
            const int status = m_media->playStatus();
            // A seek inside the loaded section just moves the player, in section time: 450 s in a
            // section starting at 300 s becomes 150 s. Clearing both seek marks lets recursion()
            // report positions to the page again.
            if (m_media->isSeeking() && (status == 1 || status == 3 || status == 2)) {
                m_media->setPosition(x - st);
                m_media->setIsSeek(false);
                m_media->setMoviePosition(x - st);
                m_media->setIsSeeking(false);
            } else if (x == 0 && m_media->isSeek()) {
                m_media->setMoviePosition(0);
                m_media->setIsSeek(false);
            }
            return;
        }
        m_currentVideoSectionNum = i;
        stopTick();
        m_media->stop();
        // Address and bounds are kept as the loaded section: the next pass compares against them,
        // and recursion() adds the start to the player's time.
        m_url = address;
        m_stDuration = st;
        m_etDuration = et;
        m_media->setPosition(x - st);
        controlCameraWithDuration(x);
        // Playback running into a later section brings the page to that section's start. During a
        // seek this is left out, because realSeek() sends the page the exact target.
        if (i > 0 && !m_media->isSeeking() && m_webView)
            m_webView->seek(st);
        // Read before setLiveMode() overwrites it, as the event reports both the old and the new
        // mode.
        const int before = m_liveMode;
        // Any name other than "video", even a missing one, is treated as a desktop section.
        if (section.value(QStringLiteral("name")).toString() != QLatin1String("video")) {
            deliver(LumbrixSdkEvent::ModeChange,
                    QJsonObject{{QStringLiteral("currentMode"), 2}, {QStringLiteral("beforeMode"), before}});
            setLiveMode(2);
            liveDesktop(address);
        } else {
            deliver(LumbrixSdkEvent::ModeChange,
                    QJsonObject{{QStringLiteral("currentMode"), 0}, {QStringLiteral("beforeMode"), before}});
            // The mode must be 0 before desktopStop(), which ends a desktop share only in that
            // mode.
            setLiveMode(0);
            desktopStop(false);
            m_media->audioStart(address);
        }
        return;
    }
}

// Camera sections

void LumbrixVodPlay::controlCameraWithDuration(double x) {
    if (m_camerasArray.isEmpty())
        return;
    // Hiding leaves the desktop layout alone.
    const auto hide = [this] {
        if (m_isCameraShow && m_liveMode != 2)
            cameraHide();
    };
    const auto apply = [this, &hide](const QJsonObject& section) {
        if (section.value(QStringLiteral("type")).toInt() != kVodCameraOn)
            hide();
        else if (!m_isCameraShow)
            cameraShow();
    };
    // Both bounds are strict: a clock on a section's time waits for the next tick.
    for (int i = 0; i + 1 < m_camerasArray.size(); ++i) {
        const QJsonObject section = m_camerasArray.at(i).toObject();
        const double t = vodTimeOf(section, "time");
        const double t2 = vodTimeOf(m_camerasArray.at(i + 1).toObject(), "time");
        if (x < t) {
            hide();
            return;
        }
        if (t < x && x < t2) {
            apply(section);
            return;
        }
    }
    const QJsonObject last = m_camerasArray.last().toObject();
    if (vodTimeOf(last, "time") < x)
        apply(last);
}

// Desktop layout

void LumbrixVodPlay::liveDesktop(const QString& address) {
    if (!m_webView || !m_media)
        return;
    m_webView->setRealDesktop(true);
    // The caller has already set mode 2, so this skips the part that ends a share and just returns
    // to the camera layout before the desktop layout goes up.
    desktopStop(false);
    showDesktopLayout(address);
}

void LumbrixVodPlay::desktopStop(bool tellStop) {
    if (!m_webView || !m_media)
        return;
    // Clearing the page's desktop mark means that a repeated call doesn't stop the player again.
    if (m_liveMode == 0 && m_webView->realDesktop()) {
        deliver(LumbrixSdkEvent::DesktopStop);
        m_webView->setRealDesktop(false);
        m_media->stop();
    }
    showCameraLayout(tellStop);
}

// Offline folder

void LumbrixVodPlay::setLiveid(const QString& liveid) {
    // The id is kept and passed to the page even when it can't name a folder; just the folder is
    // left out.
    m_liveid = liveid;
    if (m_webView)
        m_webView->setPlaybackID(liveid);
    // Only a plain id names a folder: "..", "a/b" and the like make none.
    const QString classFolder = LumbrixOfflineCopy::classFolder(vodOfflineFolder(), liveid);
    if (!classFolder.isEmpty())
        QDir().mkpath(classFolder);
    else if (!liveid.isEmpty())
        LUMBRIX_LOG("LumbrixVodPlay", "no class folder for the id:%s", qUtf8Printable(liveid));
}

// Tells an empty folder (an empty list) from one that can't be read (nothing). The empty path is
// ruled out by itself because QDir would take it for the working directory.
std::optional<QStringList> LumbrixVodPlay::getDownloadList() const {
    const QString folder = vodOfflineFolder();
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable())
        return std::nullopt;
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Play and teardown

void LumbrixVodPlay::play() {
    createTimer();
    if (!m_media)
        return;
    m_media->play();
    // Before the first section there is nothing for the player to play, but tick() skips a locked
    // player, so the lock is lifted to let the clock run up to that section.
    if (!m_videosArray.isEmpty() && m_currentTime < vodTimeOf(m_videosArray.first().toObject(), "st"))
        m_media->setIsLock(false);
}

void LumbrixVodPlay::pause() {
    stopTick();
    if (m_media)
        m_media->pause();
}

// Timers and the pending seek go first, so nothing new starts while the player and page are taken
// down. The slot is forgotten before deleteLater(), so a call to shareLumbrixVodPlay() made before
// the object is really deleted gets a new driver, not this one.
void LumbrixVodPlay::destroy() {
    stopTick();
    if (m_seekTimer) {
        m_seekTimer->cancel();
        m_seekTimer.reset();
    }
    m_seekAwaitingLength.reset();
    if (m_webView)
        m_webView->stopLoading();
    // The page stops following its slide view; the player's observations
    // end with the player below.
    if (m_webView)
        m_webView->setMyPPTContainer(nullptr);
    if (m_media)
        m_media->invalidateQualityTimerAndCadunTimer();
    dropPlayerAndPageView();
    VodSlot::forget(this);
    deleteLater();
}

// Seeking

void LumbrixVodPlay::seek(double seconds) {
    LUMBRIX_LOG("LumbrixVodPlay", "seek:%lf", seconds);
    // Negative targets become the start of the class: -3 seeks to 0.
    const double x = std::max(0.0, seconds);
    stopTick();
    // A newer request replaces one still waiting for the class's length.
    m_seekAwaitingLength.reset();
    // Marked at once, not after the delay, so recursion() stops sending positions to the page
    // while the request settles.
    if (m_media)
        m_media->setIsSeek(true);
    createTimerWithDuration(x);
}

void LumbrixVodPlay::createTimerWithDuration(double seconds) {
    // Cancelling the earlier timer leaves one seek at most: requests for 100 s and, 0.3 s later,
    // for 200 s carry out only the second, 0.8 s after the first.
    if (m_seekTimer)
        m_seekTimer->cancel();
    // The timer may outlive the driver, so its callback checks a weak pointer instead of relying
    // on `this`.
    QPointer<LumbrixVodPlay> self(this);
    const double target = seconds;
    m_seekTimer = os::Timer::schedule(os::seconds(kVodSeekDelaySeconds), {}, false, [self, target] {
        if (self)
            self->realSeek(target);
    });
}

void LumbrixVodPlay::realSeek(double seconds) {
    if (!m_totalTimeKnown) {
        // Before the page told the class's length every target would read
        // as the end (and pause the class there): the seek waits for it.
        LUMBRIX_LOG("LumbrixVodPlay", "seek:%lf waits for the class's length", seconds);
        // Parked for setTotalTime() to carry out. hasPendingSeek() still answers true through this
        // value once the timer is dropped.
        m_seekAwaitingLength = seconds;
        if (m_seekTimer) {
            m_seekTimer->cancel();
            m_seekTimer.reset();
        }
        return;
    }
    // Rounded to float like the section times. Without it a seek to a section's start could miss
    // it: 12.1 as a double is slightly below 12.1 read as a float, and would fall before the
    // section.
    const double x = float(seconds);
    realPlayerSeek(x);
    // The page is sent 1 for a seek to 0, while the player gets the true 0.
    if (m_webView)
        m_webView->seek(x == 0 ? 1 : x);
    if (m_seekTimer) {
        m_seekTimer->cancel();
        m_seekTimer.reset();
    }
}

// With sections from 10 to 600 s and a length of 700 s: 5 stops the player and lets the clock run,
// 599.5 or 700 pauses and hides the camera, 650 stops the player and keeps ticking, and 300
// selects the section. The branches are tried in this order, so the 1 s margin around the last end
// wins over the later two.
void LumbrixVodPlay::realPlayerSeek(double x) {
    m_currentTime = x;
    stopTick();
    if (!m_media)
        return;
    m_media->setIsSeeking(true);
    const double firstSt = m_videosArray.isEmpty() ? 0 : vodTimeOf(m_videosArray.first().toObject(), "st");
    const double lastEt = m_videosArray.isEmpty() ? 0 : vodTimeOf(m_videosArray.last().toObject(), "et");
    const auto stopPlayer = [this] {
        m_media->setIsSeek(false);
        m_media->setIsSeeking(false);
        m_media->stop();
        m_media->setPath(QString());
    };
    if (x < firstSt) {
        LUMBRIX_LOG("LumbrixVodPlay", "seek1;");
        // The clock runs by itself up to the first section.
        stopPlayer();
        createTimer();
    } else if (std::fabs(x - lastEt) < 1 || x >= m_totalTime) {
        LUMBRIX_LOG("LumbrixVodPlay", "seek2;");
        m_media->pause();
        cameraHide();
    } else if (x > lastEt && x <= m_totalTime) {
        LUMBRIX_LOG("LumbrixVodPlay", "seek3;");
        stopPlayer();
        stopTick();
        createTimer();
    } else {
        LUMBRIX_LOG("LumbrixVodPlay", "seek4;");
        // A seek to the first second counts as a new start, so VodStart is told again before the
        // section is selected.
        if (x < 1) {
            deliver(LumbrixSdkEvent::VodStart);
            m_media->setIsSeeking(false);
        }
        selectUrlWithDuration(x);
    }
}

// The first section stands for the whole class here. Lines are shown from 1 but stored from 0, so
// a stored 1 marks the entry with "index" 2 as current.
std::optional<QJsonArray> LumbrixVodPlay::getNetworkLinesList() const {
    if (m_videosArray.isEmpty())
        return std::nullopt;
    QJsonArray lines;
    const QJsonArray addresses = vodAddressesOf(m_videosArray.first().toObject());
    for (int i = 0; i < addresses.size(); ++i)
        lines.append(QJsonObject{{QStringLiteral("index"), i + 1},
                                 {QStringLiteral("name"), QStringLiteral("线路%1").arg(i + 1)},
                                 {QStringLiteral("current"), i == m_currentVideoSectionUrlNum ? 1 : 0}});
    return lines;
}

void LumbrixVodPlay::setNetworkLine(const QJsonValue& line) {
    if (!line.isDouble() || m_videosArray.isEmpty())
        return;
    const qint64 k = qint64(line.toDouble());
    const int lines = vodAddressesOf(m_videosArray.first().toObject()).size();
    // Lines count from 1: 0, like any number past the last line, names none.
    if (k < 1 || k > lines)
        return;
    stopTick();
    m_currentVideoSectionUrlNum = int(k) - 1;
    // The new index takes effect through the seek: after the delay, selection finds another
    // address at the old position and loads it there.
    seek(m_exchangeTime);
}
