/*
 * Turns a plan's flat item list into chapter sections and derives from them what the directory
 * shows: headings, row states, cached marks and a member's progress. sectionsOfItems has to run
 * before headingText, because it writes the school's display names into the shared items that
 * headingText reads. tasksOf flattens the sections again for learnProgressOf. Both rowStateOf
 * overloads go through typeText and liveWindowOf, so tasks and second-generation lessons are
 * worded alike.
 */
#include "Controllers/Explore/Lesson/TLDirectorySections.h"

#include "Helpers/TLTools.h"
#include "Models/TLCourseSettingData.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace tl_directory {

namespace {

bool isChapter(const TLChapterData& item) { return !item.task && item.type == QLatin1String("chapter"); }

}  // namespace

// Null items are dropped here, so code that walks the rows can use them without a check. The items
// are changed in place, not copied.
QList<TLDirectorySection> sectionsOfItems(const QList<std::shared_ptr<TLChapterData>>& items,
                                          const std::shared_ptr<TLCourseSettingData>& settings) {
    QList<TLDirectorySection> sections;
    for (const std::shared_ptr<TLChapterData>& item : items) {
        if (!item)
            continue;
        item->partName = settings ? settings->partName : QString();
        item->chapterName = settings ? settings->chapterName : QString();
        if (isChapter(*item)) {
            // Emptied because the loop fills the list again; grouping the same items twice would
            // otherwise double the chapter's lessons.
            item->lessons.clear();
            sections.append(TLDirectorySection{item, {}});
            continue;
        }
        // Items before the first chapter go under an untitled section.
        if (sections.isEmpty())
            sections.append(TLDirectorySection{nullptr, {}});
        sections.last().rows.append(item);
        if (sections.last().chapter)
            sections.last().chapter->lessons.append(item);
    }
    return sections;
}

QList<std::shared_ptr<TLPTaskData>> tasksOf(const QList<TLDirectorySection>& sections) {
    QList<std::shared_ptr<TLPTaskData>> tasks;
    for (const TLDirectorySection& section : sections) {
        for (const std::shared_ptr<TLChapterData>& row : section.rows) {
            if (row->task)
                tasks.append(row->task);
        }
    }
    return tasks;
}

// With number "3", name "章" and title "Loops" this gives "第3章 Loops". The three values go into a
// single arg() call, so a "%1" inside a title stays as it is.
QString headingText(const TLChapterData& item) {
    const QString name = isChapter(item) ? item.chapterName : item.partName;
    if (name.isEmpty() || item.number.isEmpty())
        return item.title;
    return QStringLiteral("第%1%2 %3").arg(item.number, name, item.title);
}

bool playsInPlace(const QString& type) { return type == QLatin1String("video") || type == QLatin1String("audio"); }

QString typeText(const QString& type) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("video"), QStringLiteral("视频")},     {QStringLiteral("audio"), QStringLiteral("音频")},
        {QStringLiteral("text"), QStringLiteral("图文")},      {QStringLiteral("ppt"), QStringLiteral("PPT")},
        {QStringLiteral("doc"), QStringLiteral("文档")},       {QStringLiteral("document"), QStringLiteral("文档")},
        {QStringLiteral("testpaper"), QStringLiteral("考试")}, {QStringLiteral("homework"), QStringLiteral("作业")},
        {QStringLiteral("exercise"), QStringLiteral("练习")},  {QStringLiteral("live"), QStringLiteral("直播")},
    };
    return names.value(type, QStringLiteral("课时"));
}

namespace {

// Times are texts in seconds since the epoch. Empty or unreadable text converts to 0, which means
// no window for a start and an open end for an end time. The end shows hours and minutes without
// its date.
QString liveWindowOf(const QString& type, const QString& startTime, const QString& endTime) {
    const qint64 start = startTime.toLongLong();
    const qint64 end = endTime.toLongLong();
    if (type != QLatin1String("live") || start <= 0)
        return QString();
    QString window = QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("MM-dd HH:mm"));
    if (end > 0)
        window += QStringLiteral(" - ") + QDateTime::fromSecsSinceEpoch(end).toString(QStringLiteral("HH:mm"));
    return window;
}

}  // namespace

TLTaskRowState rowStateOf(const TLPTaskData& task, bool cached) {
    TLTaskRowState state;
    state.typeText = typeText(task.type);
    state.free = task.isFree == QLatin1String("1");
    state.finished = task.isFinished();
    state.cached = cached;
    state.locked = task.lock == QLatin1String("1");
    state.published = task.status == QLatin1String("published");
    state.liveWindow = liveWindowOf(task.type, task.startTime, task.endTime);
    return state;
}

// Leaves finished and locked at their default of false, so whether a lesson can be selected
// depends on its published status alone.
TLTaskRowState rowStateOf(const TLLessonData& lesson, bool cached) {
    TLTaskRowState state;
    state.typeText = typeText(lesson.type);
    state.free = lesson.free == QLatin1String("1");
    state.cached = cached;
    state.published = lesson.status == QLatin1String("published");
    state.liveWindow = liveWindowOf(lesson.type, lesson.startTime, lesson.endTime);
    return state;
}

// Looks at the disk on each call, so the answer follows downloads and deletions without any state
// to refresh.
bool isLessonCached(const QString& taskId, const QString& courseId) {
    if (taskId.isEmpty())
        return false;
    return QFileInfo(TLTools::getDownloadPathWithLessonId(taskId, courseId, false) + QStringLiteral("movie.m3u8"))
        .isFile();
}

// Null without a member, which callers take as "no progress to show". Locked and unpublished tasks
// count too, and nextTask stays null when all are finished.
std::shared_ptr<TLLearnProgressData> learnProgressOf(const std::shared_ptr<TLMemberData>& member,
                                                     const QList<std::shared_ptr<TLPTaskData>>& tasks) {
    if (!member)
        return nullptr;
    auto progress = std::make_shared<TLLearnProgressData>();
    progress->member = member;
    int finished = 0;
    for (const std::shared_ptr<TLPTaskData>& task : tasks) {
        if (task->isFinished())
            ++finished;
        else if (!progress->nextTask)
            progress->nextTask = task;
    }
    const int count = int(tasks.size());
    progress->taskResultCount = QString::number(finished);
    progress->taskCount = QString::number(count);
    // Two of three tasks give 66.67 and so "67"; an empty plan gives "0" instead of dividing by
    // zero.
    progress->progress = QString::number(count ? int(std::lround(100.0 * finished / count)) : 0);
    progress->planProgressProgress = QStringLiteral("0");
    progress->planStudyTaskCount = QStringLiteral("0");
    return progress;
}

}  // namespace tl_directory
