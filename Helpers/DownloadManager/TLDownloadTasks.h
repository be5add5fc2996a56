#pragma once

#include "os/foundation/Error.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class TLDownLessonsData;
class TLDownloadManager;

namespace os::net {
class LocalFileServer;
}

// The queue of lessons being cached (one lesson downloads at a time) and the
// loopback media server the lesson player plays through.
//
// The queue lives on the main thread: its operations run there, and the
// transfer reports of its managers arrive there. The cache lists are
// written through their owner (TLDownloadCacheLists), the lists of the user
// who queued the lesson.
class TLDownloadTasks {
public:
    // The singleton, made on first use; a new one after resetDownloadTasks().
    static TLDownloadTasks* shareTasks();
    // Drops the singleton so that the next shareTasks() builds a fresh queue.
    // A server the old queue still runs stops with it.
    static void resetDownloadTasks();

    ~TLDownloadTasks();

    // The media server: the current user's folders of "Downloads" in the
    // documents folder ("<user>/<course>/<lesson>/movie.m3u8" and the online
    // lesson's "TLPlayM3u8/playVideo.m3u8"), each file under its path below
    // a first path segment that is a secret of this run of the app, on
    // 127.0.0.1 with a cache age of 0 and byte ranges. Any other path is not
    // found: other local users, who cannot read the addresses handed to the
    // player, get nothing, and one user's files are not served to another.
    //
    // The addresses written to disk (a cached lesson's playlist) name the
    // server as storedAddress() does; servedAddress() gives the address the
    // player is handed: the port the server got and the secret. Playlists
    // are served with their stored addresses moved the same way.
    //
    // The server started last; null before the first start, after a stop
    // and after a failed start.
    os::net::LocalFileServer* httpServer() const { return m_httpServer.get(); }
    // Starts a fresh server in place of the one before, which is stopped
    // first so that the new one can take its port. It listens on the port
    // it got at its last start in this queue, else on mediaServerPort();
    // when that port is taken it takes a free one and logs it. A failed
    // start leaves no server and returns the error.
    [[nodiscard]] std::optional<os::Error> startHttpServer();
    // Stops the server and clears httpServer(); nothing happens without one.
    void stopHttpServer();

    // The loopback media server's port as the addresses on disk name it:
    // 8080 unless the user-defaults key below holds another port. The key
    // holding 0 makes the server take a free port from the start (tests run
    // side by side), the addresses on disk naming 8080.
    static inline const QString kMediaServerPortKey = QStringLiteral("mediaServerPort");
    static constexpr int kDefaultMediaServerPort = 8080;
    static int mediaServerPort();
    // "http://127.0.0.1:<mediaServerPort()>/" followed by `path` (a path
    // below "Downloads", escaped): how the addresses on disk name a file.
    static QString storedAddress(const QString& path);
    // The address to hand the player for `address`: one that storedAddress()
    // made gets the running server's port (the port it will try first when
    // none runs) and the secret; any other comes back as it is. Safe on
    // any thread.
    static QString servedAddress(const QString& address);
    // The folder of the online lesson's rewritten playlist, below "Downloads".
    static inline const QString kOnlinePlayFolderName = QStringLiteral("TLPlayM3u8");

    // Status codes of a lesson in the queue.
    enum Status : quint64 { Waiting = 0, Finished = 1, Downloading = 2, Failed = 3, Paused = 4, Starting = 5 };
    // The user-defaults key of a finished lesson's first segment address
    // (school site address, lesson id).
    static QString m3u8URLKey(const QString& siteUrl, const QString& lessonId);
    static inline const QString kDownloadOKNotification = QStringLiteral("downloadOK");

