/*
 * Keeps the per-user lists of waiting lessons, cached lessons and their courses, and keeps them in
 * step with the lesson folders on disk. Public changes copy what they need and queue a block that
 * reads whole maps, edits them and writes them back, then reports through finish. Folder deletions
 * go through a hidden name, so that restoreFinishedLessons can complete one that was cut short.
 * The order of writes matters throughout: it decides what a kill between two steps leaves for that
 * repair to find.
 */
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"

#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLUserData.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <cerrno>
#include <cstdio>

namespace {

// One queue for every owner: the lists of a school and user are one file
// each, whoever writes them.
os::Queue& listsQueue() {
    // A function-local static is built once, on first use, even when several threads arrive
    // together. Being serial, the queue runs one block at a time, which makes a read, edit and
    // write of a map a single step for the other blocks.
    static const std::shared_ptr<os::Queue> queue = os::makeSerialQueue(QStringLiteral("TLDownloadCacheLists"));
    return *queue;
}

// The result is posted to the main thread instead of being called from the lists queue. Without a
// `done` the outcome is dropped, errors included.
void finish(const TLDownloadCacheLists::Done& done, std::optional<os::Error> error = std::nullopt) {
    if (done)
        os::dispatchMain([done, error = std::move(error)] { done(error); });
}

os::Error listsError(TLDownloadCacheLists::ErrorCode code, const QString& description) {
    return os::Error(TLDownloadCacheLists::kErrorDomain, code, {{os::kLocalizedDescriptionKey, description}});
}

// A stored map; none reads as empty.
QVariantMap readMap(TLDataCache* cache, const QString& key) { return cache->cachedDataWithKey(key).toMap(); }

// The error of a list the cache refused; the stored list then is as it was.
std::optional<os::Error> writeMap(TLDataCache* cache, const QString& key, const QVariantMap& map) {
    return cache->cacheData(map, key);
}

// An element that does not unarchive as a lesson reads as an empty id, so withoutLessons keeps it
// unless the ids to remove include an empty one.
QString lessonIdOf(const QVariant& element) {
    const auto lesson = TLDownLessonsData::fromArchivedValue(element);
    return lesson ? lesson->Id : QString();
}

// The list without the lessons whose ids are in `ids` (element 0, the
// course record, always stays).
QVariantList withoutLessons(const QVariantList& list, const QStringList& ids) {
    // With [course, A, B, C] and the ids {B} the result is [course, A, C]. Repeated entries of an
    // id go together, and an empty list stays empty.
    QVariantList kept;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i == 0 || !ids.contains(lessonIdOf(list.at(i))))
            kept.append(list.at(i));
    }
    return kept;
}

// Starts at 1 to pass over the course record; an empty list or one with just the course gives no
// ids.
QStringList lessonIdsOf(const QVariantList& list) {
    QStringList ids;
    for (qsizetype i = 1; i < list.size(); ++i) ids.append(lessonIdOf(list.at(i)));
    return ids;
}

// A lesson folder on its way out is first moved aside, within its course
// folder, under a hidden name: from then on no start-up repair takes it for
// a cached lesson, and the repair finishes the deletion a kill cut short.
const QString kDeletedSuffix = QStringLiteral(".deleted");

// finishCutDeletions gets the lesson id back from this name by percent-decoding, so a change to
// the encoding here needs its match there.
QString lessonFolderName(const QString& lessonId) { return TLNetAPIClient::pathSegment(lessonId); }
QString deletedFolderName(const QString& lessonId) {
    return QLatin1Char('.') + lessonFolderName(lessonId) + kDeletedSuffix;
}

