// The first launch: on a fresh data root the start-up has made the intro
// host the root, with the launch view over it, while the built-in school is
// checked. At the end, the older generation's splash pages over its tabs.
#include "app/walk/Walk.h"

#include "Controllers/Intro/TLIntroImgViewController.h"
#include "Controllers/Main/V9TLTabViewController.h"
#include "app/AppDelegate.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/IntroductionView.h"
#include "os/ui/TabBarController.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include <QJsonArray>
#include <QUrl>

namespace walk {
namespace {

QList<WalkStep> firstLaunchSteps(Walk& walk) {
    return {{
        .picture = QStringLiteral("first-launch"),
        .caption = QStringLiteral("first launch: the intro host under the launch view"),
        .action =
            [&walk] {
                os::ViewController* intro = walk.root();
                if (!intro || !intro->inherits("TLIntroImgViewController"))
                    fail(QStringLiteral("first launch: the root is %1, not the intro host").arg(className(intro)));
            },
        .settles = false,
    }};
}

TLIntroImgViewController* splashHost(const Walk& walk) {
    os::ViewController* front = walk.frontmost();
    return front && front != walk.root() ? dynamic_cast<TLIntroImgViewController*>(front) : nullptr;
}

// The older generation's tabs show the school's splash pages when they first
// come on screen; skipping them enters the built-in school, whose tabs do
// not show them again.
QList<WalkStep> olderSplashSteps(Walk& walk) {
    return {
        {
            .picture = QStringLiteral("v9-splash"),
            .caption = QStringLiteral("older generation: the school's splash pages over its tabs"),
            .action =
                [&walk] {
                    const QJsonArray splashs{walk.school().resolved(QUrl(QStringLiteral("files/system/splash_1.png"))).toString(),
                                             walk.school().resolved(QUrl(QStringLiteral("files/system/splash_2.png"))).toString()};
                    AppDelegate::current()->window()->setRootViewController(new V9TLTabViewController(splashs));
                },
            .screen = QStringLiteral("the splash pages with their pictures and skip button"),
            .reached =
                [&walk] {
                    TLIntroImgViewController* host = splashHost(walk);
                    return host && host->isAppeared() && host->introView()->rightSkipButton()->alpha() == 1;
                },
        },
        {
            .picture = QStringLiteral("v9-splash-skipped"),
            .caption = QStringLiteral("older generation: 跳过 enters the built-in school's tabs"),
            .action =
                [&walk] {
                    if (!os::synth::tap(splashHost(walk)->introView()->rightSkipButton()))
                        fail(QStringLiteral("splash pages: the skip button cannot be tapped"));
                },
            .screen = QStringLiteral("the built-in school's tabs without the splash pages"),
            .reached =
                [&walk] {
                    auto* tabs = dynamic_cast<os::TabBarController*>(walk.root());
                    return tabs && tabs->isAppeared() && !tabs->presentedViewController();
                },
        },
    };
}

const bool kFirstLaunchAdded = addStage(100, QStringLiteral("first launch"), firstLaunchSteps);
// Last: it puts a new root in place.
const bool kOlderSplashAdded = addStage(2000, QStringLiteral("older splash pages"), olderSplashSteps);

}  // namespace
}  // namespace walk
