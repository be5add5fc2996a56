// The live lesson pages: plan 5's directory with its live tasks, a lesson
// counting down to its start, the running lesson's own classroom (its steps
// are the classroom's own), an ended lesson's "点击回看" and its replay in
// the player, and the older generation's page of a running lesson.
#include "app/walk/LiveRoomSteps.h"
#include "app/walk/Walk.h"

#include "Controllers/Explore/Lesson/TLDirectoryViewController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Live/TLLiveViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

// The live ticket names the student in the room: the demo student logs in
// (with the form the login page sends these schools) when nobody is logged
// in by now.
void logInTheStudent(Walk& walk) {
    // With a student already logged in there is nothing to do, so the stage can also follow one
    // that has logged in.
    if (!TLTools::shouldLoginFirstByPresentingView(false))
        return;
    // The password passes through `encryptFieldString` before it enters the form, while the user
    // name goes in as it is.
    const QVariantMap form{{QStringLiteral("_username"), QStringLiteral("user3@demo.school")},
                           {QStringLiteral("encrypt_password"), TLTools::encryptFieldString(QStringLiteral("demo1234"))}};
    // The error is not looked at: without a user the callback does nothing, and a failed login
    // shows only in the wait below, whose condition then stays false.
    TLUserData::loginParameters(form, [](std::shared_ptr<TLUserData> user, QString token, std::optional<os::Error>) {
        if (user)
            TLTools::userLoginActionWithUserData(std::move(user), token);
    });
    // This is the opening check turned round, so the wait covers both the server's answer and the
    // login action that follows it.
    walk.waitFor(QStringLiteral("the demo student's login"),
                 [] { return !TLTools::shouldLoginFirstByPresentingView(false); }, true);
    walk.settle();
}

// The list is put together from three parts: the steps up to entering the classroom, the
// classroom's own steps, and the rest. The login happens once, in the first action, and the later
// steps count on it.
QList<WalkStep> livePageSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLCourseViewController* plan = nullptr;
        // Pages of both generations are stored here through their common base type, so the checks
        // read the same for either. Each newly opened page replaces the last, and a step reads
        // only the one opened most recently.
        TLLessonLivePage* page = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    // The stack is fetched while the list is being built, not in the first action, because
    // `liveRoomSteps` below takes the controller itself as an argument.
    pages->explore = walk.exploreStack(QStringLiteral("live lessons"));
    // The live lesson page of a task of plan 5, pushed on the explore stack.
    auto openTask = [pages](const char* taskId) {
        // `fromLatin1` is enough because the task ids are plain digits.
        auto* page = new TLLessonLiveViewController(QStringLiteral("5"), QString::fromLatin1(taskId));
        pages->page = page;
        pages->explore->pushViewController(page, false);
    };
    QList<WalkStep> steps = {
        {
            .picture = QStringLiteral("live-directory"),
            .caption = QStringLiteral("plan 5's directory with its live lessons"),
            .action =
                [&walk, pages] {
                    // The login comes before the page is made, so plan 5 is opened as the student.
                    logInTheStudent(walk);
                    pages->plan = TLCourseViewController::initWithCourseId(QStringLiteral("5"));
                    pages->explore->pushViewController(pages->plan, false);
                    TLCourseViewController* plan = pages->plan;
                    walk.waitFor(QStringLiteral("plan 5's page"), [plan] { return plan->tabPager() != nullptr; });
                    plan->tabPager()->selectPage(plan->directoryTabIndex(), false);
                },
            .screen = QStringLiteral("plan 5's directory"),
            .reached =
                [pages] {
                    TLDirectoryViewController* directory = pages->plan->directoryViewController();
                    // Exactly one section with at least six rows is required: five rows, or a
                    // second section, would leave the step waiting.
                    return directory && directory->sections().size() == 1 &&
                           directory->sections()[0].rows.size() > 5;
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
        {
            .picture = QStringLiteral("live-countdown"),
            .caption = QStringLiteral("a live lesson counting down to its start"),
            .action = [openTask] { openTask("53"); },
            .screen = QStringLiteral("the countdown"),
            .reached =
                [pages] {
                    // The checks run from left to right, so the label is read only once it exists.
                    // Only the start of its text is compared, because the remaining time after it
                    // keeps changing.
                    return pages->page->hasLesson() && pages->page->liveCountdownLabel() &&
                           pages->page->liveCountdownLabel()->text().startsWith(QStringLiteral("距离直播还有"));
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
            .messageFails = true,
        },
        {
            .caption = QStringLiteral("the running lesson's own classroom"),
            .action =
                [&walk, openTask, pages] {
                    openTask("52");
                    TLLessonLivePage* page = pages->page;
                    // The classroom is entered only after the lesson has loaded, since the page
                    // has nothing to enter before that.
                    walk.waitFor(QStringLiteral("the running lesson's page"), [page] { return page->hasLesson(); });
                    // This step has no `.then`: the classroom must stay on top, where the steps
                    // appended next look for it.
                    page->gotoLiveClassroom();
                },
            .screen = QStringLiteral("the classroom of the running lesson"),
            .reached = [pages] { return Walk::topOf<TLLiveViewController>(pages->explore) != nullptr; },
            .messageFails = true,
            .settles = false,
        },
    };
    // The position matters: the step before has opened the classroom, and these steps look for it
    // on top of this same stack.
    steps.append(liveRoomSteps(walk, pages->explore));
    // The classroom's steps end with the classroom still open, so this part begins with a step
    // that takes no picture and only returns to the root.
    steps.append({
        {
            .action = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
        {
            .picture = QStringLiteral("live-ended"),
            .caption = QStringLiteral("an ended live lesson offering its replay"),
            .action = [openTask] { openTask("51"); },
            .screen = QStringLiteral("the \"点击回看\" button"),
            .reached =
                [pages] {
                    // The title alone would not prove that the lesson is over, so both are
                    // checked. The page is left open because the replay step calls
                    // `gotoLiveClassroom()` on it; for this ended lesson that leads to the video
                    // player, where for task 52 it led to the classroom.
                    return pages->page->hasLesson() && !pages->page->isLiveCourseGoing() &&
                           pages->page->liveButton()->currentTitle() == QStringLiteral("点击回看");
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("live-replay"),
            .caption = QStringLiteral("the ended lesson's replay in the player"),
            .action = [pages] { pages->page->gotoLiveClassroom(); },

            .screen = QStringLiteral("the replay's player"),
            .reached = [pages] { return Walk::topOf<TLVideoPlayerController>(pages->explore) != nullptr; },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
            .messageFails = true,
            .settles = false,
        },
        {
            .picture = QStringLiteral("v9-live-page"),
            .caption = QStringLiteral("older generation: a running lesson's live page"),
            .action =
                [pages] {
                    // This is the running task 52 again, in the older page. The step stops at "can
                    // enter" and does not open the classroom a second time.
                    auto* page = new V9TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("52"));
                    pages->page = page;
                    pages->explore->pushViewController(page, false);
                },
            .screen = QStringLiteral("the running lesson's page"),
            .reached = [pages] { return pages->page->hasLesson() && pages->page->canEnterLive(); },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
            .messageFails = true,
        },
    });
    return steps;
}

const bool kLivePagesAdded = addStage(2150, QStringLiteral("live lesson pages"), livePageSteps);

}  // namespace
}  // namespace walk
