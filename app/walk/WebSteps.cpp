// The demo school's page with the native commands, in a web host pushed on
// the explore tab as the app's screens open school pages.
#include "app/walk/Walk.h"

#include "os/ui/NavigationController.h"

namespace walk {
namespace {

QList<WalkStep> schoolWebPageSteps(Walk& walk) {
    return {{
        .picture = QStringLiteral("web-page"),
        .caption = QStringLiteral("a school web page with the native commands"),
        .action =
            [&walk] {
                walk.pushSchoolWebPage(walk.exploreStack(QStringLiteral("school web page"), true),
                                       QStringLiteral("school web page"));
            },
    }};
}

const bool kSchoolWebPageAdded = addStage(700, QStringLiteral("school web page"), schoolWebPageSteps);

}  // namespace
}  // namespace walk
