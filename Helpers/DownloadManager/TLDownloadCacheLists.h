#pragma once

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Models/TLCourseData.h"
#include "os/foundation/Error.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TLDataCache;

// The three per-user cache lists of the downloads, kept in a school's data
// cache (so per school), under keys that start with the user id:
//   "<user>downloadingCache"       course id -> [course record, lessons waiting]
//   "<user>downloadCache"          course id -> [course record, lessons cached]
//   "<user>downloadCourseDataCache" course id -> course record
// Each value is the whole map, archived through os::KeyedArchiver; lesson
// lists start with their TLCourseData and go on with TLDownLessonsData.
//
// Every change reads a map, changes it and writes it back as one block on
// one serial queue shared by all owners, so writers on different threads
// never lose each other's changes. `done` (optional) then runs on the main
// thread with the error of the first list that the cache refused (for
// example a full disk): that list and those after it are as they were.
class TLDownloadCacheLists {
public:
    static inline const QString kErrorDomain = QStringLiteral("TLDownloadCacheListsErrorDomain");
    enum ErrorCode {
        NoCourseRecord = 1,  // a finished lesson whose course has no record in the lists
        BadRecord = 2,       // a record without the identifier the change needs
    };

    static QString downloadingCacheKey(const QString& userId) { return userId + QStringLiteral("downloadingCache"); }
    static QString downloadCacheKey(const QString& userId) { return userId + QStringLiteral("downloadCache"); }
    static QString downloadCourseDataCacheKey(const QString& userId) {
        return userId + QStringLiteral("downloadCourseDataCache");
    }

    // The lists of the current school (TLDataCache::sharedCache()) and user
    // (TLConfig's user data, userIdentifier), taken now.
    static TLDownloadCacheLists current();
    TLDownloadCacheLists(TLDataCache* cache, QString userId);

    const QString& userId() const { return userId_; }

    using Done = std::function<void(std::optional<os::Error> error)>;
    using LessonList = QList<std::shared_ptr<TLDownLessonsData>>;

    // The chooser's "缓存": stores the course record, and appends the
    // lessons to the course's waiting list (started with the course record
    // when the course has no list or an empty one).
    void addChosenLessons(std::shared_ptr<TLCourseData> course, LessonList lessons, Done done = {}) const;
    // The queue's finish update: the lesson (written with status 1) joins
    // the course's cached list (replacing an earlier entry of it), which
    // starts with the waiting list's course record (else the stored course
    // record) when the course has none; then it leaves the course's waiting
    // list, whose key goes when only the course record is left. In that
    // order, so that a kill between the two writes never loses the lesson.
    // An error: the cached list refused it (nothing changed); once the cached
    // list holds it, a refused waiting list only leaves it there till the
    // next restoreFinishedLessons().
    void finishLesson(std::shared_ptr<TLDownLessonsData> lesson, Done done = {}) const;
    // Course and classroom deletion: every course id leaves all three lists.
    void removeCourses(QStringList courseIds, Done done = {}) const;
    // The status list's delete on one tab (`finished`: the cached list, else
    // the waiting list): the lessons leave the course's list, which is
    // emptied when fewer than two elements remain; then the course record
    // goes when neither lesson list of the course holds anything.
    void removeLessons(QString courseId, QStringList lessonIds, bool finished, Done done = {}) const;

    // The start-up repair, against the user's lesson folders: a lesson whose
    // folder is whole (TLDownloadManager::isWholeLessonFolder) joins the
    // cached list when neither list holds it (its record then has only its
    // ids, status 1 and progress 1), and leaves the waiting list when the
    // cached list holds it too. Courses without a stored course record are
    // left alone.
    void restoreFinishedLessons(Done done = {}) const;

    // What the lists hold now: course id -> list (element 0 the course record).
    struct Lists {
        QMap<QString, QList<std::shared_ptr<TLBaseModel>>> downloading;
        QMap<QString, QList<std::shared_ptr<TLBaseModel>>> downloaded;
        QMap<QString, std::shared_ptr<TLCourseData>> courses;
    };
    // Reads the three lists in one block of the queue, after every change
    // asked for before; `callback` runs on the main thread.
    void readLists(std::function<void(Lists lists)> callback) const;

private:
    TLDataCache* cache_;
    QString userId_;
};
