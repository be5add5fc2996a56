// The Halvic replay: plan 5's ended Halvic task opens the recorded-class
// screen, which logs in to the provider's lecture and plays it, a picture in
// the video and a page below.
#include "app/walk/Walk.h"

#include "Controllers/Live/TLHVPVodController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "halvic/sdk/vod/VodPlayer.h"
#include "os/foundation/Clock.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

// The page shows once the page view drew it or the picture page holds it.
bool halvicVodPageShown(TLHVPVodController& screen)
{
    VodPlayer* player = screen.vodPlayer();
    if (!player || player->docType() == 0)
        return false;
    if (player->docType() == 2)
        return true;
    return player->msDocView() && !player->msDocView()->image().isNull();
}

QList<WalkStep> halvicVodSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLHVPVodController* screen = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    pages->explore = walk.exploreStack(QStringLiteral("the Halvic replay"));
    return {
        {
            .picture = QStringLiteral("halvic-vod-playing"),
            .caption = QStringLiteral("the Halvic replay playing, a picture and a page shown"),
            .action =
                [&walk, pages] {
                    auto* page = new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("59"));
                    pages->explore->pushViewController(page, false);
                    walk.waitFor(QStringLiteral("the Halvic replay's lesson page"), [page] { return page->hasLesson(); });
                    page->gotoLiveClassroom();
                },
            .screen = QStringLiteral("the Halvic lecture's picture and page"),
            .reached =
                [pages] {
                    // The walk's clock is its own: once the lecture plays, each
                    // look moves the core's heartbeat on by one beat.
                    pages->screen = Walk::topOf<TLHVPVodController>(pages->explore);
                    if (!pages->screen || !pages->screen->vodPlayer())
                        return false;
                    os::clock::advance(os::seconds(0.01));
                    return !pages->screen->videoView()->movieASImageView()->image().isNull() &&
                           halvicVodPageShown(*pages->screen);
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

const bool kHalvicVodAdded = addStage(2170, QStringLiteral("Halvic replay"), halvicVodSteps);

}  // namespace
}  // namespace walk
