#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The live state an explore course cell shows for a live course, worked out
// from the course's published lessons.

// What the examination reads of a lesson.
struct TLExploreLiveLesson {
    QString type;       // "live" for live lessons
    QString startTime;  // whole seconds since 1970, as text
    QString endTime;
};

enum class TLExploreLiveStatus { Living, NotStarted, Ended };

struct TLExploreLiveState {
    std::optional<TLExploreLiveStatus> status;  // none: the tag is hidden
    std::optional<QString> timeText;            // none: the time is hidden

    friend bool operator==(const TLExploreLiveState&, const TLExploreLiveState&) = default;
};

// The tag's text ("直播中", "未开始", "已结束") and background colour.
QString TLExploreLiveStatusText(TLExploreLiveStatus status);
QColor TLExploreLiveStatusColor(TLExploreLiveStatus status);

// A course without published lessons: " 还没有直播" and "未开始".
TLExploreLiveState TLExploreNoLessonsLiveState();

// The first live lesson (in reply order) that is running or still to come
// decides the state and shows its start as "直播时间：MM-dd HH:mm" in local
// time; when all are over the state is "已结束" without a time; without live
// lessons neither shows.
TLExploreLiveState TLExploreLiveStateOfLessons(const QList<TLExploreLiveLesson>& lessons,
                                               std::chrono::system_clock::time_point now);
