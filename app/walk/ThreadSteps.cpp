// Threads and notices (logged in): from the school's web page a course
// thread through "threadDiscuss", before and after the demo student's
// reply, and the compose page through "threadCreate", filled in and
// cancelled; then the course's thread list as the lesson directory pushes
// it, the Me tab's questions and replies, and the friend notifications as
// the contacts page's bell pushes them.
#include "app/walk/Walk.h"

#include "ChatKit/QVMessageInputView.h"
#include "Controllers/Chat/TLCNotiViewController.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLCFAQViewController.h"
#include "Controllers/Thread/TLQuestionBaseController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Controllers/Web/TLBaseWebviewController.h"
#include "Models/TLCProjectData.h"
#include "os/ui/CollectionView.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TableView.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace walk {
namespace {

// The demo school's course thread (course 1, thread 7), the reply the demo
// student writes under it and the question typed into the compose page.
const QString kThreadCourseId = QStringLiteral("1");
const QString kThreadId = QStringLiteral("7");
// The text is used twice, typed into the reply bar and then looked for in the newest answer. It
// holds no line end, because a line end is what sends it.
const QString kThreadReply = QStringLiteral("谢谢，三脚架一上就清楚了！");
const QString kComposeTitle = QStringLiteral("逆光人像怎么测光？");
const QString kComposeContent = QStringLiteral("逆光拍人像时脸总是发黑，应该对哪里测光？");

// The page calls a native command as its buttons do (native.html's callNative).
void callFromPage(TLBaseWebviewController* host, const QString& id, const QString& command,
                  const QJsonArray& arguments) {
    // The arguments stay nested as the third element, as in ["discuss", "startAppView",
    // ["threadDiscuss", {...}]]. The apply call below spreads only the outer array, so callNative
    // gets an id, a command and one array.
    const QJsonArray call{id, command, arguments};
    // Writing the call as JSON leaves quotes and other special characters escaped, so no argument
    // can break the script's text. The closing "true" makes the script's result a plain value
    // whatever callNative returns.
    host->evaluateScript(QStringLiteral("callNative.apply(null, %1); true")
                             .arg(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact))));
}

// A finger on the filter bar, then on the option at `row`.
void chooseFilter(Walk& walk, TLQuestionBaseController* page, int row) {
    // The menu may be null, which is reported with the same failure as a refused tap.
    TLDropFliterMenu* menu = page->filterMenu();
    if (!menu || !os::synth::tap(menu->tapView()))
        fail(QStringLiteral("my questions: the filter bar cannot be tapped"));
    // The options are looked up only after the menu has had time to open.
    walk.settle();
    // As with the settings rows, the layout has to come before the cell lookup.
    menu->collectionView()->layoutIfNeeded();
    // Options count from 0 in a single section. Row 1 is the one after which the page's type() is
    // expected to be 1.
    os::View* option = menu->collectionView()->cellForItemAtIndexPath(os::IndexPath::forRow(row, 0));
    if (!option || !os::synth::tap(option))
        fail(QStringLiteral("my questions: filter option %1 cannot be tapped").arg(row));
    QCoreApplication::processEvents();
}

