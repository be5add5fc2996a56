// The Lumbrix replay: plan 5's ended Lumbrix task opens the recorded-class
// screen on the provider's demo class, which shows its room page and plays
// the recorded media in the camera window.
#include "app/walk/Walk.h"

#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixSDK.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "Lumbrix/LumbrixWebView.h"
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"
#include "os/foundation/Clock.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/NavigationController.h"

#include <QElapsedTimer>

namespace walk {
namespace {

// The camera window holds the player's picture and it has drawn a frame.
bool cameraShowsAFrame(LumbrixPlaybackViewController& screen) {
    LumbrixSDK* session = screen.lumbrixSDK();
    LumbrixVodPlay* driver = session ? session->vodPlay() : nullptr;
    LumbrixPlayer* media = driver ? driver->media() : nullptr;
    os::MediaPlayer* movie = media ? media->existingPlayer() : nullptr;
    os::MediaPlayerView* picture = movie ? movie->view() : nullptr;
    return picture && picture->isDescendantOf(screen.cameraView()) && picture->framesShown() > 0;
}

QList<WalkStep> lumbrixPlaybackSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        QElapsedTimer sinceLastLook;
    };
    auto pages = std::make_shared<Pages>();
    pages->explore = walk.exploreStack(QStringLiteral("the Lumbrix replay"));
    return {
        {
            .picture = QStringLiteral("lumbrix-playback-playing"),
            .caption = QStringLiteral("the Lumbrix recorded class playing, its camera window showing the recording"),
            .action =
                [&walk, pages] {
                    auto* page = new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("10"));
                    pages->explore->pushViewController(page, false);
                    walk.waitFor(QStringLiteral("the Lumbrix replay's lesson page"), [page] { return page->hasLesson(); });
                    page->gotoLiveClassroom();
                },
            .screen = QStringLiteral("the recorded class's room page and a frame of its camera"),
            .reached =
                [pages] {
                    // The walk's clock is its own: it follows the real time
                    // here, so that the driver ticks and the room page's
                    // requests do not time out before their answers come.
                    if (!pages->sinceLastLook.isValid())
                        pages->sinceLastLook.start();
                    os::clock::advance(os::seconds(double(pages->sinceLastLook.restart()) / 1000));
                    for (os::ViewController* page : pages->explore->viewControllers()) {
                        if (auto* screen = qobject_cast<LumbrixPlaybackViewController*>(page))
                            return cameraShowsAFrame(*screen);
                    }
                    return false;
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

const bool kLumbrixPlaybackAdded = addStage(2175, QStringLiteral("Lumbrix replay"), lumbrixPlaybackSteps);

}  // namespace
}  // namespace walk
