// Buying and signing up, and paying. Course set 1's join asks for one of
// its plans; its priced plan's order opens with the first coupon applied
// (the demo student owns the plan already, so the order is opened as an
// unbought plan's join opens it); then the login page's registration: the
// entry page and the code page counting down. Later the pay screen as the
// confirm-order page opens it, for course 2 that may be paid wholly in
// coin: on coin, then on cash; then the school's web payment page of a cash
// payment.
#include "app/walk/Walk.h"

#include "Controllers/Common/TLCJoinView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/routes/OrderRoutes.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Login/TLEnterAccountController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Login/TLPhonePasswordController.h"
#include "Controllers/Order/TLConfirmOrderViewController.h"
#include "Controllers/Pay/TLPayViewController.h"
#include "Helpers/TLTools.h"
#include "Models/TLCProjectData.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/TextField.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>

namespace walk {
namespace {

// A number of no demo account, typed into the registration page.
const QString kSignUpNumber = QStringLiteral("13700001234");

// Looks up the panel on show at the time of the call. The cast gives null both when there is no
// panel and when the panel is of another kind, so the result holds only while the chooser is open.
TLCJoinView* planChooser() { return qobject_cast<TLCJoinView*>(TLModelPresentViewManager::presenter().panel()); }

// Two chains in one stage. The first step leaves the plan chooser open, the second taps a plan in
// it, and the third reads the choice, closes the chooser and opens the order. The fourth presents
// the login pages and the fifth finishes on them and dismisses them. The middle steps use
// `planChooser()` unchecked, relying on the first step's check that it is presented.
QList<WalkStep> buyingSteps(Walk& walk) {
    // `explore` carries the course and order pages and is popped after the order. `loginStack` is
    // presented over the root instead of pushed, so it has to be dismissed separately.
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLCourseViewController* courseSet = nullptr;
        os::NavigationController* loginStack = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    return {
        {
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("buying"));
                    pages->courseSet = TLCourseViewController::initWithCourseSetId(QStringLiteral("1"));
                    pages->explore->pushViewController(pages->courseSet, false);
                    TLCourseViewController* courseSet = pages->courseSet;
                    // The join waits for the course set's data. The order step also falls back on
                    // this data when the chosen plan has no course set of its own.
                    walk.waitFor(QStringLiteral("the course set's page for joining"),
                                 [courseSet] { return courseSet->courseSetData() != nullptr; });
                    // Asked before the join, so that the answer describes the state the join
                    // starts from.
                    const bool visitor = TLTools::shouldLoginFirstByPresentingView(false);
                    courseSet->joinAction();
                    // Only a visitor's join is expected to raise an alert. Tapping for a user who
                    // is logged in would look for a button that isn't there.
                    if (visitor)
                        walk.tapAlertButton(QString(), QStringLiteral("确定"));
                },
            .screen = QStringLiteral("the plan chooser"),
            .reached = [] { return planChooser() && TLModelPresentViewManager::presenter().isPresented(); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("plan-chooser"),
            .caption = QStringLiteral("the plan chooser of a course set's join"),
            .action =
                [] {
                    const QList<std::shared_ptr<TLCProjectData>> plans = planChooser()->projectsArray();
                    // Takes the first plan whose free flag is neither of the two texts for yes.
                    // With flags "1" and "0" the second plan is chosen, at index 1. Null entries
                    // are skipped.
                    const auto priced = std::find_if(plans.begin(), plans.end(), [](const auto& plan) {
                        return plan && plan->isFree != QLatin1String("1") && plan->isFree != QLatin1String("true");
                    });
                    // Has to come before the index is worked out: for `end()` the subtraction
                    // would give an index one past the last plan.
                    if (priced == plans.end())
                        fail(QStringLiteral("buying: course set 1 has no priced plan"));
                    // The buttons are tagged by their plan's position, so index 1 is looked up as
                    // the base tag plus 1. This holds only while the buttons follow the order of
                    // `projectsArray()`.
                    auto* button = qobject_cast<os::Button*>(planChooser()->projectsList()->viewWithTag(
                        TLCJoinView::kProjectButtonTagBase + int(priced - plans.begin())));
                    // A missing button and one that can't be tapped fail alike; the null test
                    // keeps the tap from being tried on nothing.
                    if (!button || !os::synth::tap(button))
                        fail(QStringLiteral("buying: the priced plan's button cannot be tapped"));
                },
        },
        {
            .picture = QStringLiteral("confirm-order"),
            .caption = QStringLiteral("order confirmation with the first coupon applied"),
            .action =
                [&walk, pages] {
                    // The choice is taken before the chooser is dismissed, since `planChooser()`
                    // may give null afterwards. The shared pointer keeps the plan alive without
                    // the panel.
                    const std::shared_ptr<TLCProjectData> plan = planChooser()->selectedProject();
                    TLModelPresentViewManager::presenter().dismiss(false);
                    walk.settle();
                    // The plan's own course set is preferred, and the page's data stands in when
                    // the plan has none.
                    OrderRoutes::pushPlanOrder(pages->explore, plan,
                                                plan->courseSet ? plan->courseSet : pages->courseSet->courseSetData());
                    os::NavigationController* explore = pages->explore;
                    // This wait is needed for more than timing: the check below uses the top
                    // page's coupon without testing for null, so the order page must already be on
                    // top when the action ends.
                    walk.waitFor(QStringLiteral("the order confirmation"),
                                 [explore] { return Walk::topOf<TLConfirmOrderViewController>(explore) != nullptr; });
                },
            .screen = QStringLiteral("the order's coupons"),
            .reached = [pages] { return Walk::topOf<TLConfirmOrderViewController>(pages->explore)->coupon() != nullptr; },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("signup-entry"),
            .caption = QStringLiteral("registration: the account entry page"),
            .action =
                [&walk, pages] {
                    // The login page becomes the root of a stack of its own, so that the
                    // registration pages can be pushed on it and all of them dismissed together.
                    auto* login = new TLMLoginViewController;
                    pages->loginStack = new os::NavigationController(login);
                    walk.root()->presentViewController(pages->loginStack, false);
                    walk.settle();
                    if (!os::synth::tap(login->registButton()))
                        fail(QStringLiteral("sign-up: the register button cannot be tapped"));
                    os::NavigationController* stack = pages->loginStack;
                    // The entry page is awaited here because the next lines use it without a null
                    // test.
                    walk.waitFor(QStringLiteral("the registration page"),
                                 [stack] { return Walk::topOf<TLEnterAccountController>(stack) != nullptr; });
                    auto* entry = Walk::topOf<TLEnterAccountController>(stack);
                    // The field takes the focus first and then receives the text as typed input.
                    // If it refuses the focus, no text is inserted, and either refusal fails the
                    // step. The number stays in the field for the next step.
                    if (!entry->accountTextField()->becomeFirstResponder() ||
                        !entry->accountTextField()->insertText(kSignUpNumber))
                        fail(QStringLiteral("sign-up: the account field refused a number"));
                },
        },
        {
            .picture = QStringLiteral("signup-code"),
            .caption = QStringLiteral("registration: the code page counting down"),
            .action =
                [pages] {
                    // The entry page is still on top from the step before, with its number filled
                    // in, so it can be used without a test. Its next button leads to the code
                    // page.
                    if (!os::synth::tap(Walk::topOf<TLEnterAccountController>(pages->loginStack)->nextButton()))
                        fail(QStringLiteral("sign-up: the next button cannot be tapped"));
                },
            .screen = QStringLiteral("the code page"),
            .reached = [pages] { return Walk::topOf<TLPhonePasswordController>(pages->loginStack) != nullptr; },
            .then =
                [&walk] {
                    // Dismissing from the root takes away the whole login stack, both registration
                    // pages included. `loginStack` must not be used after this.
                    walk.root()->dismissViewControllerAnimated(false);
                    walk.settle();
                },
            .messageFails = true,
        },
    };
}

// Three steps on one pay screen: opened on coin, switched to cash, then confirmed. The stack isn't
// popped until the last step is done, since each step needs the screen as the one before left it.
QList<WalkStep> payingSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        // Set by the first step's check, not by its action, so it is null until the pay screen is
        // on top.
        TLPayViewController* pay = nullptr;
        // The payment page is shown once its pay link is there: one probe
        // at a time asks the page.
        bool payLinkShown = false;
        // True from sending a probe until its answer arrives.
        bool probing = false;
    };
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("pay-coin"),
            .caption = QStringLiteral("the pay screen on coin"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("paying"));
                    // The plan and its course set are made by hand with just the fields set here;
                    // the rest keep their defaults. The order's own information is loaded by the
                    // confirm-order page, which is waited for below.
                    auto plan = std::make_shared<TLCProjectData>();
                    plan->courseId = QStringLiteral("2");
                    plan->title = QStringLiteral("摄影构图精讲");
                    plan->price = QStringLiteral("199.00");
                    auto courseSet = std::make_shared<TLCourseInfoData>();
                    courseSet->title = QStringLiteral("摄影构图精讲");
                    os::NavigationController* explore = pages->explore;
                    OrderRoutes::pushPlanOrder(explore, plan, courseSet);
                    walk.waitFor(QStringLiteral("the order confirmation of course 2"),
                                 [explore] { return Walk::topOf<TLConfirmOrderViewController>(explore) != nullptr; });
                    auto* order = Walk::topOf<TLConfirmOrderViewController>(explore);
                    // The page being on top doesn't mean that its order is loaded. Submitting
                    // waits for the order information as well.
                    walk.waitFor(QStringLiteral("course 2's order information"),
                                 [order] { return order->orderInfoData() != nullptr; }, true);
                    walk.settle();
                    if (!os::synth::tap(order->submitButton()))
                        fail(QStringLiteral("paying: the submit button cannot be tapped"));
                },
            .screen = QStringLiteral("the pay screen"),
            .reached =
                [pages] {
                    // Each look stores the top page if it is a pay screen. The later steps use
                    // `pay` without a test, which this check makes possible.
                    pages->pay = Walk::topOf<TLPayViewController>(pages->explore);
                    return pages->pay != nullptr;
                },
        },
        {
            .picture = QStringLiteral("pay-cash"),
            .caption = QStringLiteral("the pay screen on cash"),
            .action =
                [pages] {
                    // The choice outlasts the picture: the next step presses the pay button with
                    // cash still selected.
                    if (!os::synth::tap(pages->pay->aliPayButton()))
                        fail(QStringLiteral("paying: the cash button cannot be tapped"));
                },
        },
        {
            .picture = QStringLiteral("pay-web"),
            .caption = QStringLiteral("the school's web payment page"),
            .action =
                [&walk, pages] {
                    // Pays with the method chosen in the step before, so running this step without
                    // that one would pay by another route.
                    if (!os::synth::tap(pages->pay->confirmButton()))
                        fail(QStringLiteral("paying: the pay button cannot be tapped"));
                    TLPayViewController* pay = pages->pay;
                    // Both conditions are needed: the payment page must exist and the pay screen
                    // must have finished its request.
                    walk.waitFor(QStringLiteral("the web payment page"),
                                 [pay] { return pay->paymentPage() != nullptr && !pay->isPaying(); }, true);
                },
            .screen = QStringLiteral("the web payment page's load"),
            .reached =
                [pages, web = QPointer<os::web::HtmlViewController>()]() mutable {
                    // The pointer is kept between looks, which is why the lambda is mutable. It
                    // turns null if the page is destroyed, and the next look then asks the pay
                    // screen for the page again.
                    if (!web)
                        web = pages->pay->paymentPage();
                    // The check is called repeatedly, so a new probe goes out only when none is
                    // under way and the link hasn't been seen. Otherwise each look could queue
                    // another script.
                    if (web && web->page() && !pages->payLinkShown && !pages->probing) {
                        pages->probing = true;
                        // The script's answer comes through the callback, so the look that sends
                        // the probe may still return false and a later one true. The callback
                        // holds the shared record, which stays valid even if the answer arrives
                        // late.
                        web->page()->runJavaScript(QStringLiteral("document.getElementById('pay') !== null"),
                                                   os::web::ScriptWorld::Main, [pages](const QVariant& value) {
                                                       // Cleared after a negative answer too, so that the
                                                       // next look can ask again while the page is still
                                                       // loading.
                                                       pages->probing = false;
                                                       // Once seen, the link counts as shown for good. A
                                                       // script that gives no value converts to false and
                                                       // simply leads to another probe.
                                                       pages->payLinkShown = pages->payLinkShown || value.toBool();
                                                   });
                    }
                    return pages->payLinkShown;
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

// Both builders are only registered here, during static initialization. Each has its own `Pages`
// record, so the two stages share no pointers and paying doesn't depend on pages left by buying.
const bool kBuyingAdded = addStage(1300, QStringLiteral("buying and signing up"), buyingSteps);
const bool kPayingAdded = addStage(1500, QStringLiteral("paying"), payingSteps);

}  // namespace
}  // namespace walk
