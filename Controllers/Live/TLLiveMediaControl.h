#pragma once

#include "os/foundation/Timer.h"
#include "os/ui/View.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace os {
class Button;
class GradientLayer;
class Label;
class MediaPlayer;
}  // namespace os

// The controls over the class video: a top bar with the back button, the
// room title and the announcement button, a bottom bar with the full-screen
// button, both shaded. Shown with fade, they hide five seconds later (one
// pending hide at most) and take the status bar with them. They resize
// between the 16:9 area of the portrait layout and the whole screen.
class TLLiveMediaControl : public os::View {
    Q_OBJECT
public:
    static constexpr double kFadeSeconds = 5.0;

    // What the controls' taps ask of the classroom.
    struct Actions {
        std::function<void()> mediaControl;  // a tap on the video area
        std::function<void()> overlay;       // a tap on the shown panel
        std::function<void()> back;
        std::function<void()> fullScreen;
        std::function<void()> notice;
    };

    explicit TLLiveMediaControl(const os::Rect& frame = {});
    ~TLLiveMediaControl() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }

    void showNoFade();
    void showAndFade();
    void hide();
    void cancelDelayedHide();
    bool isHidePending() const { return m_hideTimer != nullptr; }

    // Resizes for full screen or the portrait area; from a tap it also
    // turns the device (3 for full screen, 1 otherwise).
    void fullscreen(bool fullscreen, bool byTap);
    void setTitle(const QString& title);

    os::MediaPlayer* delegatePlayer() const;
    void setDelegatePlayer(os::MediaPlayer* player);

    os::View* overlayPanel() const { return m_overlayPanel; }
    os::View* topPanel() const { return m_topPanel; }
    os::View* bottomView() const { return m_bottomView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Button* backButton() const { return m_backButton; }
    os::Button* noticeButton() const { return m_noticeButton; }
    os::Button* fullscreenButton() const { return m_fullscreenButton; }
    os::GradientLayer* topLayer() const { return m_topLayer; }
    os::GradientLayer* bottomLayer() const { return m_bottomLayer; }

protected:
    void layoutSubviews() override;

private:
    void fitShades();

    Actions m_actions;
    QPointer<os::MediaPlayer> m_delegatePlayer;
    os::View* m_overlayPanel = nullptr;
    os::View* m_topPanel = nullptr;
    os::View* m_bottomView = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Button* m_backButton = nullptr;
    os::Button* m_noticeButton = nullptr;
    os::Button* m_fullscreenButton = nullptr;
    os::GradientLayer* m_topLayer = nullptr;
    os::GradientLayer* m_bottomLayer = nullptr;
    std::shared_ptr<os::Timer> m_hideTimer;
};
