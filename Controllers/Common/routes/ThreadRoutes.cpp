/*
 * Gets question and thread pages from the installed routes, with null standing for a route that is
 * not installed.
 */
#include "Controllers/Common/routes/ThreadRoutes.h"

os::ViewController* ThreadRoutes::myQuestionsPage(bool firstGeneration, std::function<void(bool up)> scrolled) {
    return installed().makeMyQuestionsPage ? installed().makeMyQuestionsPage(firstGeneration, std::move(scrolled))
                                           : nullptr;
}

void ThreadRoutes::requestThreadPageOf(const QString& roomType, const QString& roomId, const QString& threadId,
                                       bool firstGeneration, ThreadPageCallback callback) {
    if (installed().requestThreadPage) {
        installed().requestThreadPage(roomType, roomId, threadId, firstGeneration, std::move(callback));
        return;
    }
    // The callback was not moved on this path; it runs at once with null, which callers must check
    // before pushing.
    if (callback)
        callback(nullptr);
}
