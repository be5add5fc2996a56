// The course pages: from the first generation's explore tab a course set
// (and, for a visitor, its join bar), a plan with its sibling plans and its services panel, and a classroom;
// later the older generation's intro pages and the reviews of both.
#include "app/walk/Walk.h"

#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Explore/TLCIntroViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLPostReviewViewController.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "Controllers/Explore/V9TLCIntroTitleCell.h"
#include "Controllers/Explore/V9TLCIntroViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLCProjectData.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TableView.h"
#include "os/ui/TextView.h"

#include <algorithm>

namespace walk {
namespace {

// The steps lean on one another: the plan step pushes onto the stack that the join bar step stored
// and emptied, the services step needs the plan's page still open, and the classroom step uses the
// same stack after the services step has popped it. Moving or dropping one step means checking its
// neighbours.
QList<WalkStep> coursePageSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* navigation = nullptr;
        TLCourseViewController* courseSet = nullptr;
        TLCourseViewController* plan = nullptr;
        TLCourseViewController* classroom = nullptr;
    };
    // Shared by the lambdas of all steps, which run after this function has returned; each holds a
    // copy of the pointer, so the struct lives as long as they do.
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("course-set"),
            .caption = QStringLiteral("course page of a course set"),
            .action =
                [&walk, pages] {
                    pages->navigation = walk.exploreStack(QStringLiteral("course pages"), true);
                    pages->courseSet = TLCourseViewController::initWithCourseSetId(QStringLiteral("1"));
                    pages->navigation->pushViewController(pages->courseSet, false);
                },
            .screen = QStringLiteral("the course set's page"),
            .reached =
                [pages] {
                    // The checks go from the data to the page built from it: the intro controller
                    // may still be null, and once it exists its rows may still be missing. The
                    // picture waits until there is at least one row.
                    TLCourseViewController* page = pages->courseSet;
                    return page->courseSetData() && page->introViewController() &&
                           !page->introViewController()->cellArray().isEmpty();
                },
            .then = [pages] { pages->navigation->popToRootViewControllerAnimated(false); },
        },
        // A visitor's course page offers joining along its bottom; the bar's
        // button asks first whether to buy as a visitor.
        {
            .picture = QStringLiteral("course-join-bar"),
            .caption = QStringLiteral("course page: a visitor's join bar and its question"),
            .action =
                [&walk, pages] {
                    // Opens the course set afresh, since the step before popped its page.
                    // pages->courseSet now means this new page.
                    pages->navigation = walk.exploreStack(QStringLiteral("course join bar"), true);
                    pages->courseSet = TLCourseViewController::initWithCourseSetId(QStringLiteral("1"));
                    pages->navigation->pushViewController(pages->courseSet, false);
                    // The bar can be missing or present but hidden while the page loads, and a tap
                    // needs it visible. So the action itself waits here, before it taps.
                    walk.waitFor(QStringLiteral("the join bar of the course page"), [pages] {
                        return pages->courseSet->joinBar() && !pages->courseSet->joinBar()->hidden();
                    });
                    // A synthesised tap goes the way of a user's touch instead of calling the
                    // button's handler. If it cannot be delivered the step fails at once, rather
                    // than waiting for a question that will not come.
                    if (!os::synth::tap(pages->courseSet->joinButton()))
                        fail(QStringLiteral("course page: the join bar's button cannot be tapped"));
                },
            .screen = QStringLiteral("the visitor question over the course page"),
            .reached =
                [&walk] {
                    // The alert has to have finished appearing, so that the picture does not catch
                    // it halfway, and its text is compared in full so that another alert is not
                    // taken for the visitor question.
                    auto* alert = dynamic_cast<os::AlertController*>(walk.frontmost());
                    return alert && alert->isAppeared() && alert->message() == QStringLiteral("你想要以游客身份购买吗");
                },
            .then =
                [&walk, pages] {
                    // Answers with the cancel button, so no purchase is begun, and clears the
                    // alert before the page under it is popped.
                    walk.tapAlertButton(QString(), QStringLiteral("取消"));
                    pages->navigation->popToRootViewControllerAnimated(false);
                },
        },
        // The course set's plans: one opens with the others as its siblings.
        {
            .picture = QStringLiteral("plan"),
            .caption = QStringLiteral("course page of a plan with its sibling plans"),
            .action =
                [&walk, pages] {
                    // One plan is opened and the rest become its siblings, so fewer than two plans
                    // would leave nothing to show beside it.
                    QList<std::shared_ptr<TLCProjectData>> siblings = walk.plansOfCourseSet(QStringLiteral("1"));
                    if (siblings.size() < 2)
                        fail(QStringLiteral("course pages: the course set has %1 plans, not several")
                                 .arg(siblings.size()));
                    // Prefers a plan that has services, because the next step opens the services
                    // panel from this very page. Null entries are passed over.
                    const auto withServices = std::find_if(siblings.begin(), siblings.end(), [](const auto& plan) {
                        return plan && !plan->services.isEmpty();
                    });
                    // Copied out of the list before the removal below, which shifts the entries
                    // and makes the iterator invalid. Without a plan that has services the first
                    // one is taken. For plans A, B and C where only B has services, B is opened
                    // with A and C as siblings.
                    const std::shared_ptr<TLCProjectData> plan =
                        withServices != siblings.end() ? *withServices : siblings.first();
                    // Shared pointers compare by the object they point to, so this removes the
                    // chosen plan itself and keeps another plan with equal contents.
                    siblings.removeAll(plan);
                    pages->plan = TLCourseViewController::initWithCProjectData(plan, siblings);
                    pages->navigation->pushViewController(pages->plan, false);
                },
            .screen = QStringLiteral("the plan's page"),
            .reached =
                [pages] {
                    // Besides the intro's project data the page must have found a trial task, so
                    // the plan that is opened has to have one. The page then stays open for the
                    // services step.
                    TLCIntroViewController* intro = pages->plan->introViewController();
                    return intro && intro->projectInfoData() && pages->plan->trialTask();
                },
        },
        {
            .picture = QStringLiteral("services-panel"),
            .caption = QStringLiteral("the plan's services panel"),
            .action =
                [pages] {
                    // Used without a null check, as the step before ended only when this
                    // controller existed.
                    TLCIntroViewController* intro = pages->plan->introViewController();
                    const QList<os::TableViewCell*> rows = intro->cellArray();
                    // The position of the services row is looked up, not assumed. The cells are
                    // compared as pointers, and the cast brings the services cell to the list's
                    // element type. If it is the fourth entry, the row is 3 and the index path is
                    // section 0, row 3.
                    const auto serviceRow =
                        std::find(rows.begin(), rows.end(), static_cast<os::TableViewCell*>(intro->serviceCell()));
                    // Without this check a missing cell would give the index one past the last
                    // row.
                    if (serviceRow == rows.end())
                        fail(QStringLiteral("course pages: the plan shows no services row"));
                    // Calls the table's selection method directly, so the row need not be scrolled
                    // into view as it would for a tap.
                    intro->didSelectRowAtIndexPath(intro->tableView(), os::IndexPath{0, int(serviceRow - rows.begin())});
                },
            .screen = QStringLiteral("the services panel"),
            .reached = [] { return TLModelPresentViewManager::presenter().isPresented(); },
            .then =
                [pages] {
                    // The panel is held by a shared presenter and not by the course page, so it is
                    // dismissed on its own before the page is popped.
                    TLModelPresentViewManager::presenter().dismiss(false);
                    pages->navigation->popToRootViewControllerAnimated(false);
                },
        },
        {
            .picture = QStringLiteral("classroom"),
            .caption = QStringLiteral("course page of a classroom"),
            .action =
                [pages] {
                    // Only the identifier is filled in; the page is opened on this bare record and
                    // the condition below waits until the intro has the classroom's data.
                    auto record = std::make_shared<TLClassroomData>();
                    record->classroomIdentifier = QStringLiteral("1");
                    pages->classroom = TLCourseViewController::initWithClassroomData(record);
                    pages->navigation->pushViewController(pages->classroom, false);
                },
            .screen = QStringLiteral("the classroom's page"),
            .reached =
                [pages] {
                    TLCourseViewController* page = pages->classroom;
                    return page->introViewController() && page->introViewController()->classroomData();
                },
            .then = [&walk, pages] { walk.popToRoot(pages->navigation); },
        },
    };
}

