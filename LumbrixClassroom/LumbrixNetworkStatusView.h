#pragma once

#include "os/ui/View.h"

#include <QPointer>

#include <memory>

namespace os {
class Button;
class ImageView;
class Label;
class Timer;
}

// The live class's network badge in the tab bar: a quality icon, folded to
// 30 points; opened to 147 points (to the left) it also shows the quality
// text and the speed the session measured. The screen writes the speed
// into `networkSpeedLabel` and hides the badge while the network is good.
class LumbrixNetworkStatusView : public os::View {
    Q_OBJECT
public:
    static constexpr double kFoldedWidth = 30;
    static constexpr double kOpenWidth = 147;
    static constexpr double kOpenShift = kOpenWidth - kFoldedWidth;
    // Narrower than this the badge shows its icon only.
    static constexpr double kSpeedWidth = 100;
    static constexpr double kOpenSeconds = 2;

    explicit LumbrixNetworkStatusView(const os::Rect& frame = os::Rect(0, 0, kFoldedWidth, 31));
    ~LumbrixNetworkStatusView() override;

    // 0 good, 1 general, 2 poor; the look follows 1 and 2 only.
    void networkStatusChange(int status);
    void networkStatusViewHide(bool hide);
    int networkStatus() const { return m_networkStatus; }

    // A fresh report: a folded badge opens and folds again 2 s later.
    void openForMoment();
    // A tap on the badge: open folds, folded opens (and stays open).
    void toggleOpen();
    bool isOpen() const { return frame().width() > kSpeedWidth; }

    void layoutSubviews() override;

    os::Button* networkStatusButton() const { return m_networkStatusButton; }
    os::Label* networkCharactersLabel() const { return m_networkCharactersLabel; }
    os::Label* networkSpeedLabel() const { return m_networkSpeedLabel; }
    os::ImageView* networkStatusImageView() const { return m_networkStatusImageView; }

private:
    void open();
    void fold();

    int m_networkStatus = 1;
    QPointer<os::Button> m_networkStatusButton;
    QPointer<os::Label> m_networkCharactersLabel;
    QPointer<os::Label> m_networkSpeedLabel;
    QPointer<os::ImageView> m_networkStatusImageView;
    std::shared_ptr<os::Timer> m_foldTimer;
};
