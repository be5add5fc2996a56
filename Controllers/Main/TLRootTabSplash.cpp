// The school's splash pages, which the second generation shows once when
// it first comes on screen.
#include "Controllers/Main/TLRootTabViewController.h"

#include "Controllers/Intro/TLIntroImgViewController.h"

#include <QPointer>

void TLRootTabViewController::presentSplashPages() {
    if (!m_splashUrls || m_splashUrls->isEmpty() || presentedViewController())
        return;
    QStringList urls;
    for (const QJsonValue& url : *m_splashUrls)
        urls.append(url.toString());
    QPointer<TLRootTabViewController> self(this);
    auto* intro = new TLIntroImgViewController(
        urls, [self](TLIntroImgViewController* introController, os::IntroductionView*, os::IntroductionFinishType) {
            // Cleared first: the tabs appear again as the pages go.
            if (self)
                self->m_splashUrls.reset();
            if (introController)
                introController->dismissViewControllerAnimated(true);
        });
    presentViewController(intro, true);
}
