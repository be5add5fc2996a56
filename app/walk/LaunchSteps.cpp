// The first launch: on a fresh data root the start-up has made the intro
// host the root, with the launch view over it, while the built-in school is
// checked.
#include "app/walk/Walk.h"

#include "os/ui/ViewController.h"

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

const bool kFirstLaunchAdded = addStage(100, QStringLiteral("first launch"), firstLaunchSteps);

}  // namespace
}  // namespace walk
