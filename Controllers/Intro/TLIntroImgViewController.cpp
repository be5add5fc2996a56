/*
 * Builds the intro screen during construction, in one of two modes chosen by whether there are
 * image addresses. With addresses it makes a page for each and lays the intro over the launch
 * view; without them it starts entering the school straight away, under the launch view. The
 * finish callback waits in a member until the introduction reports its end.
 */
#include "Controllers/Intro/TLIntroImgViewController.h"

#include "Controllers/Intro/TLIntroView.h"
#include "Controllers/Intro/TLLaunchScreen.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"
#include "os/ui/PageControl.h"
#include "os/ui/StatusBar.h"

#include <QUrl>

TLIntroImgViewController::TLIntroImgViewController(const QStringList& imageUrls, FinishCallback completionHandler)
    : m_imageURLs(imageUrls) {
    configIntroImgViewWithcompletionHandler(std::move(completionHandler));
}

TLIntroImgViewController::TLIntroImgViewController(FinishCallback completionHandler) {
    configIntroImgViewWithcompletionHandler(std::move(completionHandler));
}

// Null once the school has been entered, because the callback in TLEnterBuiltinSchool deletes the
// intro.
os::IntroductionView* TLIntroImgViewController::introView() const { return m_introView.data(); }

void TLIntroImgViewController::viewDidLoad() {
    view()->setBackgroundColor(os::white());
    os::StatusBar::shared().setHidden(true, true);
}

void TLIntroImgViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    os::StatusBar::shared().setHidden(false, true);
}

void TLIntroImgViewController::configIntroImgViewWithcompletionHandler(FinishCallback completionHandler) {
    m_finishCallback = std::move(completionHandler);
    const os::Rect bounds = view()->bounds();
    auto* intro = new TLIntroView(bounds);
    m_introView = intro;
    intro->setDelegate(this);
    intro->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);

    QList<os::IntroductionPage*> pages;
    // An empty list is treated like no list: both take the first-launch branch.
    if (m_imageURLs && !m_imageURLs->isEmpty()) {
        // The skip button shows once a page has something to show.
        intro->rightSkipButton()->setAlpha(0);
        QPointer<TLIntroView> weakIntro(intro);
        for (const QString& address : *m_imageURLs) {
            auto* imageView = new os::ImageView(bounds);
            imageView->setClipsToBounds(true);
            // The load may end after the intro is deleted, hence the weak pointer. The callback
            // looks at neither image nor error, so the first one to arrive shows the button, even
            // if it reports an error.
            imageView->setImageWithURL(QUrl(address), {}, [weakIntro](const os::Image&, std::optional<os::Error>,
                                                                      const QUrl&) {
                if (weakIntro)
                    weakIntro->rightSkipButton()->setAlpha(1);
            });
            pages.append(new os::IntroductionPage(bounds, imageView));
        }
        intro->rightSkipButton()->setTitleColor(os::white());
    } else {
        // Nobody has pressed anything: this call starts the school entry. No pages have been
        // handed to the intro yet, so it asks for the school's splash pages to be shown
        // afterwards.
        intro->didPressSkipButton();
        intro->rightSkipButton()->setHidden(true);
        intro->pageControl()->setHidden(false);
    }
    intro->buildIntroductionWithPages(pages);
    view()->addSubview(intro);

    // On the first launch the launch view covers the (empty) intro while
    // the school is entered; a school's splash pages show above it, where
    // a person can turn and skip them.
    os::View* launch = TLLoadLaunchScreenView();
    launch->setFrame(bounds);
    if (pages.isEmpty())
        view()->insertSubviewAbove(launch, intro);
    else
        view()->insertSubviewBelow(launch, intro);
    m_launchView = launch;
}

void TLIntroImgViewController::skip() { dismissViewControllerAnimated(true); }

void TLIntroImgViewController::introductionDidFinish(os::IntroductionView& introduction,
                                                     os::IntroductionFinishType type) {
    // The callback leaves the member before it runs, so a second finish report does nothing. A
    // moved-from std::function has an unspecified state, hence the explicit null.
    FinishCallback callback = std::move(m_finishCallback);
    m_finishCallback = nullptr;
    if (callback)
        callback(this, &introduction, type);
}
