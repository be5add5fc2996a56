#pragma once

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

#include <QPointer>

#include <memory>

namespace os {
class LayoutConstraint;
}

// An animated launch page: the logo drops in, the ring turns into place
// and the school's name and slogan rise, each a spring animation after
// the other; then it hands the window over to the next screen.
class TLLaunchScreenController : public os::ViewController {
    Q_OBJECT
public:
    // The hand-over waits this long after the animation, then cross-dissolves.
    static constexpr double kHandOverDelay = 1.5;
    static constexpr double kHandOverDuration = 0.2;

    // `showingController` (may be null) is shown once the animation has run;
    // this controller keeps it until then.
    explicit TLLaunchScreenController(os::ViewController* showingController = nullptr);

    // Shows `controller` as the key window's root: at once when the
    // animation has finished, else after it (see setIsAnimationFinished).
    void dismissByShowingController(os::ViewController* controller);
    bool isAnimationFinished() const { return m_isAnimationFinished; }
    // With true and a controller to show: the hand-over follows after
    // kHandOverDelay on the main queue, with a cross-dissolve.
    void setIsAnimationFinished(bool finished);
    os::ViewController* showingController() const { return m_showingController; }

    // The page's outlets.
    os::ImageView* circleImage() const { return m_circleImage; }
    os::ImageView* iconImage() const { return m_iconImage; }
    os::Label* schoolNameLabel() const { return m_schoolNameLabel; }
    os::Label* slogenLabel() const { return m_slogenLabel; }
    const std::shared_ptr<os::LayoutConstraint>& nameConstraint() const { return m_nameConstraint; }
    const std::shared_ptr<os::LayoutConstraint>& slogenConstraint() const { return m_slogenConstraint; }
    const std::shared_ptr<os::LayoutConstraint>& iconCenterConstraint() const { return m_iconCenterConstraint; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    void runAnimations();
    void keepShowingController(os::ViewController* controller);
    // Takes the controller to show out of this one's keeping.
    os::ViewController* takeShowingController();
    void handOver(os::ViewController* controller, bool transition);

    QPointer<os::ImageView> m_circleImage;
    QPointer<os::ImageView> m_iconImage;
    QPointer<os::Label> m_schoolNameLabel;
    QPointer<os::Label> m_slogenLabel;
    std::shared_ptr<os::LayoutConstraint> m_nameConstraint;
    std::shared_ptr<os::LayoutConstraint> m_slogenConstraint;
    std::shared_ptr<os::LayoutConstraint> m_iconCenterConstraint;
    bool m_isAnimationFinished = false;
    bool m_animationStarted = false;
    bool m_handedOver = false;
    QPointer<os::ViewController> m_showingController;
};
