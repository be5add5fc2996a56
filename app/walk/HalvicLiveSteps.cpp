// The Halvic live lesson: plan 5's running Halvic task opens the live-class
// screen, which joins the provider's class and shows its first picture over
// the chat tab; a greeting sent through the chat panel shows in the tab.
#include "app/walk/Walk.h"

#include "Controllers/Live/TLHVPLiveController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "os/foundation/Clock.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

QList<WalkStep> halvicLiveSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLHVPLiveController* screen = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    pages->explore = walk.exploreStack(QStringLiteral("the Halvic live lesson"));
    return {
        {
            .picture = QStringLiteral("halvic-live-playing"),
            .caption = QStringLiteral("the Halvic live class playing, its first picture shown"),
            .action =
                [&walk, pages] {
                    auto* page = new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("55"));
                    pages->explore->pushViewController(page, false);
                    walk.waitFor(QStringLiteral("the Halvic lesson's page"), [page] { return page->hasLesson(); });
                    page->gotoLiveClassroom();
                },
            .screen = QStringLiteral("the Halvic class's first picture"),
            .reached =
                [pages] {
                    // The walk's clock is its own: once the core's player runs,
                    // each look moves the class's heartbeat on by one beat (not
                    // before: the pre-flight's time-out runs on it too).
                    if (HVPPlayerManager::sharedManager().rtmpPlayer())
                        os::clock::advance(os::seconds(0.02));
                    pages->screen = Walk::topOf<TLHVPLiveController>(pages->explore);
                    return pages->screen && pages->screen->videoView() &&
                           !pages->screen->videoView()->imageView()->image().isNull();
                },
        },
        {
            .picture = QStringLiteral("halvic-live-chat"),
            .caption = QStringLiteral("the Halvic class's chat tab with the student's greeting"),
            .action = [pages] { pages->screen->chatView()->sendMessage(QStringLiteral("老师好【微笑】")); },
            .screen = QStringLiteral("the greeting in the chat tab"),
            .reached = [pages] { return !pages->screen->chatView()->historyChatInfoArray().isEmpty(); },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

const bool kHalvicLiveAdded = addStage(2160, QStringLiteral("Halvic live lesson"), halvicLiveSteps);

}  // namespace
}  // namespace walk
