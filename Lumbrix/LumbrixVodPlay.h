#pragma once

#include "Lumbrix/LumbrixPlayDriver.h"
#include "Lumbrix/LumbrixSpeedRating.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

// Plays a recorded class: a timeline of video sections (spans of the class
// with one address per stream line, camera or desktop) and camera sections
// (points where the teacher's camera turns on or off), both announced by
// the playback page. It owns the player and the page view, keeps its own
// class clock, ticks every 0.5 s (on os::clock) to follow the position,
// moves the player from section to section and between the camera and the
// desktop layout, rates the network, seeks with a 0.5 s settling delay and
// switches stream lines.
//
// One driver per process: shareLumbrixVodPlay() makes it on first use and
// destroy() tears it down, so that the next call makes a fresh one. The
// callbacks it gives the player and the page hold it weakly. Main thread.
class LumbrixVodPlay : public LumbrixPlayDriver {
    Q_OBJECT
public:
    using StatusBlock = std::function<void(int value)>;

    static LumbrixVodPlay* shareLumbrixVodPlay();
    // Whether a driver exists now (tests).
    static bool exists();

    ~LumbrixVodPlay() override;

    // Builds the player on the camera container and the page view in the
    // slide container and loads parameters["apiAddress"].
    void initWithCameraContainerView(os::View* cameraContainer, os::View* pptContainer, const QVariantMap& parameters);

    void play();
    void pause();
    // Stops everything, drops the player and the page view and forgets the
    // process's driver; `this` goes away once control returns to the loop.
    void destroy();

    // The class's id; when it is a plain name (LumbrixOfflineCopy), it names
    // its folder in the offline storage, made here.
    void setLiveid(const QString& liveid);
    QString liveid() const { return m_liveid; }
    // The entries of the offline folder, or nothing when it cannot be listed.
    std::optional<QStringList> getDownloadList() const;

    // Seeking on the class timeline: requests less than 0.5 s apart carry
    // out only the last, 0.5 s after it.
    void seek(double seconds);
    // The stream lines of the first section ({"index", "name", "current"}),
    // or nothing without sections.
    std::optional<QJsonArray> getNetworkLinesList() const;
    // Switches to line `line` (from 1) and reloads at the last playing
    // position; a value that is not a number, or no line of the class, is
    // ignored.
    void setNetworkLine(const QJsonValue& line);

    // The session hears the teaching mode and the player's status.
    void setLiveModeBlock(StatusBlock block) { m_liveModeBlock = std::move(block); }
    void setPlayStatusBlock(StatusBlock block) { m_playStatusBlock = std::move(block); }

    QJsonArray videosArray() const { return m_videosArray; }
    QJsonArray camerasArray() const { return m_camerasArray; }
    QString url() const { return m_url; }
    double stDuration() const { return m_stDuration; }
    double etDuration() const { return m_etDuration; }
    double totalTime() const { return m_totalTime; }
    void setTotalTime(double seconds);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds) { m_currentTime = seconds; }
    double exchangeTime() const { return m_exchangeTime; }
    void setLiveMode(int mode);
    int currentVideoSectionNum() const { return m_currentVideoSectionNum; }
    int currentVideoSectionUrlNum() const { return m_currentVideoSectionUrlNum; }
    // A seek settling, or one waiting for the class's length.
    bool hasPendingSeek() const { return m_seekTimer != nullptr || m_seekAwaitingLength.has_value(); }
    double position() const { return m_position; }
    bool hasVideoSection() const { return m_hasVideoSection; }

    // The process-wide speed samples and line-fallback flag (tests).
    static LumbrixSpeedRating::SpeedSamples& speedSamples();
    static bool& lineFallbackFlag();

    // One tick of the clock (the timer's work).
    void tick() override;

private:
    LumbrixVodPlay();

    void playerEvent(LumbrixPlayerReport report, const QJsonValue& value) override;
    void pageEvent(LumbrixDriverCommand command, const QJsonValue& value) override;

    void designWithJson(const QJsonObject& value);
    void saveCameraSectionsWithData(const QJsonArray& sections);
    void initArgs();
    void rateSpeed();
    void recursion();
    void selectUrlWithDuration(double x);
    void controlCameraWithDuration(double x);
    // Shows the desktop share at `address` (telling DesktopStart).
    void liveDesktop(const QString& address);
    // Ends a desktop share there is and shows the camera layout again,
    // telling DesktopStop once more when `tellStop`.
    void desktopStop(bool tellStop);
    void postAddressFailure();
    // Whether the player's own player plays now; reading it makes no player.
    bool moviePlaying() const;

    void createTimerWithDuration(double seconds);
    void realSeek(double seconds);
    void realPlayerSeek(double x);

    QString m_liveid;
    QJsonArray m_videosArray;
    QJsonArray m_camerasArray;
    QString m_url;
    double m_stDuration = 0;
    double m_etDuration = 0;
    double m_totalTime = 0;
    bool m_totalTimeKnown = false;
    double m_currentTime = 0;
    double m_exchangeTime = 0;
    int m_currentVideoSectionNum = 0;
    int m_currentVideoSectionUrlNum = 0;
    double m_position = 0;
    bool m_hasVideoSection = false;
    std::shared_ptr<os::Timer> m_seekTimer;
    // A settled seek that came before "live:info": carried out once the
    // page tells the class's length.
    std::optional<double> m_seekAwaitingLength;
    StatusBlock m_liveModeBlock;
    StatusBlock m_playStatusBlock;
};