    // The lesson's manager (made and stored when missing) with the queue's
    // callbacks installed.
    std::shared_ptr<TLDownloadManager> creatDownloadTaskWith(const std::shared_ptr<TLDownLessonsData>& lesson);
    // Installs the progress, finish, stop and fail callbacks, replacing earlier ones.
    void managerCallBackWtih(const std::shared_ptr<TLDownloadManager>& manager);
    // Queues the lessons and starts the head of the queue when none runs.
    void downloadVideoWithArray(const QList<std::shared_ptr<TLDownLessonsData>>& lessons);
    // Starts the lesson now when none runs, else it waits (0); a lesson not
    // in the queue joins it, so that its turn comes.
    void startDownloadVideo(const std::shared_ptr<TLDownLessonsData>& lesson);
    // Status 4 and a stop (the next waiting lesson starts when it was running).
    void pauseDownloadWithLesson(const std::shared_ptr<TLDownLessonsData>& lesson);
    // Status 5, the current lesson, its manager started.
    void downloadLessonWithManger(const std::shared_ptr<TLDownloadManager>& manager);
    // Starts the first waiting (0) lesson of the queue; idle when none.
    void downloadNextData();
    // Stops the lesson running now (its playlist fetch included) and marks
    // every queued lesson paused (4); false, changing nothing, when none runs.
    bool stopAllDownload();
    // Every queued lesson waits again (0; the current one keeps its status)
    // and the head starts when none runs.
    void startAllDownload();
    // The finish update of a lesson whose manager finished: the lesson moves
    // from the waiting list to the cached list of `userId` (the current user
    // when empty). Once the lists took it: its first segment address is
    // stored, its status becomes 1, it leaves the queue, "downloadOK" is
    // posted, the next lesson starts and the notice is shown. Lists that
    // refuse it fail the lesson with their error, as a failed download.
    void handleDownloadedDataWith(const std::shared_ptr<TLDownLessonsData>& lesson, const QString& userId = {});
    // The notice "[<title>]下载完成", presented at once.
    void presentNotificationWithData(const std::shared_ptr<TLDownLessonsData>& lesson);
    // Deletes one lesson: its manager stopped and dropped, its user-defaults
    // key and its folder removed. The caller removes it from the queue and lists.
    void removeDownloadLessonData(const std::shared_ptr<TLDownLessonsData>& lesson);
    // Stops the downloads, removes the course from the three lists, drops
    // its queued lessons and its folder, and restarts the rest.
    void deleteDownloadFileWithCourseId(const QString& courseId);
    // The same for every course of the classroom ("ClassRoom/
    // getClassRoomCoursesAndProgress"); a failed request changes nothing and
    // restarts the downloads.
    void deleteDownloadFileWithClassroomId(const QString& classroomId);
    // Drops the queued lessons of the course and removes its folder.
    void deleteFile(const QString& courseId);

    // The lessons queued, in order.
    QList<std::shared_ptr<TLDownLessonsData>>& downloadingArray() { return m_downloadingArray; }
    // The lesson whose manager was started last; null when idle.
    const std::shared_ptr<TLDownLessonsData>& downloadingVideo() const { return m_downloadingVideo; }
    void setDownloadingVideo(std::shared_ptr<TLDownLessonsData> lesson) { m_downloadingVideo = std::move(lesson); }
    // Lesson identifier -> its download manager.
    const QMap<QString, std::shared_ptr<TLDownloadManager>>& taskDictionary() const { return m_taskDictionary; }
    void setTaskDictionary(QMap<QString, std::shared_ptr<TLDownloadManager>> tasks) {
        m_taskDictionary = std::move(tasks);
    }

    // The folder of a user's course, or none when an id is empty (the ids
    // are one folder name each: nothing outside "Downloads/<user>" is named).
    static std::optional<QString> courseFolder(const QString& userId, const QString& courseId);

private:
    TLDownloadTasks();
    // The network rule: Wi-Fi shows a text, cellular pauses everything and
    // restarts it only when the cellular gate allows.
    void reachabilityChanged(int status);
    bool isCurrent(const std::shared_ptr<TLDownLessonsData>& lesson) const;
    void removeFromQueue(const QString& lessonId);

    std::unique_ptr<os::net::LocalFileServer> m_httpServer;
    // The port the server got at its last start: the player's addresses keep it.
    int m_serverPort = 0;

    QList<std::shared_ptr<TLDownLessonsData>> m_downloadingArray;
    std::shared_ptr<TLDownLessonsData> m_downloadingVideo;
    QMap<QString, std::shared_ptr<TLDownloadManager>> m_taskDictionary;
    // Held while the queue lives: the network rule of a queue that is gone does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
