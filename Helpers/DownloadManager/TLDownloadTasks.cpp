/*
 * Runs lesson downloads one at a time and the loopback HTTP server that plays the cached files.
 * Each queued lesson gets a manager kept under its Id, and m_downloadingVideo marks the one whose
 * turn it is; a new lesson starts only while that is empty. The manager's callbacks drive the
 * queue: a stop or failure moves on to the next waiting lesson, while a finish first has the cache
 * lists record the lesson. Deleting a course stops the queue, updates the lists, drops the files
 * and starts the queue again. Answers that arrive later hold a weak m_alive, so they do nothing
 * once the queue object is gone.
 */
#include "Helpers/DownloadManager/TLDownloadTasks.h"

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLScreenHooks.h"
#include "Helpers/TLTools.h"
#include "Models/TLCourseData.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/LocalFileServer.h"
#include "os/net/Reachability.h"
#include "os/ui/Application.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>

namespace {
// Holds the one queue behind a function-local static, so it can be destroyed by
// resetDownloadTasks() and made afresh by the next shareTasks().
std::unique_ptr<TLDownloadTasks>& sharedSlot() {
    static std::unique_ptr<TLDownloadTasks> tasks;
    return tasks;
}

QString currentSiteUrl() {
    const std::shared_ptr<TLSiteData>& site = TLConfig::sharedConfig()->siteData();
    return site ? site->url.toString() : QString();
}

// The first path segment of every address the media server answers: 128
// random bits, new in each run of the app.
const QString& mediaServerSecret() {
    static const QString secret = [] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    }();
    return secret;
}

// The port of the running media server, 0 when none runs; read by the
// playlist rewrite on its own thread.
std::atomic<int>& servedPort() {
    // Atomic because startHttpServer() and stopHttpServer() write it while the rewrite thread may
    // be reading it.
    static std::atomic<int> port{0};
    return port;
}

// The port the media server listens on first: the user default, 0 for a free one.
int listenPort() {
    bool ok = false;
    const int port = os::UserDefaults::standard().value(TLDownloadTasks::kMediaServerPortKey).toInt(&ok);
    // A missing, non-numeric or out-of-range setting falls back to the default: 70000 does, while
    // 0 passes the test and asks for a free port.
    return ok && port >= 0 && port < 65536 ? port : TLDownloadTasks::kDefaultMediaServerPort;
}

// Removes a folder on a background queue; a failure leaves it, as nothing
// is waiting for the answer.
void removeFolderLater(const QString& folder) {
    // The path is captured by value, so the job does not depend on the queue object still existing
    // when it runs.
    os::globalQueue().async([folder] { QDir(folder).removeRecursively(); });
}
}  // namespace

TLDownloadTasks* TLDownloadTasks::shareTasks() {
    if (!sharedSlot())
        sharedSlot().reset(new TLDownloadTasks);
    return sharedSlot().get();
}

// Destroying the queue stops its server and expires m_alive, which turns callbacks still pending
// into no-ops.
void TLDownloadTasks::resetDownloadTasks() { sharedSlot().reset(); }

TLDownloadTasks::TLDownloadTasks() {
    // The single handler of the monitor: this rule replaces the one installed at launch.
    std::weak_ptr<int> alive = m_alive;
    // The shared monitor keeps this handler after the queue is destroyed, hence the check of
    // `alive` before `this` is used.
    os::net::Reachability::shared().setChangeHandler([this, alive](os::net::Reachability::Status status) {
        if (alive.lock())
            reachabilityChanged(int(status));
    });
}

// A queue that goes away takes its server with it: nothing else could stop it.
TLDownloadTasks::~TLDownloadTasks() { stopHttpServer(); }

