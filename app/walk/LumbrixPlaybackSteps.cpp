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
    return picture && !screen.cameraView()->hidden() && picture->isDescendantOf(screen.cameraView()) &&
           picture->framesShown() > 0;
}

QList<WalkStep> lumbrixPlaybackSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        QElapsedTimer sinceFirstLook;
        os::Duration followed{};
    };
    auto pages = std::make_shared<Pages>();
    pages->explore = walk.exploreStack(QStringLiteral("the Lumbrix replay"));
    auto screen = [pages] { return Walk::topOf<LumbrixPlaybackViewController>(pages->explore); };
    return {
        {
            .picture = QStringLiteral("lumbrix-playback-playing"),
            .caption = QStringLiteral("the Lumbrix recorded class playing, its camera window showing the recording"),
            .action =
                [&walk, pages] {
                    auto* lesson = new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("60"));
                    pages->explore->pushViewController(lesson, false);
                    walk.waitFor(QStringLiteral("the Lumbrix replay's lesson page"), [lesson] { return lesson->hasLesson(); });
                    lesson->gotoLiveClassroom();
                },
            .screen = QStringLiteral("the recorded class's camera window showing a frame"),
            .reached =
                [pages, screen] {
                    // The walk's clock is its own; here it follows the real
                    // one, to the nanosecond, however often it looks. Ahead
                    // of it, the room page's script times out on it before
                    // the provider answers (and the driver, counting the
                    // class's time by its ticks until the player plays,
                    // runs on past the class's end); behind it, the driver
                    // never ticks the player into its first section.
                    if (!pages->sinceFirstLook.isValid())
                        pages->sinceFirstLook.start();
                    const os::Duration real(pages->sinceFirstLook.nsecsElapsed());
                    os::clock::advance(real - pages->followed);
                    pages->followed = real;
                    LumbrixPlaybackViewController* replay = screen();
                    return replay && cameraShowsAFrame(*replay);
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
            .messageFails = true,
            .settles = false,
        },
    };
}

const bool kLumbrixPlaybackAdded = addStage(2168, QStringLiteral("the Lumbrix replay"), lumbrixPlaybackSteps);

}  // namespace
}  // namespace walk
