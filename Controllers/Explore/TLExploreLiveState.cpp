/*
 * Turns a course's lessons and a given time into a tag state and a start time, and maps each tag
 * state to its text and colour. The lessons are walked once in list order: the first running or
 * coming live lesson ends the walk, while finished ones only leave a provisional state behind.
 */
#include "Controllers/Explore/TLExploreLiveState.h"

#include "os/ui/Color.h"

#include <QDateTime>

QString TLExploreLiveStatusText(TLExploreLiveStatus status) {
    switch (status) {
    case TLExploreLiveStatus::Living:
        return QStringLiteral("直播中");
    case TLExploreLiveStatus::NotStarted:
        return QStringLiteral("未开始");
    case TLExploreLiveStatus::Ended:
        return QStringLiteral("已结束");
    }
    return {};
}

QColor TLExploreLiveStatusColor(TLExploreLiveStatus status) {
    switch (status) {
    case TLExploreLiveStatus::Living:
        return os::rgb(255, 114, 0);
    case TLExploreLiveStatus::NotStarted:
        return os::rgb(74, 144, 226);
    case TLExploreLiveStatus::Ended:
        return os::rgb(113, 119, 125);
    }
    return {};
}

TLExploreLiveState TLExploreNoLessonsLiveState() {
    return {TLExploreLiveStatus::NotStarted, QStringLiteral(" 还没有直播")};
}

TLExploreLiveState TLExploreLiveStateOfLessons(const QList<TLExploreLiveLesson>& lessons,
                                               std::chrono::system_clock::time_point now) {
    const qint64 nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    TLExploreLiveState state;
    for (const TLExploreLiveLesson& lesson : lessons) {
        if (lesson.type != QLatin1String("live"))
            continue;
        // Text that is no number reads as 0, so a lesson with neither time readable counts as
        // over.
        const qint64 start = lesson.startTime.toLongLong();
        const qint64 end = lesson.endTime.toLongLong();
        // Set before the comparisons because both early returns keep it; a finished lesson drops
        // it again.
        state.timeText = QStringLiteral("直播时间：%1")
                             .arg(QDateTime::fromSecsSinceEpoch(start).toLocalTime().toString(
                                 QStringLiteral("MM-dd HH:mm")));
        if (nowSeconds > start && nowSeconds < end) {
            state.status = TLExploreLiveStatus::Living;
            return state;
        }
        if (nowSeconds < start) {
            state.status = TLExploreLiveStatus::NotStarted;
            return state;
        }
        // With lessons at 100 to 200 and 500 to 600 and a time of 300, the first leaves Ended and
        // the second then returns NotStarted with its own start.
        state.status = nowSeconds > end ? TLExploreLiveStatus::Ended : TLExploreLiveStatus::NotStarted;
        state.timeText.reset();
    }
    return state;
}
