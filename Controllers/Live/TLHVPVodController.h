#pragma once

#include "halvic/sdk/vod/VodDownLoader.h"
#include "halvic/sdk/vod/VodPlayDelegate.h"
#include "halvic/sdk/vod/VodPlayer.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"
#include "halvic/sdk/vod/downItem.h"

#include "os/ui/Button.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Label.h"
#include "os/ui/Slider.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

// The Halvic recorded-class screen, opened with the replay's whole "extra".
// It logs in to the lecture through a download manager when its view loads,
// plays it online in a 4:3 video at the top with a toolbar over the video's
// foot (play/pause, a seek slider in milliseconds, the time), the pages
// below, and a simulated landscape on a double tap. Leaving the screen stops
// playback at once. Main thread.
class TLHVPVodController : public os::ViewController, public VodPlayDelegate {
    Q_OBJECT
    // What the screen shows, read by name where the class is not linked in
    // (the app's demo walk: the screen comes from the Halvic module).
    Q_PROPERTY(bool lecturePlaying READ lecturePlaying)
    Q_PROPERTY(bool pictureShown READ pictureShown)
    Q_PROPERTY(bool pageShown READ pageShown)
public:
    explicit TLHVPVodController(const QVariantMap& vodParams);
    ~TLHVPVodController() override;

    const QVariantMap& vodParams() const { return m_vodParams; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

    void joinVod();
    // The login's result: 1 plays the stored lecture; any other code says
    // "点播失败" and leaves the screen.
    void onAddItemResult(int code, const std::optional<downItem>& voditem);

    // Controls.
    void pauseButtonClick(os::Button& button);
    void doPlay();
    void doPause();
    void doHold(os::Slider& slider);
    void doSeek(os::Slider& slider);
    void showVideoToolbar();
    void totationVideoView();

    // VodPlayDelegate
    bool respondsTo(Method method) const override;
    void onInit(int32_t result, bool haveVideo, int32_t durationMs, const QVariantList& docInfos) override;
    void onVideoStart() override;
    void onPosition(int32_t ms) override;
    void onSeek(int32_t ms) override;
    void onStop() override;

    // A player plays the lecture.
    bool lecturePlaying() const { return m_vodPlayer != nullptr; }
    // The video shows a picture of the lecture.
    bool pictureShown() const;
    // The page shows: the page view drew it, or the picture page holds it.
    bool pageShown() const;

    // Outlets and state.
    VodGLView* videoView() const { return m_videoView; }
    os::View* toolbar() const { return m_toolbar; }
    os::Slider* playerProgress() const { return m_playerProgress; }
    os::Button* pauseButton() const { return m_pauseButton; }
    os::Label* progressTimeLabel() const { return m_progressTimeLabel; }
    HVVodDocView* docView() const { return m_docView; }
    VodPlayer* vodPlayer() const { return m_vodPlayer.get(); }
    VodDownLoader* vodDownloader() const { return m_vodDownloader.get(); }
    os::GestureRecognizer* singleTap() const { return m_singleTap; }
    os::GestureRecognizer* doubleTap() const { return m_doubleTap; }
    bool isDragging() const { return m_isDragging; }
    // The lecture played to its end (and was not started again).
    bool ended() const { return m_ended; }
    bool hasOrientation() const { return m_hasOrientation; }

private:
    class DownloadEvents;
    // The interface file's layout, built in code.
    void buildInterface();
    void showTime(int32_t positionMs);
    // A new player on the lecture, played from its beginning.
    void startPlaying();
    void setLocalizedTitle(const char* title);

    bool m_isDragging = false;
    bool m_hasOrientation = false;
    bool m_ended = false;
    std::optional<downItem> m_playItem;
    QVariantMap m_vodParams;
    std::unique_ptr<DownloadEvents> m_downloadEvents;
    std::unique_ptr<VodDownLoader> m_vodDownloader;
    std::unique_ptr<VodPlayer> m_vodPlayer;
    QPointer<VodGLView> m_videoView;
    QPointer<os::View> m_toolbar;
    QPointer<os::Slider> m_playerProgress;
    QPointer<os::Button> m_pauseButton;
    QPointer<os::Label> m_progressTimeLabel;
    QPointer<HVVodDocView> m_docView;
    QPointer<os::GestureRecognizer> m_singleTap;
    QPointer<os::GestureRecognizer> m_doubleTap;
};
