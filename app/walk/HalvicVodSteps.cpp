// The Halvic replay: plan 5's ended Halvic task opens the recorded-class
// screen, which logs in to the provider's lecture and plays it, a picture in
// the video and a page below. The screen comes from the Halvic module: the
// walk reads it by name.
#include "app/walk/Walk.h"

#include "Controllers/Live/TLLessonLiveViewController.h"
#include "os/foundation/Clock.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

QList<WalkStep> halvicVodSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        os::ViewController* screen = nullptr;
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
                    os::ViewController* top = Walk::topOf<os::ViewController>(pages->explore);
                    pages->screen = top && top->inherits("TLHVPVodController") ? top : nullptr;
                    if (!pages->screen || !pages->screen->property("lecturePlaying").toBool())
                        return false;
                    os::clock::advance(os::seconds(0.01));
                    return pages->screen->property("pictureShown").toBool() &&
                           pages->screen->property("pageShown").toBool();
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

const bool kHalvicVodAdded = addStage(2170, QStringLiteral("Halvic replay"), halvicVodSteps);

}  // namespace
}  // namespace walk
