// Testpapers and homework (logged in): the demo paper as the lesson
// directory opens it, taken with its timer, handed in, its result and
// analysis; the demo homework as the lesson popover opens it, a question and
// its result.
#include "app/walk/Walk.h"

#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Exam/TLHEContentController.h"
#include "Controllers/Exam/TLHEDescriptionController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "Controllers/Exam/TLTPResultController.h"
#include "Controllers/Exam/TLTestpaperContentController.h"
#include "Controllers/Exam/TLTestpaperInfoController.h"
#include "Models/TLLessonData.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"

namespace walk {
namespace {

// Follows one paper through a single chain, where each step starts from the controller the step
// before left on top of the flow. No step enters an answer, so the paper is handed in blank. The
// analysis is shown by the same controller class as the questions; finding it on top proves the
// move only because the result page was there before.
QList<WalkStep> testpaperSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLTestpaperInfoController* info = nullptr;
        // Set by the second step from whatever is in front after the start button, then used by
        // all later steps to find their page.
        os::NavigationController* flow = nullptr;
    };
    // Shared by the lambdas because they run after this function has returned.
    auto pages = std::make_shared<Pages>();
    return {
        // Its information page presented in a container.
        {
            .picture = QStringLiteral("testpaper-info"),
            .caption = QStringLiteral("testpaper information page"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("testpaper"));
                    // Takes the place of the lesson a directory row would pass on. Only these
                    // three fields are set; the others keep their defaults.
                    auto lessonData = std::make_shared<TLLessonData>();
                    lessonData->title = QStringLiteral("第一单元测验");
                    lessonData->mediaId = QStringLiteral("301");
                    lessonData->internalBaseClassIdentifier = QStringLiteral("601");
                    pages->info = new TLTestpaperInfoController(lessonData);
                    // Presented in a container of its own rather than pushed, which is why the
                    // last step ends with dismissals and not with a pop to the root.
                    pages->explore->presentViewController(new os::NavigationController(pages->info), false);
                },
            .screen = QStringLiteral("the testpaper's information"),
            .reached = [pages] { return pages->info->testpaperInfo() && !pages->info->toolBarView()->isHidden(); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("testpaper-question"),
            .caption = QStringLiteral("a testpaper question with the timer"),
            .action =
                [&walk, pages] {
                    if (!os::synth::tap(pages->info->enterTP()))
                        fail(QStringLiteral("testpaper: the start button cannot be tapped"));
                    // Read right after the tap, without a wait: the question page must be in place
                    // by then, even though its questions load later. The error names the class
                    // found in front, which tells a refused start from a wrong page.
                    pages->flow = dynamic_cast<os::NavigationController*>(walk.frontmost());
                    if (!Walk::topOf<TLTestpaperContentController>(pages->flow))
                        fail(QStringLiteral("testpaper: the start button opened %1").arg(className(walk.frontmost())));
                },
            .screen = QStringLiteral("the paper's questions"),
            .reached =
                [pages] {
                    auto* pager = Walk::topOf<TLTestpaperContentController>(pages->flow);
                    // The page is on top before its content arrives, so the paper's data is
                    // required too. The picture is meant to show the timer, hence the extra
                    // condition on timeLeft().
                    return pager && pager->contentsData() && pager->timeLeft();
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("testpaper-answer-sheet"),
            .caption = QStringLiteral("the testpaper's answer sheet"),
            .action =
                [pages] {
                    // Triggers the bar item directly instead of tapping it, and expects the sheet
                    // on top at once. The next step relies on this check, since it uses the sheet
                    // without testing it.
                    Walk::topOf<TLTestpaperContentController>(pages->flow)->answerSheetItem()->trigger();
                    if (!Walk::topOf<TLTPAnswerSheetController>(pages->flow))
                        fail(QStringLiteral("testpaper: the answer sheet did not open"));
                },
        },
        {
            .picture = QStringLiteral("testpaper-result"),
            .caption = QStringLiteral("the testpaper's result"),
            .action = [pages] { Walk::topOf<TLTPAnswerSheetController>(pages->flow)->submitItem()->trigger(); },
            .screen = QStringLiteral("the testpaper's result"),
            .reached =
                [pages] {
                    // Looked up afresh on each call, because the answer sheet stays on top until
                    // the result page replaces it. The analysis entry must be visible as well, as
                    // the next step opens the analysis from here.
                    auto* result = Walk::topOf<TLTPResultController>(pages->flow);
                    return result && result->paperResultsData() && !result->seeAnalysisView()->isHidden();
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("testpaper-analysis"),
            .caption = QStringLiteral("the testpaper's analysis"),
            .action = [pages] { Walk::topOf<TLTPResultController>(pages->flow)->showAnalysis(); },
            .screen = QStringLiteral("the testpaper's analysis"),
            .reached = [pages] { return Walk::topOf<TLTestpaperContentController>(pages->flow) != nullptr; },
            .then =
                [&walk, pages] {
                    // Closed from the inside out: first the question flow, then what the explore
                    // stack presented. Without this the containers would still cover the explore
                    // stack when the next stage wants to use it.
                    pages->flow->dismissViewControllerAnimated(false);
                    pages->explore->dismissViewControllerAnimated(false);
                    walk.settle();
                },
        },
    };
}

// Unlike the testpaper, the homework is pushed onto the explore stack itself, so its pages are
// looked for on top of that stack and a pop to the root clears them all. Here too no answer is
// entered before handing in.
QList<WalkStep> homeworkSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        V9TLHEDescriptionController* description = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("homework-description"),
            .caption = QStringLiteral("homework description page"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("homework"));
                    std::shared_ptr<V9TLDescriptionData> description;
                    // Kept apart from the description because the request can finish without one.
                    // Waiting for the description alone would then run on, while this flag ends
                    // the wait and lets the check below report the missing homework.
                    bool loaded = false;
                    // The callback writes to both locals by reference, so the wait that follows
                    // must stay in this action. The error is not looked at; a null description is
                    // what counts as failure. The page below is given the same 0 as this request.
                    V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(
                        QStringLiteral("601"), 0, [&](std::shared_ptr<V9TLDescriptionData> d, std::optional<os::Error>) {
                            description = d;
                            loaded = true;
                        });
                    walk.waitFor(QStringLiteral("the homework's description"), [&loaded] { return loaded; });
                    if (!description)
                        fail(QStringLiteral("homework: the school has no description of lesson 601's homework"));
                    // The page is built from a description already loaded, so this step needs no
                    // condition of its own for the screen.
                    pages->description = new V9TLHEDescriptionController(description, 0);
                    pages->explore->pushViewController(pages->description, false);
                },
        },
        {
            .picture = QStringLiteral("homework-question"),
            .caption = QStringLiteral("a homework question"),
            .action =
                [pages] {
                    if (!os::synth::tap(pages->description->enterButton()))
                        fail(QStringLiteral("homework: the start button cannot be tapped"));
                    // The question page has to be on top as soon as the tap returns; only its
                    // questions may come later, and the condition below waits for those.
                    if (!Walk::topOf<TLHEContentController>(pages->explore))
                        fail(QStringLiteral("homework: the start button opened %1")
                                 .arg(className(pages->explore->topViewController())));
                },
            .screen = QStringLiteral("the homework's questions"),
            .reached =
                [pages] {
                    // An empty question list means the page is open but still loading, so it does
                    // not count as reached.
                    auto* answering = Walk::topOf<TLHEContentController>(pages->explore);
                    return answering && !answering->questions().isEmpty();
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("homework-result"),
            .caption = QStringLiteral("the homework's result"),
            .action =
                [pages] {
                    Walk::topOf<TLHEContentController>(pages->explore)->answerCardButtonClick();
                    auto* sheet = Walk::topOf<TLTPAnswerSheetController>(pages->explore);
                    // Both the sheet and its submit item are tested before use, since the item is
                    // triggered in this same step and a null one would crash the walk instead of
                    // giving a message.
                    if (!sheet || !sheet->submitItem())
                        fail(QStringLiteral("homework: the answer sheet did not open"));
                    sheet->submitItem()->trigger();
                },
            .screen = QStringLiteral("the homework's result"),
            .reached =
                [pages] {
                    // The result page can be on top before its data is there, so both are required
                    // before the picture.
                    auto* result = Walk::topOf<TLHEResultController>(pages->explore);
                    return result && result->resultData();
                },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
            .messageFails = true,
        },
    };
}

// Registers the stage while the program's globals are initialised. Within this file the two calls
// run from top to bottom, but their place relative to other files' stages is not fixed by C++.
const bool kTestpaperAdded = addStage(900, QStringLiteral("testpaper"), testpaperSteps);
// A stage of its own with its own Pages: it fetches the explore stack again and uses nothing the
// testpaper steps stored.
const bool kHomeworkAdded = addStage(1000, QStringLiteral("homework"), homeworkSteps);

}  // namespace
}  // namespace walk
