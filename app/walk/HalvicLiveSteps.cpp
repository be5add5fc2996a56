// The Halvic live lesson: plan 5's running Halvic task opens the live-class
// screen, which joins the provider's class and shows its first picture over
// the chat tab; a greeting sent through the chat panel shows in the tab.
// The screen comes from the Halvic module: the walk reads it by name.
#include "app/walk/Walk.h"

#include "Controllers/Live/TLLessonLiveViewController.h"
#include "os/foundation/Clock.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

QList<WalkStep> halvicLiveSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        os::ViewController* screen = nullptr;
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
                    os::ViewController* top = Walk::topOf<os::ViewController>(pages->explore);
                    pages->screen = top && top->inherits("TLHVPLiveController") ? top : nullptr;
                    if (!pages->screen)
                        return false;
                    if (pages->screen->property("classPlaying").toBool())
                        os::clock::advance(os::seconds(0.02));
                    return pages->screen->property("pictureShown").toBool();
                },
        },
        {
            .picture = QStringLiteral("halvic-live-chat"),
            .caption = QStringLiteral("the Halvic class's chat tab with the student's greeting"),
            .action =
                [pages] {
                    QMetaObject::invokeMethod(pages->screen, "sendChatMessage",
                                              Q_ARG(QString, QStringLiteral("老师好【微笑】")));
                },
            .screen = QStringLiteral("the greeting in the chat tab"),
            .reached = [pages] { return pages->screen->property("chatMessageCount").toInt() > 0; },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

const bool kHalvicLiveAdded = addStage(2160, QStringLiteral("Halvic live lesson"), halvicLiveSteps);

}  // namespace
}  // namespace walk
