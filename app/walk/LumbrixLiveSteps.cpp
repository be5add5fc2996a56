// The Lumbrix live class as a student enters it: plan 5's running Lumbrix
// lesson, its enter button, and the live-class screen with the teacher's
// camera playing the provider's live stream, in portrait and then in
// landscape.
#include "app/walk/Walk.h"

#include "Controllers/Live/TLLessonLiveViewController.h"
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "os/foundation/Clock.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

// A picture of the stream drawn somewhere inside `view`.
bool showsAFrame(os::View* view) {
    if (!view || view->hidden())
        return false;
    if (auto* picture = qobject_cast<os::MediaPlayerView*>(view); picture && picture->framesShown() > 0)
        return true;
    for (os::View* child : view->subviews())
        if (showsAFrame(child))
            return true;
    return false;
}

QList<WalkStep> lumbrixLiveSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLLessonLiveViewController* lesson = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    pages->explore = walk.exploreStack(QStringLiteral("the Lumbrix live lesson"));
    auto screen = [pages] { return Walk::topOf<LumbrixViewController>(pages->explore); };
    return {
        {
            .picture = QStringLiteral("lumbrix-live-class"),
            .caption = QStringLiteral("the Lumbrix live class with the teacher's camera playing"),
            .action =
                [&walk, pages] {
                    // The walk's calendar has run ahead with its clock; the
                    // school times its lessons by the real one.
                    os::clock::setWallTime(std::chrono::system_clock::now());
                    pages->lesson = new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("56"));
                    pages->explore->pushViewController(pages->lesson, false);
                    TLLessonLiveViewController* lesson = pages->lesson;
                    walk.waitFor(QStringLiteral("the running Lumbrix lesson's page"),
                                 [lesson] { return lesson->hasLesson() && lesson->canEnterLive(); });
                    lesson->gotoLiveClassroom();
                },
            .screen = QStringLiteral("the live-class screen, its camera window showing a frame"),
            .reached =
                [screen] {
                    LumbrixViewController* live = screen();
                    if (!live)
                        return false;
                    // The walk's clock is its own: once the class runs, each
                    // look moves the live driver's half-second tick on a little
                    // (not before: the page's requests time out on it too).
                    if (live->unStart())
                        return false;
                    os::clock::advance(os::seconds(0.05));
                    return showsAFrame(live->cameraView());
                },
            .messageFails = true,
            .settles = false,
        },
        {
            .picture = QStringLiteral("lumbrix-live-landscape"),
            .caption = QStringLiteral("the Lumbrix live class in landscape"),
            .action =
                [screen] {
                    if (LumbrixViewController* live = screen())
                        live->pptsButtonClicked(*live->functionView()->fullScreenButton());
                },
            .screen = QStringLiteral("the landscape layout"),
            .reached = [screen] { return screen() && screen()->isOrientationLandscape(); },
            .then =
                [&walk, pages, screen] {
                    if (LumbrixViewController* live = screen())
                        live->orientationPortrait();
                    walk.popToRoot(pages->explore);
                },
            .settles = false,
        },
    };
}

const bool kLumbrixLiveAdded = addStage(2165, QStringLiteral("the Lumbrix live class"), lumbrixLiveSteps);

}  // namespace
}  // namespace walk