// All three steps lean on one web page: the first pushes it, the reply step pops back to it, and
// the compose step calls from it again and then clears the stack to its root. Popping it earlier
// would leave the later call without a page.
QList<WalkStep> threadPageSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLBaseWebviewController* host = nullptr;
        // Filled by the first step's reached check, because the page is created by the app in
        // answer to the command and not by this code. The reply step relies on it being set.
        TLQuestionViewController* thread = nullptr;
        int replies = 0;
        // Found while the compose step waits, for the same reason as the thread page.
        TLAskQuestionController* compose = nullptr;
    };
    // Shared by the steps' lambdas, which run after this function has returned.
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("thread-page"),
            .caption = QStringLiteral("a course thread opened by the web page's threadDiscuss"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("threads"));
                    // Kept beneath the pages opened later, so that popping to it brings back the
                    // same host.
                    pages->host = walk.pushSchoolWebPage(pages->explore, QStringLiteral("threads"));
                    callFromPage(pages->host, QStringLiteral("discuss"), QStringLiteral("startAppView"),
                                 {QStringLiteral("threadDiscuss"),
                                  QJsonObject{{QStringLiteral("targetType"), QStringLiteral("course")},
                                              {QStringLiteral("targetId"), kThreadCourseId},
                                              {QStringLiteral("threadId"), kThreadId}}});
                },
            .screen = QStringLiteral("the course thread and its replies"),
            .reached =
                [pages] {
                    // Looked up anew at each check, and null as long as something else is on top
                    // of the stack.
                    pages->thread = Walk::topOf<TLQuestionViewController>(pages->explore);
                    // Waiting for at least one answer keeps a page that is still loading out of
                    // the picture, and gives the next step a loaded list to count from.
                    return pages->thread && pages->thread->isAppeared() && !pages->thread->questionAnswers().isEmpty();
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("thread-replied"),
            .caption = QStringLiteral("the course thread after the demo student's reply"),
            .action =
                [&walk, pages] {
                    TLQuestionViewController* thread = pages->thread;
                    // Taken before anything is sent, as the wait below compares against it: with 3
                    // answers now, it ends at exactly 4.
                    const int replies = int(thread->questionAnswers().size());
                    QVMessageTextView* bar = thread->messageInputView()->inputTextView();
                    // The bar has to be the first responder before text goes in; a refusal of
                    // either stops here, before anything is sent.
                    if (!bar->becomeFirstResponder() || !bar->insertText(kThreadReply))
                        fail(QStringLiteral("thread page: the reply bar refused the reply"));
                    // The return key sends the bar's text.
                    bar->insertText(QStringLiteral("\n"));
                    walk.waitFor(
                        QStringLiteral("the reply under the thread"),
                        [thread, replies] {
                            const auto& answers = thread->questionAnswers();
                            // The size is compared first, so last() is reached only when the list
                            // holds at least one answer. The text is checked as well, so that
                            // someone else's new answer does not pass for this reply.
                            return answers.size() == replies + 1 && answers.last()->content.contains(kThreadReply);
                        },
                        true);
                    // Settling comes before the scroll so that the new row has been laid out. The
                    // target is the last section and the row one below the answer count, row 3 for
                    // 4 answers.
                    walk.settle();
                    // The reply's row grows to its text once laid out: scrolled down to it again, as a reader would.
                    thread->tableView()->scrollToRowAtIndexPath(
                        os::IndexPath::forRow(int(thread->questionAnswers().size()) - 1,
                                              thread->tableView()->numberOfSections() - 1),
                        os::TableViewScrollPosition::Bottom, false);
                },
            .then = [pages] { pages->explore->popToViewController(pages->host, false); },
        },
        {
            .picture = QStringLiteral("thread-compose"),
            .caption = QStringLiteral("a question composed from the web page's threadCreate"),
            .action =
                [&walk, pages] {
                    // The host is on top again because the step before popped back to it.
                    callFromPage(pages->host, QStringLiteral("create"), QStringLiteral("startAppView"),
                                 {QStringLiteral("threadCreate"),
                                  QJsonObject{{QStringLiteral("targetId"), kThreadCourseId},
                                              {QStringLiteral("targetType"), QStringLiteral("course")},
                                              {QStringLiteral("type"), QStringLiteral("question")}}});
                    // The wait stands in the action and not in a reached check, since the fields
                    // must be filled in before the picture is taken.
                    walk.waitFor(QStringLiteral("the compose page"), [pages] {
                        pages->compose = Walk::topOf<TLAskQuestionController>(pages->explore);
                        return pages->compose && pages->compose->isAppeared();
                    });
                    TLAskQuestionController* compose = pages->compose;
                    // The checks run left to right and stop at the first refusal, so each field
                    // has the focus before its own text is inserted, and the content is not
                    // touched if the title fails.
                    if (!compose->titleField()->becomeFirstResponder() ||
                        !compose->titleField()->insertText(kComposeTitle) ||
                        !compose->contentView()->becomeFirstResponder() ||
                        !compose->contentView()->insertText(kComposeContent))
                        fail(QStringLiteral("compose page: a field refused the question"));
                    // Ends the typing, so that the keyboard does not stand in the picture.
                    compose->dismissKeyBoard();
                },
            .then =
                [&walk, pages] {
                    // Leaves by the page's own cancel handling instead of popping it from here, so
                    // the question is not sent.
                    pages->compose->cancelButtonClick();
                    TLBaseWebviewController* host = pages->host;
                    os::NavigationController* explore = pages->explore;
                    // Popping to the root while the compose page is still leaving would mix two
                    // changes of one stack, so the web page has to be in front first.
                    walk.waitFor(QStringLiteral("the web page after the compose page"),
                                 [host, explore] { return explore->topViewController() == host && host->isAppeared(); });
                    // Takes the web page off as well. The host and compose pointers must not be
                    // used after this.
                    explore->popToRootViewControllerAnimated(false);
                    walk.settle();
                },
        },
    };
}

