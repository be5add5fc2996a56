#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class TLCProjectData;

// The questions and discussions' pages.
struct ThreadRoutes : TLPageRouter::Table<ThreadRoutes> {
    // The second generation's questions tab of a course page: the thread
    // list of `courseId` or, when that is empty, of `classroomId`. A tapped
    // thread takes the page's titles and opens its thread page.
    struct ThreadsTab {
        QString courseId;
        QString classroomId;
        bool joined = false;
        QString courseTitle;
        QString classroomTitle;
        // The list's scroll flag (YES: the content may rise over the banner).
        std::function<void(bool up)> scrolled;
    };
    std::function<os::ViewController*(const ThreadsTab& tab)> makeThreadsTab;
    // The user's questions list of either generation, which reports its
    // list's scroll flag through `scrolled`.
    std::function<os::ViewController*(bool firstGeneration, std::function<void(bool up)> scrolled)> makeMyQuestionsPage;
    // The first generation's thread list of a plan (its Q&A), from the
    // lesson directory.
    std::function<os::ViewController*(const QString& courseId, std::shared_ptr<TLCProjectData> plan)> makeCourseThreads;
    // The compose page of a new thread: of the course (source 1) or
    // classroom (source 0) `targetId`, a question (type 0) or a discussion
    // topic (type 1). `sendSuccess` runs after the thread was posted and the
    // page closed, with {"threadId", "title", "content"}. The caller
    // presents it inside a navigation controller.
    using ThreadPostedBlock = std::function<void(const QVariantMap& thread)>;
    std::function<os::ViewController*(const QString& targetId, int source, int type, ThreadPostedBlock sendSuccess)>
        makeAskQuestion;
    // The thread page of a room's thread card, of the first screen
    // generation or the second: `threadId` of the course `roomId` when
    // `roomType` is "course", else of the classroom's threads; the page's
    // question type is `roomType`. The callback runs once with the page
    // (owned by the caller), which shows no record when the request failed.
    using ThreadPageCallback = std::function<void(os::ViewController* page)>;
    std::function<void(const QString& roomType, const QString& roomId, const QString& threadId, bool firstGeneration,
                       ThreadPageCallback callback)>
        requestThreadPage;

    // The questions list, or null when no route is installed.
    static os::ViewController* myQuestionsPage(bool firstGeneration, std::function<void(bool up)> scrolled);
    // Asks the installed thread page request; with none installed the
    // callback gets no page.
    static void requestThreadPageOf(const QString& roomType, const QString& roomId, const QString& threadId,
                                    bool firstGeneration, ThreadPageCallback callback);
};