// Starts a fresh server, replacing a running one, and returns the error of the last attempt if it
// could not listen. m_httpServer and the published port are set only after a successful start, so
// after a failure no server is held and servedPort() reads 0.
std::optional<os::Error> TLDownloadTasks::startHttpServer() {
    stopHttpServer();
    auto server = std::make_unique<os::net::LocalFileServer>();
    server->mountFolder(QLatin1Char('/') + mediaServerSecret() + QLatin1Char('/'),
                        QDir(os::paths::documentsDir()).filePath(QStringLiteral("Downloads")), std::chrono::seconds(0));
    // Limits the server to the online-play folder and, with a user logged in, that user's folder.
    // The list is built for whoever is logged in at this moment; other users' folders under
    // "Downloads" stay out of it.
    QStringList served{kOnlinePlayFolderName};
    if (const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
        user && !user->userIdentifier.isEmpty())
        served.append(TLNetAPIClient::pathSegment(user->userIdentifier));
    server->serveOnly(served);
    // Playlists on disk carry the fixed stored prefix, not the port and secret of this run, so the
    // server is told which prefix to replace while serving them.
    server->servePlaylistAddressesHere({storedAddress(QString())});

    // A port used earlier by this queue comes first, so that addresses already handed out keep
    // working after a restart; the setting counts only for the first start.
    const int first = m_serverPort ? m_serverPort : listenPort();
    std::optional<os::Error> error = server->start(first);
    // Only a taken port is retried, with 0 letting the system choose a free one. Other errors are
    // returned as they are, and a first attempt that already asked for port 0 is not repeated.
    if (error && first != 0 && error->userInfo().value(os::net::LocalFileServer::kErrnoKey).toInt() == EADDRINUSE) {
        error = server->start(0);
        if (!error)
            qWarning("The media server's port %d is taken: it listens on port %d.", first, server->port());
    }
    if (error)
        return error;
    // stopHttpServer() leaves m_serverPort alone and clears only servedPort(): the first remembers
    // what to try next, the second tells whether a server runs now.
    m_serverPort = server->port();
    servedPort().store(m_serverPort);
    m_httpServer = std::move(server);
    return std::nullopt;
}

void TLDownloadTasks::stopHttpServer() {
    if (!m_httpServer)
        return;
    m_httpServer->stop();
    m_httpServer.reset();
    servedPort().store(0);
}

// The port written into stored addresses. It comes from the setting, not from the running server,
// and a setting of 0 becomes the default because an address on disk needs a definite number.
int TLDownloadTasks::mediaServerPort() {
    const int port = listenPort();
    return port > 0 ? port : kDefaultMediaServerPort;
}

QString TLDownloadTasks::storedAddress(const QString& path) {
    // The path is appended after arg() has run, so percent escapes in it are not mistaken for
    // placeholders.
    return QStringLiteral("http://127.0.0.1:%1/").arg(mediaServerPort()) + path;
}

QString TLDownloadTasks::servedAddress(const QString& address) {
    const QString stored = storedAddress(QString());
    if (!address.startsWith(stored))
        return address;
    const int running = servedPort().load();
    const int port = running ? running : mediaServerPort();
    const QString served = QStringLiteral("http://127.0.0.1:%1/%2/").arg(port).arg(mediaServerSecret());
    // Already served (on the port the addresses on disk name, it starts alike).
    if (address.startsWith(served))
        return address;
    return served + address.mid(stored.size());
}

QString TLDownloadTasks::m3u8URLKey(const QString& siteUrl, const QString& lessonId) {
    // Both values go into one arg() call, so a "%2" inside the site address is not replaced by the
    // lesson id.
    return QStringLiteral("%1_m3u8URL_%2").arg(siteUrl, lessonId);
}

// Gives no folder when either id is empty: a path lacking the course part would name the user's
// whole folder, and deleteFile() removes what it gets recursively.
std::optional<QString> TLDownloadTasks::courseFolder(const QString& userId, const QString& courseId) {
    if (userId.isEmpty() || courseId.isEmpty())
        return std::nullopt;
    return os::paths::documentsDir() + QStringLiteral("/Downloads/") +
           TLNetAPIClient::formatPath(u"%1/%2", {userId, courseId});
}

bool TLDownloadTasks::isCurrent(const std::shared_ptr<TLDownLessonsData>& lesson) const {
    // Compares Ids, not pointers, since the same lesson can arrive as a different object.
    return m_downloadingVideo && lesson && m_downloadingVideo->Id == lesson->Id;
}

void TLDownloadTasks::removeFromQueue(const QString& lessonId) {
    // Drops every entry with this Id; downloadVideoWithArray() appends without looking for
    // duplicates, so there can be several.
    m_downloadingArray.removeIf([&](const auto& queued) { return queued && queued->Id == lessonId; });
}

std::shared_ptr<TLDownloadManager> TLDownloadTasks::creatDownloadTaskWith(
    const std::shared_ptr<TLDownLessonsData>& lesson) {
    std::shared_ptr<TLDownloadManager> manager = m_taskDictionary.value(lesson->Id);
    if (!manager) {
        manager = TLDownloadManager::initWithDownloadLesson(lesson);
        m_taskDictionary.insert(lesson->Id, manager);
    }
    // Set again even on an existing manager, because stopAllDownload() and deleteFile() clear its
    // downloadStop.
    managerCallBackWtih(manager);
    return manager;
}