// Each page is pushed on the explore stack and popped before the next one, except the questions
// page: it stays up for the replies step, which only changes its filter.
QList<WalkStep> threadListSteps(Walk& walk) {
    // Plain pointers that keep no page alive. A step that pops its page is the last to use that
    // pointer, and a new step has to hold to this.
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLCFAQViewController* threads = nullptr;
        V9TLQuestionBaseController* mine = nullptr;
        TLCNotiViewController* notices = nullptr;
    };
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("course-threads"),
            .caption = QStringLiteral("the course's thread list"),
            .action =
                [&walk, pages] {
                    // Only this first step looks the stack up; the pushes in the later steps reuse
                    // it.
                    pages->explore = walk.exploreStack(QStringLiteral("thread lists"));
                    // The argument is the id of a course set, not of a course. A set can hold
                    // several plans, so the one whose courseId matches the thread's course is
                    // searched for.
                    const QList<std::shared_ptr<TLCProjectData>> plans = walk.plansOfCourseSet(QStringLiteral("1"));
                    const auto plan = std::find_if(plans.begin(), plans.end(), [](const auto& candidate) {
                        // Null entries are skipped before their id is read.
                        return candidate && candidate->courseId == kThreadCourseId;
                    });
                    // Has to stand before the plan is dereferenced below.
                    if (plan == plans.end())
                        fail(QStringLiteral("thread lists: the course set has no plan %1").arg(kThreadCourseId));
                    pages->threads = TLCFAQViewController::initWithCourseID(kThreadCourseId);
                    // Handed over before the push, so the page has its course data by the time it
                    // appears.
                    pages->threads->setProjectData(*plan);
                    pages->threads->setHidesBottomBarWhenPushed(true);
                    pages->explore->pushViewController(pages->threads, false);
                },
            .screen = QStringLiteral("the course's threads"),
            .reached = [pages] { return pages->threads->isAppeared() && !pages->threads->questions().isEmpty(); },
            .then = [pages] { pages->explore->popToRootViewControllerAnimated(false); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("my-questions"),
            .caption = QStringLiteral("my questions: the threads I started"),
            .action =
                [pages] {
                    pages->mine = new V9TLQuestionBaseController;
                    pages->mine->setTitle(QStringLiteral("问答"));
                    pages->mine->setHidesBottomBarWhenPushed(true);
                    // Relies on the step before having popped the thread list, so the page goes
                    // straight onto the root.
                    pages->explore->pushViewController(pages->mine, false);
                },
            .screen = QStringLiteral("the demo student's threads"),
            .reached =
                [pages] { return pages->mine->isAppeared() && pages->mine->type() == 0 && !pages->mine->dataArray().isEmpty(); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("my-replies"),
            .caption = QStringLiteral("my questions: the replies I wrote"),
            .action = [&walk, pages] { chooseFilter(walk, pages->mine, 1); },
            .screen = QStringLiteral("the demo student's replies"),
            .reached = [pages] { return pages->mine->type() == 1 && !pages->mine->dataArray().isEmpty(); },
            .then = [pages] { pages->explore->popToRootViewControllerAnimated(false); },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("notifications"),
            .caption = QStringLiteral("friend notifications"),
            .action =
                [pages] {
                    pages->notices = new TLCNotiViewController;
                    pages->notices->setHidesBottomBarWhenPushed(true);
                    // Pushed without animation, like the other lists; the reached check still
                    // waits for the page to appear and for its notices to arrive.
                    pages->explore->pushViewController(pages->notices, false);
                },
            .screen = QStringLiteral("the friend notifications"),
            .reached = [pages] { return pages->notices->isAppeared() && !pages->notices->notisArray().isEmpty(); },
            .then = [&walk, pages] { walk.popToRoot(pages->explore); },
        },
    };
}

const bool kThreadPagesAdded = addStage(1100, QStringLiteral("thread pages"), threadPageSteps);
// The higher number puts the lists after the thread pages, so the reply sent there has been
// written before the replies list is opened.
const bool kThreadListsAdded = addStage(1200, QStringLiteral("thread lists"), threadListSteps);

}  // namespace
}  // namespace walk
