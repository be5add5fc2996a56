// The lessons: a demo lesson's first frame in the full-screen player, and
// the lesson directories (a plan's tasks of every kind under the progress
// card, its "more" menu and the plan intro page; a classroom's courses; the
// older generation's lessons with their action popover).
#include "app/walk/Walk.h"

#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Explore/Lesson/TLDirectoryTaskCell.h"
#include "Controllers/Explore/Lesson/TLDirectoryViewController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Controllers/Explore/Lesson/V9TLDirectoryViewController.h"
#include "Controllers/Explore/Lesson/V9TLPopoverActionView.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLPlanIntroViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Models/TLLessonData.h"
#include "os/media/MediaPlayerView.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/TableView.h"

#include <QImage>

namespace walk {
namespace {

// A demo lesson's media playlist (its key in the school's scrambled form).
const QString kLessonPath = QStringLiteral("hls/lesson-1/hd/index.m3u8");

// Pushed on the explore tab as a replay opens; the picture shows its first frame.
QList<WalkStep> lessonSteps(Walk& walk) {
    // The page is built only when the action runs, after this list has been returned, so the
    // lambdas share a heap slot for its pointer. The slot starts as null and `.reached` reads
    // through it unchecked, so the action has to come first.
    auto page = std::make_shared<TLVideoPlayerController*>(nullptr);
    return {{
        .picture = QStringLiteral("lesson"),
        .caption = QStringLiteral("a demo lesson's first frame in the player"),
        .action =
            [&walk, page] {
                *page = new TLVideoPlayerController(walk.school().resolved(QUrl(kLessonPath)).toString());
                walk.exploreStack(QStringLiteral("lesson"), true)->pushViewController(*page, false);
            },
        .screen = QStringLiteral("the lesson's first frame"),
        .reached =
            [page] {
                // An error from the player ends the wait with its text, instead of leaving the
                // step looking for a frame that will not come.
                if (const QString error = (*page)->playerView()->errorText(); !error.isEmpty())
                    fail(QStringLiteral("lesson: the player says \"%1\"").arg(error));
                // libmpv draws black until the first picture is decoded.
                os::MediaPlayer* player = (*page)->playerView()->player();
                // A player that does not exist yet counts as "not reached", just like a blank
                // frame, so the step simply looks again.
                return player && !isBlank(player->view()->frameImage());
            },
        .settles = false,
    }};
}

// The steps lean on one another and cannot be reordered or run alone. The first sets
// `pages->explore` and leaves plan 1 on the stack, the next two work on that same page, and the
// third pops it. The classroom and course steps then each start from the stack's root and return
// to it.
QList<WalkStep> directorySteps(Walk& walk) {
    // These are plain pointers and keep no controller alive. After a pop to the root, the pointers
    // to the popped pages are not to be read again; each step uses only pages that are still on
    // the stack.
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLCourseViewController* plan = nullptr;
        TLCourseViewController* classroom = nullptr;
        V9TLCourseViewController* course = nullptr;
        V9TLDirectoryViewController* lessons = nullptr;
    };
    // The lambdas capture this shared pointer by value, because they run after the function has
    // returned and a reference to a local would dangle.
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("plan-directory"),
            .caption = QStringLiteral("a plan's directory under the progress card"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("lesson directories"));
                    pages->plan = TLCourseViewController::initWithCourseId(QStringLiteral("1"));
                    pages->explore->pushViewController(pages->plan, false);
                    TLCourseViewController* plan = pages->plan;
                    // The tab pager stays null until the page has built it, and the next line uses
                    // it unchecked, so the wait has to come first.
                    walk.waitFor(QStringLiteral("plan 1's page"), [plan] { return plan->tabPager() != nullptr; });
                    plan->tabPager()->selectPage(plan->directoryTabIndex(), false);
                },
            .screen = QStringLiteral("plan 1's directory"),
            .reached =
                [pages] {
                    // Sections alone are not enough: the picture also shows the progress card, so
                    // the learning progress must have arrived too.
                    TLDirectoryViewController* directory = pages->plan->directoryViewController();
                    return directory && !directory->sections().isEmpty() && directory->learnProgress();
                },
        },
        {
            .picture = QStringLiteral("plan-more-menu"),
            .caption = QStringLiteral("the directory's more menu"),
            .action = [pages] { pages->plan->directoryViewController()->moreButtonClick(); },
            .screen = QStringLiteral("the more menu"),
            .reached = [] { return TLModelPresentViewManager::presenter().isPresented(); },
            .then =
                [&walk] {
                    // Only the menu is closed here. The plan page stays on the stack because the
                    // next step selects a row in its directory.
                    TLModelPresentViewManager::presenter().dismiss(false);
                    walk.settle();
                },
        },
        {
            .picture = QStringLiteral("plan-intro"),
            .caption = QStringLiteral("the plan intro page from the progress card"),
            .action =
                [pages] {
                    os::TableView* table = pages->plan->directoryViewController()->tableView();
                    // The row is selected through the delegate and not by a tap, so the cell need
                    // not be on screen. Section 0, row 0 is taken to be the progress card.
                    table->delegate()->didSelectRowAtIndexPath(table, os::IndexPath{0, 0});
                },
            .screen = QStringLiteral("the plan intro page"),
            .reached =
                [pages] {
                    auto* intro = Walk::topOf<TLPlanIntroViewController>(pages->explore);
                    // The intro page can be on top before its data has come, so both are asked
                    // for.
                    return intro && intro->projectData();
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
        {
            .picture = QStringLiteral("classroom-courses"),
            .caption = QStringLiteral("a classroom's courses"),
            .action =
                [&walk, pages] {
                    // Only the identifier is filled in; the courses are waited for below, in the
                    // page's directory.
                    auto record = std::make_shared<TLClassroomData>();
                    record->classroomIdentifier = QStringLiteral("1");
                    pages->classroom = TLCourseViewController::initWithClassroomData(record);
                    pages->explore->pushViewController(pages->classroom, false);
                    TLCourseViewController* classroom = pages->classroom;
                    walk.waitFor(QStringLiteral("the classroom's page"),
                                 [classroom] { return classroom->tabPager() != nullptr; });
                    classroom->tabPager()->selectPage(classroom->directoryTabIndex(), false);
                },
            .screen = QStringLiteral("the classroom's courses"),
            .reached =
                [pages] {
                    TLDirectoryViewController* courses = pages->classroom->directoryViewController();
                    // A classroom's directory is judged by its projects, where the plan's step
                    // above looks at the sections. An empty list means the step goes on waiting.
                    return courses && !courses->classroomProjects().isEmpty();
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
        {
            .picture = QStringLiteral("v9-lesson-popover"),
            .caption = QStringLiteral("older generation: lessons with the action popover"),
            .action =
                [&walk, pages] {
                    auto course = std::make_shared<V9TLCourseData>();
                    course->courseId = QStringLiteral("11");
                    pages->course = new V9TLCourseViewController(course);
                    pages->explore->pushViewController(pages->course, false);
                    V9TLCourseViewController* page = pages->course;
                    // This page needs two waits in order: first the course bundle, after which the
                    // tab pager is used unchecked, then the lessons that fill the selected tab.
                    walk.waitFor(QStringLiteral("course 11's bundle"), [page] { return page->courseAllData() != nullptr; });
                    walk.settle();
                    // The lessons tab is picked by the fixed index 1 here, while the newer pages
                    // are asked for `directoryTabIndex()`; a change in the older page's tab order
                    // has to be followed here.
                    page->tabPager()->selectPage(1, false);
                    // The directory is asked for on every look, since it may still be null when
                    // the tab has just been selected.
                    walk.waitFor(QStringLiteral("course 11's lessons"), [page] {
                        V9TLDirectoryViewController* lessons = page->directoryViewController();
                        return lessons && !lessons->sections().isEmpty();
                    });
                    walk.settle();
                    V9TLDirectoryViewController* lessons = page->directoryViewController();
                    pages->lessons = lessons;
                    // The lesson is found by its id and not by a fixed position, so added rows do
                    // not matter. A result of section 0, row 2, for example, makes the cast below
                    // read `sections()[0].rows[2]`.
                    const std::optional<os::IndexPath> row = lessons->indexPathOfLesson(QStringLiteral("601"));
                    // The lines below dereference `row` unchecked, so they count on `fail` not
                    // returning.
                    if (!row)
                        fail(QStringLiteral("lesson directories: course 11 has no lesson 601"));
                    auto lesson = std::dynamic_pointer_cast<TLLessonData>(lessons->sections()[row->section].rows[row->row]);
                    // The layout is brought up to date before the cell is asked for, so that the
                    // table has had its chance to build it.
                    lessons->tableView()->layoutIfNeeded();
                    auto* cell = dynamic_cast<TLDirectoryTaskCell*>(lessons->tableView()->cellForRowAtIndexPath(*row));
                    // The popover is anchored to the row's action button, or to the whole view
                    // when there is no such cell. The cast gives both branches of the conditional
                    // the same pointer type.
                    lessons->showActions(lesson, cell ? static_cast<os::View*>(cell->actionButton()) : lessons->view());
                },
            .screen = QStringLiteral("the lesson's action popover"),
            .reached = [pages] { return pages->lessons->actionView() && pages->lessons->actionView()->popover(); },
            .then =
                [&walk, pages] {
                    // The popover goes first, while the page that shows it is still on the stack;
                    // it may already be gone, hence the null check.
                    if (TLPopoverView* popover = pages->lessons->actionView()->popover())
                        popover->dismiss(false);
                    pages->explore->popToRootViewControllerAnimated(false);
                    walk.settle();
                },
        },
    };
}

// Initialising this constant is what registers the stage, when the program's static objects are
// set up; no other code has to name the function.
const bool kLessonAdded = addStage(800, QStringLiteral("lesson"), lessonSteps);
const bool kLessonDirectoriesAdded = addStage(1900, QStringLiteral("lesson directories"), directorySteps);

}  // namespace
}  // namespace walk