// Connects a manager to the queue. The callbacks are stored in the manager itself, so they hold it
// weakly; a strong pointer would form a cycle and it would never be freed.
void TLDownloadTasks::managerCallBackWtih(const std::shared_ptr<TLDownloadManager>& manager) {
    std::weak_ptr<TLDownloadManager> weak = manager;
    std::weak_ptr<int> alive = m_alive;
    manager->downloadDidStart = [weak](const std::shared_ptr<TLDownLessonsData>& lesson, double progress) {
        if (auto m = weak.lock()) {
            // The progress first: a status callback redraws with it.
            lesson->progress = progress;
            m->setStatus(Downloading);
        }
    };
    manager->downloadFinish = [this, weak, alive](const std::shared_ptr<TLDownLessonsData>& lesson) {
        auto m = weak.lock();
        if (m && alive.lock())
            handleDownloadedDataWith(lesson, m->userId());
    };
    manager->downloadStop = [this, alive](const std::shared_ptr<TLDownLessonsData>& lesson) {
        // A lesson that is not current can be stopped too, for example by pausing a waiting one;
        // that must not take the turn from the lesson that is running.
        if (alive.lock() && isCurrent(lesson))
            downloadNextData();
    };
    manager->downloadFail = [this, weak, alive](const std::shared_ptr<TLDownLessonsData>& lesson) {
        auto m = weak.lock();
        if (!m || !alive.lock())
            return;
        // Marked before moving on: downloadNextData() picks only Waiting lessons, so a failed one
        // is not retried at once in an endless loop.
        m->setStatus(Failed);
        if (!isCurrent(lesson))
            return;
        const std::optional<os::Error>& error = m->error();
        if (error && error->domain() == os::kCocoaErrorDomain &&
            error->code() == os::net::DownloadSession::kFileWriteOutOfSpaceError) {
            // A full disk fails every lesson alike: the rest waits, paused.
            m_downloadingVideo.reset();
            for (const auto& queued : QList(m_downloadingArray)) {
                const auto other = m_taskDictionary.value(queued->Id);
                if (other && other != m && other->status() == Waiting)
                    other->setStatus(Paused);
            }
            return;
        }
        downloadNextData();
    };
}

void TLDownloadTasks::downloadVideoWithArray(const QList<std::shared_ptr<TLDownLessonsData>>& lessons) {
    // Lessons are queued first, then given managers, and the head of the whole queue starts if
    // nothing is current. The empty check keeps first() from being called on an empty list.
    m_downloadingArray.append(lessons);
    if (m_downloadingArray.isEmpty())
        return;
    for (const auto& lesson : lessons)
        creatDownloadTaskWith(lesson);
    if (!m_downloadingVideo)
        downloadLessonWithManger(creatDownloadTaskWith(m_downloadingArray.first()));
}

void TLDownloadTasks::startDownloadVideo(const std::shared_ptr<TLDownLessonsData>& lesson) {
    const auto manager = creatDownloadTaskWith(lesson);
    const bool queued = std::any_of(m_downloadingArray.begin(), m_downloadingArray.end(),
                                    [&](const auto& l) { return l && l->Id == lesson->Id; });
    if (!queued)
        m_downloadingArray.append(lesson);
    if (m_downloadingVideo)
        manager->setStatus(Waiting);
    else
        downloadLessonWithManger(manager);
}

void TLDownloadTasks::pauseDownloadWithLesson(const std::shared_ptr<TLDownLessonsData>& lesson) {
    const auto manager = creatDownloadTaskWith(lesson);
    // The status is set before the stop, so the lesson already reads Paused when downloadStop
    // looks for the next Waiting one.
    manager->setStatus(Paused);
    manager->stopDownloadVideo();
}

void TLDownloadTasks::downloadLessonWithManger(const std::shared_ptr<TLDownloadManager>& manager) {
    manager->setStatus(Starting);
    // Set before the start, so that a failure or stop reported from within it passes isCurrent()
    // and the queue moves on.
    m_downloadingVideo = manager->lesson();
    manager->startDownloadVideo();
}

// Gives up the current turn and starts the first Waiting lesson in queue order: with statuses
// Failed, Paused, Waiting, the third starts. If none is waiting, m_downloadingVideo stays empty
// and the next start call can begin at once.
void TLDownloadTasks::downloadNextData() {
    m_downloadingVideo.reset();
    // Walks a copy, since the status callbacks and the start inside the loop may change the queue.
    for (const auto& lesson : QList(m_downloadingArray)) {
        if (!lesson)
            continue;
        const auto manager = m_taskDictionary.value(lesson->Id);
        if (manager && manager->status() == Waiting) {
            managerCallBackWtih(manager);
            downloadLessonWithManger(manager);
            return;
        }
    }
}