// Moves the lessons' folders aside (those that exist); the ids of the moved
// ones. A folder that cannot be moved puts the others back and is the error.
std::optional<os::Error> markForDeletion(const QString& courseFolder, const QStringList& lessonIds, QStringList& moved) {
    const QDir course(courseFolder);
    for (const QString& lessonId : lessonIds) {
        const QString from = course.filePath(lessonFolderName(lessonId));
        // A lesson without a folder, such as one still waiting for its first file, is no error. It
        // is left out of `moved`, so neither the way back nor the removal touches it.
        if (!QFileInfo(from).isDir())
            continue;
        const QString to = course.filePath(deletedFolderName(lessonId));
        // rename() cannot replace a folder that still has content, so the target name has to be
        // free first.
        QDir(to).removeRecursively();  // an earlier deletion's rest
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            // Saved before the loop below, whose own renames may overwrite errno.
            const int cause = errno;
            for (const QString& back : moved)
                std::rename(QFile::encodeName(course.filePath(deletedFolderName(back))).constData(),
                            QFile::encodeName(course.filePath(lessonFolderName(back))).constData());
            // After the way back nothing counts as moved, which keeps the caller from acting on
            // names that no longer exist.
            moved.clear();
            return os::fileWriteError(courseFolder, cause);
        }
        moved.append(lessonId);
    }
    return std::nullopt;
}

// The lists refused the deletion: the folders go back where they were.
void unmarkForDeletion(const QString& courseFolder, const QStringList& moved) {
    const QDir course(courseFolder);
    for (const QString& lessonId : moved)
        std::rename(QFile::encodeName(course.filePath(deletedFolderName(lessonId))).constData(),
                    QFile::encodeName(course.filePath(lessonFolderName(lessonId))).constData());
}

// The result of the removal is not reported. What cannot be deleted keeps its hidden name, and
// finishCutDeletions tries again at a later start while one of the lists still names the course.
void removeMarkedFolders(const QString& courseFolder, const QStringList& moved) {
    const QDir course(courseFolder);
    for (const QString& lessonId : moved) QDir(course.filePath(deletedFolderName(lessonId))).removeRecursively();
}

// The lessons leave the list under `key` (emptied when fewer than two
// elements remain), then the course record goes when neither lesson list
// of the course holds anything.
std::optional<os::Error> dropLessons(TLDataCache* cache, const QString& userId, const QString& courseId,
                                     const QStringList& lessonIds, const QString& key) {
    // A list that was not stored, or one without this course, is left unwritten; the check on the
    // course record below still runs.
    const QVariant stored = cache->cachedDataWithKey(key);
    if (stored.isValid()) {
        QVariantMap map = stored.toMap();
        if (map.contains(courseId)) {
            QVariantList kept = withoutLessons(map.value(courseId).toList(), lessonIds);
            // Taking A from [course, A] leaves [course], one element, which is stored as an empty
            // list. The key stays in the map on purpose: finishCutDeletions finds courses by these
            // keys even after the course record has gone.
            if (kept.size() < 2)
                kept.clear();
            map.insert(courseId, kept);
            if (std::optional<os::Error> error = writeMap(cache, key, map))
                return error;
        }
    }
    // Both lists are read again here, after the write above, so the lessons just dropped no longer
    // count. A course key with an empty list counts as holding nothing.
    const bool waits =
        !readMap(cache, TLDownloadCacheLists::downloadingCacheKey(userId)).value(courseId).toList().isEmpty();
    const bool cached = !readMap(cache, TLDownloadCacheLists::downloadCacheKey(userId)).value(courseId).toList().isEmpty();
    if (waits || cached)
        return std::nullopt;
    const QString coursesKey = TLDownloadCacheLists::downloadCourseDataCacheKey(userId);
    const QVariant courses = cache->cachedDataWithKey(coursesKey);
    if (!courses.isValid())
        return std::nullopt;
    QVariantMap map = courses.toMap();
    // remove() gives the number of entries taken out; at 0 the map is unchanged and needs no
    // write.
    if (map.remove(courseId) == 0)
        return std::nullopt;
    return writeMap(cache, coursesKey, map);
}

