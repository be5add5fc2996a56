#pragma once

#include "Controllers/Intro/TLIntroView.h"
#include "os/ui/IntroductionView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

// Hosts the intro pages: on the first launch (no pages; it enters the
// school the build carries at once) and for a school's splash pages
// (pages loaded from image addresses). On the first launch the launch view
// lies over the intro while the school is entered; splash pages lie over
// the launch view. Status bar hidden while shown; portrait only.
class TLIntroImgViewController : public os::ViewController, public os::IntroductionDelegate {
    Q_OBJECT
public:
    using FinishCallback =
        std::function<void(TLIntroImgViewController*, os::IntroductionView*, os::IntroductionFinishType)>;

    // Pages from image addresses (in order).
    TLIntroImgViewController(const QStringList& imageUrls, FinishCallback completionHandler);
    // The app's own intro, without image addresses.
    explicit TLIntroImgViewController(FinishCallback completionHandler);

    // The image addresses; none for the app's own intro.
    const std::optional<QStringList>& imageURLs() const { return m_imageURLs; }
    bool hasFinishCallback() const { return static_cast<bool>(m_finishCallback); }
    os::IntroductionView* introView() const;
    // The launch view (null once it is gone).
    os::View* launchView() const { return m_launchView; }

    // Dismisses this controller, animated.
    void skip();

    void introductionDidFinish(os::IntroductionView& introduction, os::IntroductionFinishType type) override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    void configIntroImgViewWithcompletionHandler(FinishCallback completionHandler);

    std::optional<QStringList> m_imageURLs;
    FinishCallback m_finishCallback;
    QPointer<TLIntroView> m_introView;
    QPointer<os::View> m_launchView;
};