// Stops the current run and marks the queued lessons Paused. Returns false, leaving the statuses
// untouched, when no run is in progress.
bool TLDownloadTasks::stopAllDownload() {
    const std::shared_ptr<TLDownloadManager> current =
        m_downloadingVideo ? m_taskDictionary.value(m_downloadingVideo->Id) : nullptr;
    if (!current || !current->isDownloading())
        return false;
    // Stopping it must not start the next lesson.
    current->downloadStop = nullptr;
    m_downloadingVideo.reset();
    current->stopDownloadVideo();
    for (const auto& lesson : QList(m_downloadingArray)) {
        if (const auto manager = lesson ? m_taskDictionary.value(lesson->Id) : nullptr)
            manager->setStatus(Paused);
    }
    return true;
}

// Puts the queued lessons other than the current one back to Waiting, paused and failed ones
// included, then starts the head of the queue if nothing is current.
void TLDownloadTasks::startAllDownload() {
    for (const auto& lesson : QList(m_downloadingArray)) {
        if (!lesson || isCurrent(lesson))
            continue;
        if (const auto manager = m_taskDictionary.value(lesson->Id))
            manager->setStatus(Waiting);
    }
    // Creates managers for lessons that have none and restores the downloadStop callback that
    // stopAllDownload() cleared.
    for (const auto& lesson : QList(m_downloadingArray)) {
        if (lesson)
            creatDownloadTaskWith(lesson);
    }
    if (!m_downloadingVideo && !m_downloadingArray.isEmpty())
        downloadLessonWithManger(creatDownloadTaskWith(m_downloadingArray.first()));
}

void TLDownloadTasks::handleDownloadedDataWith(const std::shared_ptr<TLDownLessonsData>& lesson,
                                               const QString& userId) {
    // The lists belong to the user who queued the lesson, even if another has logged in since; the
    // logged-in user serves only when none was recorded.
    const TLDownloadCacheLists lists(TLDataCache::sharedCache(), userId.isEmpty() ? TLDownloadManager::loggedInUserId() : userId);
    std::weak_ptr<TLDownloadManager> weak = m_taskDictionary.value(lesson->Id);
    std::weak_ptr<int> alive = m_alive;
    // The lesson counts as cached once the lists took it, not before.
    lists.finishLesson(lesson, [this, alive, weak, lesson](std::optional<os::Error> error) {
        const std::shared_ptr<TLDownloadManager> m = weak.lock();
        // Deleted meanwhile: nothing of it is shown any more.
        if (!alive.lock() || !m || m_taskDictionary.value(lesson->Id) != m)
            return;
        if (error) {
            // Ends in the downloadFail callback, which marks the lesson Failed and moves the queue
            // on; the lesson stays queued, so startAllDownload() can try it again.
            m->failRun(std::move(*error));
            return;
        }
        os::UserDefaults& defaults = os::UserDefaults::standard();
        defaults.setValue(m3u8URLKey(currentSiteUrl(), lesson->Id), m->info().segmentUrl.value(0));
        defaults.synchronize();
        m->setStatus(Finished);
        removeFromQueue(lesson->Id);
        // The local `m` may now be the last owner of the manager. The lesson leaves queue and
        // dictionary before the notification is posted, so observers find it gone from both.
        m_taskDictionary.remove(lesson->Id);
        os::NotificationCenter::defaultCenter().post(kDownloadOKNotification);
        // Checked only now because recording the lesson is asynchronous and another may have
        // become current by then; in that case its run must not be disturbed.
        if (isCurrent(lesson))
            downloadNextData();
        presentNotificationWithData(lesson);
    });
}

void TLDownloadTasks::presentNotificationWithData(const std::shared_ptr<TLDownLessonsData>& lesson) {
    os::Application* application = os::Application::shared();
    if (!application)
        return;
    os::LocalNotification notification;
    notification.fireDate = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(os::clock::wallNow().time_since_epoch()).count());
    notification.alertBody = QStringLiteral("[%1]下载完成").arg(lesson->title);
    // Presented now: handed to the app as the system hands a due notification.
    application->receiveLocalNotification(notification);
}

