/*
 * Registers one screen, a chat message opened as full-screen text inside a navigation controller.
 */
#include "tools/gallery/Gallery.h"

#include "ChatKit/QVDisplayTextViewController.h"
#include "ChatKit/QVMessage.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"

namespace {

// A message's text full screen, its link, number and date marked.
gallery::Built textDetail() {
    auto* detail = new QVDisplayTextViewController;
    // Set before ofController() asks for the view and lays it out, so the text is there from the
    // start.
    detail->setMessage(QVMessage::initWithText(
        QStringLiteral("周五的直播课资料已经上传，请在上课前看一下：https://school.example.com/courses/42/notes\n"
                       "有问题可以打 13800138000 找助教。\n下次课是 2026-12-25 19:30，不见不散！"),
        QStringLiteral("助教"), QDateTime::fromSecsSinceEpoch(1766102400)));
    // Becomes the owner in Built, and its view is the one rendered, navigation bar included.
    auto* navigation = new os::NavigationController(detail);
    navigation->navigationBar()->setTranslucent(false);
    return gallery::ofController(navigation);
}

const bool registeredTextDetail = gallery::add("chatkit/text-detail", textDetail);

}  // namespace
