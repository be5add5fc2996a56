#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/ViewController.h"

#include <QString>

#include <memory>

class TLDownLessonsData;
class TLVideoPlayerView;

// The full-screen lesson player: a cached lesson from the loopback media
// server, or a plain media address. It labels itself "本地" and hides the
// navigation bar while shown. A video gives the media server up while the
// app is not active and takes it back (and plays on) when it is again; an
// audio lesson keeps playing and takes the media keys instead.
class TLVideoPlayerController : public os::ViewController {
    Q_OBJECT
public:
    // A cached lesson: its folder's "movie.m3u8" through the media server,
    // or, for a file stored "local", the file its record names. The size is
    // kept for the traffic report (the status list passes 0).
    TLVideoPlayerController(std::shared_ptr<TLDownLessonsData> lessonData, os::Size videoSize);
    // A plain media address.
    explicit TLVideoPlayerController(const QString& url);
    ~TLVideoPlayerController() override;

    static inline const QString kPlayerLabel = QStringLiteral("本地");

    // The address a cached lesson plays: "<server>/<user>/<course>/<lesson>/movie.m3u8",
    // or the file `mediaName` of the lesson's folder when `storage` is "local".
    static QString cachedLessonAddress(const QString& lessonId, const QString& courseId, const QString& storage,
                                       const QString& mediaName);

    const std::shared_ptr<TLDownLessonsData>& lessonData() const { return m_lessonData; }
    QString url() const { return m_url; }
    bool isAudio() const { return m_audio; }
    os::Size videoSize() const { return m_videoSize; }
    // Made when the view loads.
    TLVideoPlayerView* playerView() const { return m_playerView; }

    // The app resigns active: pause, then stop the media server.
    void closeServer();
    // The app is active again: start the media server, then play (anew when
    // the server came back on another port).
    void openServer();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void goBack();
    void startObserving();
    void stopObserving();

    std::shared_ptr<TLDownLessonsData> m_lessonData;
    QString m_url;
    bool m_audio = false;
    os::Size m_videoSize;
    TLVideoPlayerView* m_playerView = nullptr;
    // Whether the player view was shut down when the page went away.
    bool m_shutDown = false;
    bool m_navigationBarWasHidden = false;
};