// The older generation's course intro as a visitor (price header, collapsed
// description, reviews), a classroom intro as its member with the study
// room, and all of the course's reviews; then the first generation's
// reviews tab of a course set and its posting page.
QList<WalkStep> introAndReviewSteps(Walk& walk) {
    // Besides the pages this keeps the student's login while it is put aside. reviewsTab stays at
    // -1 until the tab is found.
    struct Pages {
        os::NavigationController* explore = nullptr;
        QString token;
        std::shared_ptr<TLUserData> user;
        V9TLCourseViewController* course = nullptr;
        V9TLCourseViewController* classroom = nullptr;
        V9TLReviewsViewController* allReviews = nullptr;
        TLCourseViewController* courseSet = nullptr;
        int reviewsTab = -1;
        TLReviewsViewController* reviews = nullptr;
        os::NavigationController* posting = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("v9-course-intro"),
            .caption = QStringLiteral("older generation: a course intro as a visitor"),
            .action =
                [&walk, pages] {
                    // The only place where this stage sets pages->explore; every later step pushes
                    // onto or pops this stack, so this step has to run first.
                    pages->explore = walk.exploreStack(QStringLiteral("intro pages"));
                    TLConfig* config = TLConfig::sharedConfig();
                    // Both parts of the login are kept before they are cleared. An empty token or
                    // missing user fails here, because the closing action would otherwise put back
                    // an empty login and the classroom step could not run as a member.
                    pages->token = config->userToken();
                    pages->user = config->userData();
                    if (pages->token.isEmpty() || !pages->user)
                        fail(QStringLiteral("intro pages: the demo student is not logged in"));
                    // A visitor: the student's login is put aside for this page.
                    config->setUserToken(QString());
                    // Token and user data are cleared together, so the page does not meet half a
                    // login. The user object stays alive through pages->user.
                    config->setUserData(nullptr);
                    auto course = std::make_shared<V9TLCourseData>();
                    course->courseId = QStringLiteral("11");
                    pages->course = new V9TLCourseViewController(course);
                    pages->explore->pushViewController(pages->course, false);
                },
            .screen = QStringLiteral("course 11's intro"),
            .reached =
                [pages] {
                    // The title cell is null while it is not visible, and its description text may
                    // come later than the cell. Waiting for the text keeps the picture from
                    // showing an empty description.
                    V9TLCIntroViewController* intro = pages->course->introViewController();
                    auto* title = intro ? Walk::visibleCell<V9TLCIntroTitleCell>(intro->tableView()) : nullptr;
                    return pages->course->courseAllData() && title && title->aboutAttributedString();
                },
            .then =
                [pages] {
                    // The visitor's page is popped before the login returns, so it is gone from
                    // the stack when the token changes. The classroom step that follows depends on
                    // the login being back.
                    pages->explore->popToRootViewControllerAnimated(false);
                    TLConfig::sharedConfig()->setUserToken(pages->token);
                    TLConfig::sharedConfig()->setUserData(pages->user);
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("v9-classroom-intro"),
            .caption = QStringLiteral("older generation: a classroom intro as its member"),
            .action =
                [pages] {
                    // Again a record with nothing but its identifier, which is all that the page
                    // is given to start from.
                    auto classroom = std::make_shared<V9TLClassroomData>();
                    classroom->classroomIdentifier = QStringLiteral("3");
                    pages->classroom = new V9TLCourseViewController(classroom);
                    pages->explore->pushViewController(pages->classroom, false);
                },
            .screen = QStringLiteral("classroom 3's intro with the study room"),
            .reached =
                [pages] {
                    // The member record is present only for a logged-in member, so this also
                    // depends on the login restored by the step before. The study room button
                    // exists in either case; it has to be shown as well, along with the title
                    // cell.
                    V9TLCourseViewController* page = pages->classroom;
                    V9TLCIntroViewController* intro = page->introViewController();
                    return page->classroomAllData() && page->classroomAllData()->member && intro &&
                           !intro->studyRoomButton()->isHidden() &&
                           Walk::visibleCell<V9TLCIntroTitleCell>(intro->tableView());
                },
            .then = [pages] { pages->explore->popToRootViewControllerAnimated(false); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("v9-all-reviews"),
            .caption = QStringLiteral("older generation: all of a course's reviews"),
            .action =
                [pages] {
                    // Needs a course that has reviews: the condition waits for a list that is not
                    // empty.
                    pages->allReviews = V9TLReviewsViewController::initWithCourseId(QStringLiteral("11"));
                    pages->explore->pushViewController(pages->allReviews, false);
                },
            .screen = QStringLiteral("course 11's reviews"),
            .reached = [pages] { return !pages->allReviews->reviews().isEmpty(); },
            .then = [pages] { pages->explore->popToRootViewControllerAnimated(false); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("course-set-reviews"),
            .caption = QStringLiteral("first generation: a course set's reviews tab"),
            .action =
                [&walk, pages] {
                    pages->courseSet = TLCourseViewController::initWithCourseSetId(QStringLiteral("1"));
                    pages->explore->pushViewController(pages->courseSet, false);
                    TLCourseViewController* courseSet = pages->courseSet;
                    // The pager can exist before it has pages. Searching it at that point would
                    // find no reviews tab and fail the step too early.
                    walk.waitFor(QStringLiteral("the course set's tabs"), [courseSet] {
                        return courseSet->tabPager() && courseSet->tabPager()->numberOfPages() > 0;
                    });
                    os::TabPagerController* pager = courseSet->tabPager();
                    // The tab is found by its title, so it may stand anywhere: if "评价" is the
                    // third title, reviewsTab becomes 2. The loop does not stop at a match, so the
                    // last tab of that title would win.
                    for (int index = 0; index < pager->numberOfPages(); ++index)
                        if (pager->dataSource()->tabPagerTitleForPage(pager, index) == QStringLiteral("评价"))
                            pages->reviewsTab = index;
                    if (pages->reviewsTab < 0)
                        fail(QStringLiteral("reviews: the course set's page has no reviews tab"));
                    // The condition below only looks at a tab page that is already loaded, so the
                    // tab has to be selected first.
                    pager->selectPage(pages->reviewsTab, false);
                },
            .screen = QStringLiteral("the course set's reviews"),
            .reached =
                [pages] {
                    // The assignment inside the condition is intended: the posting steps use the
                    // page it stores. It is null until the tab's page is loaded, and the wait then
                    // goes on.
                    pages->reviews =
                        qobject_cast<TLReviewsViewController*>(pages->courseSet->tabPageIfLoaded(pages->reviewsTab));
                    return pages->reviews && !pages->reviews->reviews().isEmpty();
                },
            .messageFails = true,
        },
        {
            .action =
                [&walk, pages] {
                    // Starts from the reviews page that the step before left open. The frontmost
                    // controller is read straight after the call, without a wait, so evaluate must
                    // have presented the posting page by the time it returns.
                    pages->reviews->evaluate();
                    pages->posting = dynamic_cast<os::NavigationController*>(walk.frontmost());
                    if (!Walk::topOf<TLPostReviewViewController>(pages->posting))
                        fail(QStringLiteral("reviews: posting opened %1").arg(className(walk.frontmost())));
                },
            .screen = QStringLiteral("the posting page"),
            .reached =
                [pages] {
                    // The action has already made sure that this page is on top, so it is used
                    // without a null check. The star view has to exist because the next step sets
                    // its rating.
                    auto* post = Walk::topOf<TLPostReviewViewController>(pages->posting);
                    return post->isViewLoaded() && post->rateStarView();
                },
        },
        {
            .picture = QStringLiteral("post-review"),
            .caption = QStringLiteral("first generation: the posting page"),
            .action =
                [pages] {
                    auto* post = Walk::topOf<TLPostReviewViewController>(pages->posting);
                    // Four stars and a text are filled in for the picture only; the page is
                    // dismissed afterwards and no step sends the review.
                    post->rateStarView()->setRating(4);
                    post->reviewTextView()->setText(QStringLiteral("例子很多，跟着练就能拍出来。"));
                },
            .then =
                [&walk, pages] {
                    // Closes from the front to the back: the posting page, then the reviews page,
                    // then the stack below them, so that the stack is not popped while the posting
                    // page still covers it.
                    pages->posting->dismissViewControllerAnimated(false);
                    pages->reviews->dismissViewControllerAnimated(false);
                    pages->explore->popToRootViewControllerAnimated(false);
                    walk.settle();
                },
        },
    };
}

// This stage expects a visitor, since its join bar step waits for the question put to one. The
// stage below needs the student logged in and fails without a token, so the login has to happen
// between the two.
const bool kCoursePagesAdded = addStage(400, QStringLiteral("course pages"), coursePageSteps);
// Each stage has its own function and its own Pages, so no page or stack is carried over from the
// stage above.
const bool kIntroAndReviewsAdded = addStage(1400, QStringLiteral("intro pages and reviews"), introAndReviewSteps);

}  // namespace
}  // namespace walk
