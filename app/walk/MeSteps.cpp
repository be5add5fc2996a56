// The Me tab's lists: the older generation's study list on "最近" and
// "班级", the first generation's classrooms with the share panel of a
// classroom, and its favourites.
#include "app/walk/Walk.h"

#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Me/TLMyClassroomViewController.h"
#include "Controllers/Me/TLMyCollectionsViewController.h"
#include "Controllers/Me/V9TLMyCoursesViewController.h"
#include "Controllers/Me/V9TLMyStudyCell.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TableView.h"
#include "os/ui/Window.h"

namespace walk {
namespace {

// Five steps that run as one chain. The first three work on one pushed courses page and pop it at
// the end of the third; the fourth pushes the classrooms page, and the fifth opens the share panel
// from it and pops it. The steps can't be reordered or run singly, because each uses the page an
// earlier one left open.
QList<WalkStep> studyListSteps(Walk& walk) {
    struct Pages {
        // Filled in while the steps run and null until then. The pointers don't own their pages,
        // so none may be used after its page is popped: no step reads `courses` once the
        // classrooms filter step has cleaned up.
        os::NavigationController* explore = nullptr;
        V9TLMyCoursesViewController* courses = nullptr;
        TLMyClassroomViewController* classrooms = nullptr;
    };
    // Held by shared pointer because the step list outlives this call. The lambdas copy the
    // pointer and so see each other's changes; capturing a local record by reference would leave
    // them dangling.
    auto pages = std::make_shared<Pages>();
    return {
        {
            .action =
                [&walk, pages] {
                    // Fetched when the step runs, not while the list is built, so building the
                    // list touches no screen.
                    pages->explore = walk.exploreStack(QStringLiteral("study lists"));
                    pages->courses = new V9TLMyCoursesViewController;
                    pages->courses->setTitle(QStringLiteral("学习"));
                    pages->courses->setHidesBottomBarWhenPushed(true);
                    pages->explore->pushViewController(pages->courses, false);
                },
            .screen = QStringLiteral("the recent learning"),
            .reached =
                [pages] {
                    V9TLMyCoursesViewController* courses = pages->courses;
                    // The two results are tested differently. An empty course list keeps the step
                    // waiting, while the progress only has to have a value, so an empty progress
                    // answer is enough.
                    return courses->isAppeared() && !courses->dataArray().isEmpty() &&
                           courses->progressArray().has_value();
                },
            .messageFails = true,
        },
        // The live course's row asks whether its live lesson runs now once it shows.
        {
            .picture = QStringLiteral("v9-my-courses-recent"),
            .caption = QStringLiteral("older generation: my courses, recent learning"),
            .action = [pages] { pages->courses->tableView()->layoutIfNeeded(); },
            .screen = QStringLiteral("the live course's tag"),
            .reached =
                [pages] {
                    // Only rows on screen count, which is why the action lays the table out first.
                    // A live course scrolled out of view would not satisfy the step. Cells of
                    // another class give null from the cast and are passed over.
                    for (os::TableViewCell* cell : pages->courses->tableView()->visibleCells()) {
                        auto* row = dynamic_cast<V9TLMyStudyCell*>(cell);
                        if (row && row->tagLabel()->text() == QStringLiteral("直播中"))
                            return true;
                    }
                    return false;
                },
        },
        {
            .picture = QStringLiteral("v9-my-courses-classrooms"),
            .caption = QStringLiteral("older generation: my courses, classrooms"),
            .action =
                [pages] {
                    // Calls the menu's selection handler directly, with row 3 of section 0,
                    // instead of tapping the menu. The check below expects type 3, so the row and
                    // the type must change together if the menu's entries move.
                    pages->courses->menuDidSelectRowAtIndexPath(pages->courses->filterMenu(),
                                                                os::IndexPath::forRow(3, 0));
                },
            .screen = QStringLiteral("my classrooms in the study list"),
            .reached = [pages] { return pages->courses->type() == 3 && !pages->courses->dataArray().isEmpty(); },
            .then = [pages] { pages->explore->popToRootViewControllerAnimated(false); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("my-classrooms"),
            .caption = QStringLiteral("first generation: my classrooms"),
            .action =
                [pages] {
                    // This step has no clean-up on purpose of the next one: the share panel is
                    // opened from this page and its first classroom, so the page has to stay on
                    // the stack with a list that isn't empty.
                    pages->classrooms = new TLMyClassroomViewController;
                    pages->classrooms->setTitle(QStringLiteral("班级"));
                    pages->classrooms->setHidesBottomBarWhenPushed(true);
                    pages->explore->pushViewController(pages->classrooms, false);
                },
            .screen = QStringLiteral("my classrooms"),
            .reached = [pages] { return pages->classrooms->isAppeared() && !pages->classrooms->dataArray().isEmpty(); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("share-panel"),
            .caption = QStringLiteral("the share panel of a classroom"),
            .action = [pages] { pages->classrooms->shareCourseOrClass(pages->classrooms->dataArray().first()); },
            .screen = QStringLiteral("the share panel"),
            .reached =
                [] {
                    // The panel is read afresh at each look and may still be null. It sits in a
                    // window of its own, so being there isn't enough: that window must also have
                    // become the key window.
                    TLShareActivityViewController* panel = TLSocialSDK::sharedClient()->shareActivity();
                    return panel && panel->backWindow() && panel->backWindow()->isKeyWindow();
                },
            .then =
                [&walk, pages] {
                    // A synthesized tap also proves that the button can be reached, which calling
                    // its handler would not. No null check is needed, since this runs after the
                    // check above has found the panel.
                    if (!os::synth::tap(TLSocialSDK::sharedClient()->shareActivity()->cancelButton()))
                        fail(QStringLiteral("share panel: the cancel button cannot be tapped"));
                    // The panel is given time to close before the page that opened it leaves the
                    // stack.
                    walk.settle();
                    pages->explore->popToRootViewControllerAnimated(false);
                    walk.settle();
                },
        },
    };
}

// A single step that opens the page and takes it away again, so nothing is left on the stack for
// later stages. The shared record serves the same purpose as in the study lists.
QList<WalkStep> favouriteSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLMyCollectionsViewController* favourites = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    return {{
        .picture = QStringLiteral("my-favourites"),
        .caption = QStringLiteral("first generation: my favourites"),
        .action =
            [&walk, pages] {
                pages->explore = walk.exploreStack(QStringLiteral("favourites"));
                pages->favourites = new TLMyCollectionsViewController;
                pages->favourites->setTitle(QStringLiteral("收藏"));
                pages->favourites->setHidesBottomBarWhenPushed(true);
                pages->explore->pushViewController(pages->favourites, false);
            },
        .screen = QStringLiteral("my favourites"),
        .reached =
            [pages] {
                TLMyCollectionsViewController* favourites = pages->favourites;
                // Rows alone don't end the wait: the table must allow selection as well, so the
                // picture isn't taken while the list refuses taps.
                return favourites->isAppeared() && !favourites->dataSource().isEmpty() &&
                       favourites->tableView()->allowsSelection();
            },
        .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        .messageFails = true,
    }};
}

// The constant is there for its initializer, which registers the stage during static
// initialization. The builder is passed as a function and not called here, so no `Walk` is needed
// yet.
const bool kStudyListsAdded = addStage(1600, QStringLiteral("study lists"), studyListSteps);
const bool kFavouritesAdded = addStage(1800, QStringLiteral("favourites"), favouriteSteps);

}  // namespace
}  // namespace walk