// Deletions a kill cut short after their folders were moved aside: the
// lessons leave both lists of their course and the folders go. The courses
// are those the lists name (a lesson list keeps its course's key when its
// last lesson goes).
std::optional<os::Error> finishCutDeletions(TLDataCache* cache, const QString& userId) {
    // All three maps are asked because a kill may have come after the course record was dropped
    // but before the folders were removed; the lesson lists' keys then still lead to the course.
    QStringList courseIds = readMap(cache, TLDownloadCacheLists::downloadingCacheKey(userId)).keys();
    courseIds += readMap(cache, TLDownloadCacheLists::downloadCacheKey(userId)).keys();
    courseIds += readMap(cache, TLDownloadCacheLists::downloadCourseDataCacheKey(userId)).keys();
    courseIds.removeDuplicates();
    // Matches names that start with a dot and end in the suffix. The listing below needs
    // QDir::Hidden as well, since dot names are otherwise left out.
    const QStringList marked{QStringLiteral(".*") + kDeletedSuffix};
    for (const QString& courseId : courseIds) {
        const std::optional<QString> folder = TLDownloadTasks::courseFolder(userId, courseId);
        if (!folder)
            continue;
        QStringList lessonIds;
        // Takes off the leading dot and the suffix: ".42.deleted" has 11 characters, the suffix 8,
        // so mid(1, 2) gives "42", which is then decoded to the lesson id.
        for (const QString& name :
             QDir(*folder).entryList(marked, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            lessonIds.append(QUrl::fromPercentEncoding(name.mid(1, name.size() - 1 - kDeletedSuffix.size()).toUtf8()));
        if (lessonIds.isEmpty())
            continue;
        // The folder name does not say which list the deletion was for, so the lessons are taken
        // out of both.
        for (const QString& key :
             {TLDownloadCacheLists::downloadCacheKey(userId), TLDownloadCacheLists::downloadingCacheKey(userId)}) {
            if (std::optional<os::Error> error = dropLessons(cache, userId, courseId, lessonIds, key))
                return error;
        }
        // Reached only when both lists took the change. After an error the marked folders stay,
        // and the next run of the repair finds them again.
        removeMarkedFolders(*folder, lessonIds);
    }
    return std::nullopt;
}

// Called for its effect, so the schemas are discarded. The constructor runs it, which puts it
// ahead of any list read through an object of this class.
void registerClasses() {
    // Unarchiving rebuilds only registered classes.
    (void)TLCourseData::modelSchema();
    (void)TLDownLessonsData::modelSchema();
}

}  // namespace

// User and cache are fixed in the object, so a block queued before a change of login still works
// on the lists of the user it was made for. With nobody logged in the user id is empty and the
// keys have no prefix.
TLDownloadCacheLists TLDownloadCacheLists::current() {
    const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
    return TLDownloadCacheLists(TLDataCache::sharedCache(), user ? user->userIdentifier : QString());
}

// The cache is held as a plain pointer and copied into the queued blocks, so it has to outlive
// them; the lists object itself need not, as the blocks do not capture it.
TLDownloadCacheLists::TLDownloadCacheLists(TLDataCache* cache, QString userId)
    : cache_(cache), userId_(std::move(userId)) {
    registerClasses();
}

void TLDownloadCacheLists::addChosenLessons(std::shared_ptr<TLCourseData> course, LessonList lessons, Done done) const {
    if (!course || course->courseId.isEmpty()) {
        finish(done, listsError(BadRecord, QStringLiteral("The course record has no course id")));
        return;
    }
    // The copies are made on the calling thread, before the block is queued, so that the caller
    // may go on changing its records while the queue archives them. Null entries are dropped here.
    LessonList copies;
    for (const auto& lesson : lessons) {
        if (lesson)
            copies.append(lesson->copy());
    }
    listsQueue().async([cache = cache_, userId = userId_, course = course->copy(), copies, done] {
        const QString courseId = course->courseId;
        const QVariant courseValue = TLCourseData::archivedValue(course);

        QVariantMap courses = readMap(cache, downloadCourseDataCacheKey(userId));
        // A course record already stored is replaced by the newer one. This map is written ahead
        // of the waiting list because restoreFinishedLessons walks the course records: a kill in
        // between leaves a course without new lessons, not lessons the repair would pass over.
        courses.insert(courseId, courseValue);
        if (std::optional<os::Error> error = writeMap(cache, downloadCourseDataCacheKey(userId), courses)) {
            finish(done, std::move(error));
            return;
        }

        QVariantMap downloading = readMap(cache, downloadingCacheKey(userId));
        QVariantList list = downloading.value(courseId).toList();
        // Keeps the course record at element 0. An empty list with lessons A and B becomes
        // [course, A, B]; an existing [course, A] with B added becomes [course, A, B] and keeps
        // its old course record.
        if (list.isEmpty())
            list.append(courseValue);
        for (const auto& lesson : copies) list.append(TLDownLessonsData::archivedValue(lesson));
        downloading.insert(courseId, list);
        finish(done, writeMap(cache, downloadingCacheKey(userId), downloading));
    });
}

void TLDownloadCacheLists::finishLesson(std::shared_ptr<TLDownLessonsData> lesson, Done done) const {
    if (!lesson || lesson->courseId.isEmpty() || lesson->Id.isEmpty()) {
        finish(done, listsError(BadRecord, QStringLiteral("The lesson record has no course or lesson id")));
        return;
    }
    // Status 1 is set on a copy, so the caller's object keeps the status it had.
    std::shared_ptr<TLDownLessonsData> finished = lesson->copy();
    finished->downloadStatus = 1;
    listsQueue().async([cache = cache_, userId = userId_, finished, done] {
        const QString courseId = finished->courseId;
        QVariantMap downloading = readMap(cache, downloadingCacheKey(userId));
        QVariantMap downloaded = readMap(cache, downloadCacheKey(userId));
        const QVariantList waiting = downloading.value(courseId).toList();
        QVariantList cached = downloaded.value(courseId).toList();
        // A new cached list needs a course record for element 0. value(0) gives an invalid variant
        // on an empty waiting list instead of failing, and the stored course record is then the
        // second choice. With neither, nothing has been written yet when the error is reported.
        if (cached.isEmpty()) {
            QVariant courseValue = waiting.value(0);
            if (!TLCourseData::fromArchivedValue(courseValue))
                courseValue = readMap(cache, downloadCourseDataCacheKey(userId)).value(courseId);
            if (!TLCourseData::fromArchivedValue(courseValue)) {
                finish(done, listsError(NoCourseRecord, QStringLiteral("The lesson's course has no record")));
                return;
            }
            cached.append(courseValue);
        }
        // Into the cached list first: a kill between the two writes leaves
        // the lesson in both lists, never in neither.
        cached = withoutLessons(cached, {finished->Id});
        // The earlier entry of this id is already out, so the lesson ends up last and only once:
        // finishing A with [course, A, B] cached gives [course, B, A].
        cached.append(TLDownLessonsData::archivedValue(finished));
        downloaded.insert(courseId, cached);
        if (std::optional<os::Error> error = writeMap(cache, downloadCacheKey(userId), downloaded)) {
            finish(done, std::move(error));
            return;
        }
        if (downloading.contains(courseId)) {
            // From [course, A], finishing A leaves one element and the course's key is removed;
            // from [course, A, B] it leaves [course, B]. Unlike dropLessons, no empty list is
            // stored here.
            const QVariantList kept = withoutLessons(waiting, {finished->Id});
            if (kept.size() < 2)
                downloading.remove(courseId);
            else
                downloading.insert(courseId, kept);
            // The lesson is cached all the same; the next start takes it off.
            if (std::optional<os::Error> error = writeMap(cache, downloadingCacheKey(userId), downloading))
                qWarning("A cached lesson stays in the waiting list until the next start: %s",
                         qPrintable(error->localizedDescription()));
        }
        finish(done);
    });
}

void TLDownloadCacheLists::removeCourses(QStringList courseIds, Done done) const {
    listsQueue().async([cache = cache_, userId = userId_, courseIds, done] {
        // The course records come last, so when one of the lesson lists is refused the course
        // record is still there and the same call can be repeated.
        for (const QString& key :
             {downloadingCacheKey(userId), downloadCacheKey(userId), downloadCourseDataCacheKey(userId)}) {
            const QVariant stored = cache->cachedDataWithKey(key);
            if (!stored.isValid())
                continue;  // a missing list: nothing to remove
            QVariantMap map = stored.toMap();
            bool changed = false;
            // `|=` does not short-circuit, so remove() runs for each id even after one has already
            // changed the map.
            for (const QString& courseId : courseIds) changed |= map.remove(courseId) > 0;
            // An unchanged map is not written, so ids that are not in a list cannot make the call
            // fail on a full disk.
            if (!changed)
                continue;
            if (std::optional<os::Error> error = writeMap(cache, key, map)) {
                finish(done, std::move(error));
                return;
            }
        }
        finish(done);
    });
}

void TLDownloadCacheLists::removeLessons(QString courseId, QStringList lessonIds, bool finished, Done done) const {
    listsQueue().async([cache = cache_, userId = userId_, courseId, lessonIds, finished, done] {
        // Folders aside first, lists next, folders last: a kill at any point
        // leaves the lessons listed and whole, or on their way out.
        const std::optional<QString> folder = TLDownloadTasks::courseFolder(userId, courseId);
        QStringList moved;
        // Without a course folder there is nothing to move, and only the lists change.
        if (folder) {
            if (std::optional<os::Error> error = markForDeletion(*folder, lessonIds, moved)) {
                finish(done, std::move(error));
                return;
            }
        }
        // Only the list of the tab in question loses the lessons, yet dropLessons looks at both
        // lists before it lets the course record go.
        const QString key = finished ? downloadCacheKey(userId) : downloadingCacheKey(userId);
        if (std::optional<os::Error> error = dropLessons(cache, userId, courseId, lessonIds, key)) {
            // The lessons are still listed, so their folders get their real names back; `moved`
            // holds just those that were renamed.
            if (folder)
                unmarkForDeletion(*folder, moved);
            finish(done, std::move(error));
            return;
        }
        if (folder)
            removeMarkedFolders(*folder, moved);
        finish(done);
    });
}

void TLDownloadCacheLists::restoreFinishedLessons(Done done) const {
    listsQueue().async([cache = cache_, userId = userId_, done] {
        // Has to come before the maps are read below, because it writes the same lists: maps read
        // earlier would bring the deleted lessons back when they are written.
        if (std::optional<os::Error> error = finishCutDeletions(cache, userId)) {
            finish(done, std::move(error));
            return;
        }
        QVariantMap downloading = readMap(cache, downloadingCacheKey(userId));
        QVariantMap downloaded = readMap(cache, downloadCacheKey(userId));
        const QVariantMap courses = readMap(cache, downloadCourseDataCacheKey(userId));
        bool waitingChanged = false;
        bool cachedChanged = false;
        for (auto course = courses.begin(); course != courses.end(); ++course) {
            const QString& courseId = course.key();
            const std::optional<QString> folder = TLDownloadTasks::courseFolder(userId, courseId);
            // Without a usable course record a new cached list would have no valid element 0, so
            // such a course is passed over.
            if (!folder || !TLCourseData::fromArchivedValue(course.value()))
                continue;
            const QVariantList waiting = downloading.value(courseId).toList();
            QVariantList cached = downloaded.value(courseId).toList();
            // Ids as they were before the loop. They need no update while `cached` grows, because
            // a folder name occurs once in a listing.
            const QStringList waitingIds = lessonIdsOf(waiting);
            const QStringList cachedIds = lessonIdsOf(cached);
            QStringList cachedAndWaiting;
            // Listed without QDir::Hidden, so folders moved aside for deletion do not show up as
            // lessons.
            for (const QString& lessonId : QDir(*folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                // What a write cut short by a kill left behind goes, whatever the lists say.
                os::paths::removeWriteLeftovers(*folder + '/' + lessonId);
                const bool waits = waitingIds.contains(lessonId);
                const bool isCached = cachedIds.contains(lessonId);
                // One list only: the queue or the screens know what to do with it.
                if (waits != isCached || !TLDownloadManager::isWholeLessonFolder(*folder + '/' + lessonId + '/'))
                    continue;
                // As both flags are equal here, a waiting lesson is also a cached one: it only has
                // to leave the waiting list, which is done once for the course after the loop.
                if (waits) {
                    cachedAndWaiting.append(lessonId);
                    continue;
                }
                auto lesson = std::make_shared<TLDownLessonsData>();
                lesson->Id = lessonId;
                lesson->courseId = courseId;
                lesson->downloadStatus = 1;
                lesson->progress = 1;
                // The first restored lesson of a course starts the list with the course record;
                // later ones find it filled. Two whole folders A and B thus give [course, A, B].
                if (cached.isEmpty())
                    cached.append(waiting.isEmpty() ? course.value() : waiting.first());
                cached.append(TLDownLessonsData::archivedValue(lesson));
                downloaded.insert(courseId, cached);
                cachedChanged = true;
            }
            if (!cachedAndWaiting.isEmpty()) {
                // The same rule as in finishLesson: a list left with only the course record loses
                // its key, a longer one is stored again.
                const QVariantList kept = withoutLessons(waiting, cachedAndWaiting);
                if (kept.size() < 2)
                    downloading.remove(courseId);
                else
                    downloading.insert(courseId, kept);
                waitingChanged = true;
            }
        }
        // The cached list first, as the finish update writes them.
        if (cachedChanged) {
            if (std::optional<os::Error> error = writeMap(cache, downloadCacheKey(userId), downloaded)) {
                finish(done, std::move(error));
                return;
            }
        }
        // When no waiting list changed there is no write, and the repair reports success.
        finish(done, waitingChanged ? writeMap(cache, downloadingCacheKey(userId), downloading) : std::nullopt);
    });
}

// Running on the same queue, the read sees whole changes only. The result is built there and
// handed over complete, so the main thread does no unarchiving.
void TLDownloadCacheLists::readLists(std::function<void(Lists lists)> callback) const {
    listsQueue().async([cache = cache_, userId = userId_, callback = std::move(callback)] {
        Lists lists;
        // The lists are typed by the base model because element 0 is a course and the rest are
        // lessons. Elements that hold no archivable object are skipped.
        const auto readLessonLists = [&](const QString& key, QMap<QString, QList<std::shared_ptr<TLBaseModel>>>& out) {
            const QVariantMap map = readMap(cache, key);
            for (auto it = map.begin(); it != map.end(); ++it) {
                QList<std::shared_ptr<TLBaseModel>> list;
                for (const QVariant& element : it.value().toList()) {
                    if (element.canConvert<os::ArchivablePtr>())
                        list.append(std::dynamic_pointer_cast<TLBaseModel>(element.value<os::ArchivablePtr>()));
                }
                out.insert(it.key(), list);
            }
        };
        readLessonLists(downloadingCacheKey(userId), lists.downloading);
        readLessonLists(downloadCacheKey(userId), lists.downloaded);
        const QVariantMap courses = readMap(cache, downloadCourseDataCacheKey(userId));
        for (auto it = courses.begin(); it != courses.end(); ++it) {
            // Records that do not unarchive as a course are left out, so the map holds no null
            // course.
            if (auto course = TLCourseData::fromArchivedValue(it.value()))
                lists.courses.insert(it.key(), course);
        }
        if (callback)
            os::dispatchMain([callback, lists = std::move(lists)] { callback(lists); });
    });
}
