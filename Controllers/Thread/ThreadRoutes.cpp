/*
 * Fills the table of thread routes with functions that build the pages, so that callers handle
 * them as plain view controllers. Where a route covers both generations, a flag picks the class,
 * the second generation's deriving from the first's. Most pages are built at once; the page of a
 * chat room's thread is built only when the request for its record calls back.
 */
#include "Controllers/Thread/ThreadRoutes.h"

#include "Controllers/Common/routes/ThreadRoutes.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLCFAQViewController.h"
#include "Controllers/Thread/TLQuestionBaseController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Helpers/TLConfig.h"
#include "os/ui/NavigationController.h"

#include <QPointer>

namespace {

// The second generation's thread list as a course page's tab; a member's tap
// opens the thread with the page's titles, on the page's stack.
os::ViewController* makeThreadsTab(const ThreadRoutes::ThreadsTab& tab) {
    // A course id wins when both ids are set. The same flag later decides the type of the opened
    // thread page, so the list and its threads agree.
    const bool course = !tab.courseId.isEmpty();
    V9TLCFAQViewController* list = course ? V9TLCFAQViewController::initWithCourseID(tab.courseId)
                                          : V9TLCFAQViewController::initWithClassRoomID(tab.classroomId);
    list->setIsJoined(tab.joined);
    list->setScrollToTopOffset([scrolled = tab.scrolled](bool up, os::Point) {
        if (scrolled)
            scrolled(up);
    });
    // The tap handler can outlive the page, so it holds a guarded pointer that turns null when the
    // page is deleted.
    QPointer<V9TLCFAQViewController> page(list);
    list->setQuestionListClick([page, course, courseTitle = tab.courseTitle,
                                classroomTitle = tab.classroomTitle](std::shared_ptr<TLQuestionData> question) {
        // Without a navigation controller there is no stack to push on, and the tap does nothing.
        if (!page || !question || !page->navigationController())
            return;
        // The titles go into the shared record itself, not a copy, so its other holders see them
        // too. They must be set before the push, which moves the record into the new page.
        question->courseTitle = courseTitle;
        question->classroomTitle = classroomTitle;
        const QString type = course ? QStringLiteral("course") : QStringLiteral("classroom");
        page->navigationController()->pushViewController(new V9TLQuestionViewController(type, std::move(question)),
                                                         true);
    });
    return list;
}

os::ViewController* makeMyQuestionsPage(bool firstGeneration, std::function<void(bool up)> scrolled) {
    TLQuestionBaseController* page = firstGeneration ? new TLQuestionBaseController : new V9TLQuestionBaseController;
    page->setScrollToTopOffset([scrolled = std::move(scrolled)](bool up, os::Point) {
        // The callback may be empty, so it is tested on each scroll; the offset is not passed on.
        if (scrolled)
            scrolled(up);
    });
    return page;
}

// The thread page of a chat room's thread card, once its record arrived (or
// failed to).
void requestThreadPage(const QString& roomType, const QString& roomId, const QString& threadId, bool firstGeneration,
                       ThreadRoutes::ThreadPageCallback callback) {
    // One handler serves both requests below. It drops the error and builds the page even when the
    // record is null, so the callback gets a page in either case.
    auto opened = [roomType, firstGeneration, callback = std::move(callback)](std::shared_ptr<TLQuestionData> thread,
                                                                              std::optional<os::Error>) {
        os::ViewController* page = firstGeneration ? new TLQuestionViewController(roomType, std::move(thread))
                                                   : new V9TLQuestionViewController(roomType, std::move(thread));
        // The callback takes over the page; with no callback nobody would own it, so it is
        // deleted.
        if (callback)
            callback(page);
        else
            delete page;
    };
    const QString token = TLConfig::sharedConfig()->userToken();
    // Every room type other than "course" takes the classroom request, which needs only the thread
    // id; roomId is then unused.
    if (roomType == QLatin1String("course")) {
        TLQuestionData::requestThreadDataWithParams(
            {{QStringLiteral("courseId"), roomId}, {QStringLiteral("threadId"), threadId}}, token, std::move(opened));
    } else {
        TLQuestionData::requestClassThreadDataWithUserToken(token, threadId, std::move(opened));
    }
}

}  // namespace

void installThreadRoutes() {
    ThreadRoutes routes;
    routes.makeThreadsTab = makeThreadsTab;
    routes.makeMyQuestionsPage = makeMyQuestionsPage;
    routes.makeCourseThreads = [](const QString& courseId,
                                  std::shared_ptr<TLCProjectData> plan) -> os::ViewController* {
        auto* list = TLCFAQViewController::initWithCourseID(courseId);
        list->setProjectData(std::move(plan));
        return list;
    };
    routes.makeAskQuestion = [](const QString& targetId, int source, int type,
                                ThreadRoutes::ThreadPostedBlock sendSuccess) -> os::ViewController* {
        auto* page = new TLAskQuestionController(targetId, source, type);
        page->setSendSuccess(std::move(sendSuccess));
        return page;
    };
    routes.requestThreadPage = requestThreadPage;
    // The table is moved away here, so each route has to be set above this line.
    ThreadRoutes::install(std::move(routes));
}