void TLDownloadTasks::removeDownloadLessonData(const std::shared_ptr<TLDownLessonsData>& lesson) {
    if (!lesson)
        return;
    if (const auto manager = m_taskDictionary.value(lesson->Id))
        manager->deleteDownloadVideo();
    // Dropping the manager also makes an unfinished handleDownloadedDataWith() answer for this
    // lesson return without effect.
    m_taskDictionary.remove(lesson->Id);
    os::UserDefaults& defaults = os::UserDefaults::standard();
    defaults.remove(m3u8URLKey(currentSiteUrl(), lesson->Id));
    defaults.synchronize();
    // courseFolder() serves only as a test here: without a lesson id, a course id and a logged-in
    // user, no path is built and nothing is removed from disk.
    if (lesson->Id.isEmpty() || !courseFolder(TLDownloadManager::loggedInUserId(), lesson->courseId))
        return;
    removeFolderLater(TLTools::getDownloadPathWithLessonId(lesson->Id, lesson->courseId, false));
}

void TLDownloadTasks::deleteDownloadFileWithCourseId(const QString& courseId) {
    stopAllDownload();
    std::weak_ptr<int> alive = m_alive;
    // Files are deleted and the queue restarted only after the lists have answered, so the lesson
    // files stay in place while the lists are being changed.
    TLDownloadCacheLists::current().removeCourses({courseId}, [this, alive, courseId](std::optional<os::Error>) {
        if (!alive.lock())
            return;
        deleteFile(courseId);
        startAllDownload();
    });
}

void TLDownloadTasks::deleteDownloadFileWithClassroomId(const QString& classroomId) {
    stopAllDownload();
    std::weak_ptr<int> alive = m_alive;
    // Taken before the request, so the reply changes the lists that were current when the deletion
    // was asked for.
    const TLDownloadCacheLists lists = TLDownloadCacheLists::current();
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("ClassRoom/getClassRoomCoursesAndProgress"), QString(),
        {{QStringLiteral("classRoomId"), classroomId}}, TLNetAPIClient::GET,
        [this, alive, lists](QJsonValue reply, std::optional<os::Error> error) {
            if (!alive.lock())
                return;
            if (error) {
                // Nothing is deleted; the downloads stopped for it go on.
                startAllDownload();
                return;
            }
            QStringList courseIds;
            const auto courses = TLCourseData::modelsFromJSONArray(reply.toObject().value(QStringLiteral("courses")));
            // A reply without a readable course list counts as an empty one: no folder is deleted
            // and the queue still restarts.
            for (const auto& course : courses.value_or(TLCourseData::List{})) {
                if (course && !course->courseId.isEmpty())
                    courseIds.append(course->courseId);
            }
            lists.removeCourses(courseIds, [this, alive, courseIds](std::optional<os::Error>) {
                if (!alive.lock())
                    return;
                for (const QString& courseId : courseIds) deleteFile(courseId);
                startAllDownload();
            });
        });
}

// Takes a course's lessons out of the queue and dictionary, then removes its folder for the
// logged-in user in the background. Does not start another lesson; the callers do so once their
// courses are done.
void TLDownloadTasks::deleteFile(const QString& courseId) {
    QList<std::shared_ptr<TLDownLessonsData>> dropped;
    for (const auto& lesson : QList(m_downloadingArray)) {
        if (lesson && lesson->courseId == courseId) {
            // A lesson may have become current again while the lists or the request were pending.
            // Its downloadStop is cleared first, as it could otherwise start another lesson,
            // perhaps one of the course being deleted.
            if (const auto manager = m_taskDictionary.value(lesson->Id); manager && isCurrent(lesson)) {
                manager->downloadStop = nullptr;
                manager->stopDownloadVideo();
                m_downloadingVideo.reset();
            }
            m_taskDictionary.remove(lesson->Id);
            dropped.append(lesson);
        }
    }
    m_downloadingArray.removeIf([&](const auto& lesson) { return dropped.contains(lesson); });
    if (const std::optional<QString> folder = courseFolder(TLDownloadManager::loggedInUserId(), courseId))
        removeFolderLater(*folder);
}

// Cellular stops the downloads before the user is asked, so the queue does not keep transferring
// while the question is open.
void TLDownloadTasks::reachabilityChanged(int status) {
    if (status == int(os::net::Reachability::Status::ReachableViaWiFi))
        TLScreens::showText(QStringLiteral("网络为WIFI"));
    else if (status == int(os::net::Reachability::Status::ReachableViaWWAN))
        stopAllDownload();
    std::weak_ptr<int> alive = m_alive;
    TLTools::cellularNetworkAlert([this, alive](bool allowed, int answered) {
        // Resumes only if the user agreed and the answer was given for a cellular connection.
        if (alive.lock() && allowed && answered == int(os::net::Reachability::Status::ReachableViaWWAN))
            startAllDownload();
    });
}
