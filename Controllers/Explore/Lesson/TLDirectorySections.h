#pragma once

#include "Models/TLChapterData.h"
#include "Models/TLLearnProgressData.h"
#include "Models/TLLessonData.h"
#include "Models/TLMemberData.h"
#include "Models/TLPTaskData.h"

#include <QList>
#include <QString>

#include <memory>

class TLCourseSettingData;

// One section of a plan's directory: a chapter heading (none for the items
// before the first chapter) over its units and tasks, in the plan's order.
struct TLDirectorySection {
    std::shared_ptr<TLChapterData> chapter;
    QList<std::shared_ptr<TLChapterData>> rows;
};

// What a task row shows and whether it can be opened.
struct TLTaskRowState {
    QString typeText;    // "视频", "音频", ... ("课时" for a type we do not name)
    bool free = false;
    bool finished = false;
    QString liveWindow;  // "MM-dd HH:mm - HH:mm" for a live task with a window
    bool cached = false; // the lesson's folder holds "movie.m3u8"
    bool locked = false;
    bool published = true;
    bool selectable() const { return !locked && published; }
};

namespace tl_directory {

// Groups the plan's items into sections by chapter; every item gets the
// school's display names for units and chapters from `settings` (none: empty).
QList<TLDirectorySection> sectionsOfItems(const QList<std::shared_ptr<TLChapterData>>& items,
                                          const std::shared_ptr<TLCourseSettingData>& settings);

// The tasks of the sections, in order.
QList<std::shared_ptr<TLPTaskData>> tasksOf(const QList<TLDirectorySection>& sections);

// The heading or unit text: "第<number><name> <title>" with the school's name
// for it, the bare title without one.
QString headingText(const TLChapterData& item);

// The display name of a lesson type.
QString typeText(const QString& type);

// Whether a lesson of this type plays in the directory's own player (video
// and audio); the others open pages of their own.
bool playsInPlace(const QString& type);

// A task's row; `cached` tells whether its lesson is cached.
TLTaskRowState rowStateOf(const TLPTaskData& task, bool cached);

// A second-generation lesson's row.
TLTaskRowState rowStateOf(const TLLessonData& lesson, bool cached);

// Whether the current user holds the cached lesson of `taskId` in `courseId`.
bool isLessonCached(const QString& taskId, const QString& courseId);

// The learning progress of a member, derived from the plan's tasks: the
// finished and all tasks, their rounded percent and the first unfinished
// task as the next one; the learning plan's values are "0" (no plan).
std::shared_ptr<TLLearnProgressData> learnProgressOf(const std::shared_ptr<TLMemberData>& member,
                                                     const QList<std::shared_ptr<TLPTaskData>>& tasks);

}  // namespace tl_directory
