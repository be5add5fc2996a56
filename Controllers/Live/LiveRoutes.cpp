/*
 * Fills a table of factory functions for the two live lesson pages and hands it to the shared
 * route registry, so code that opens a page needs the route and not the page's class.
 */
#include "Controllers/Live/LiveRoutes.h"

#include "Controllers/Common/routes/LiveRoutes.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"

void installLiveRoutes() {
    LiveRoutes routes;
    routes.makeTaskLivePage = [](const QString& courseId, const QString& taskId,
                                 std::function<void()> entered) -> os::ViewController* {
        auto* page = new TLLessonLiveViewController(courseId, taskId);
        page->setEnteredLiveTask(std::move(entered));
        return page;
    };
    routes.makeV9LessonLivePage = [](const QString& courseId, const QString& lessonId) -> os::ViewController* {
        return new V9TLLessonLiveViewController(courseId, lessonId);
    };
    LiveRoutes::install(std::move(routes));
}
