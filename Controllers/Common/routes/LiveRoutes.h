#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>

#include <functional>

// The live lesson pages.
struct LiveRoutes : TLPageRouter::Table<LiveRoutes> {
    // The first generation's live lesson page of a plan's task; `entered`
    // runs once a classroom or replay screen was opened from it.
    std::function<os::ViewController*(const QString& courseId, const QString& taskId, std::function<void()> entered)>
        makeTaskLivePage;
    // The second generation's live lesson page of a lesson.
    std::function<os::ViewController*(const QString& courseId, const QString& lessonId)> makeV9LessonLivePage;
};
