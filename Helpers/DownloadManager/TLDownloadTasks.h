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
// The queue is a placeholder: an in-memory queue with the operations the
// cache reset uses; the download feature brings the transfers and the
// network rule.
class TLDownloadTasks {
public:
    // The singleton, made on first use; a new one after resetDownloadTasks().
    static TLDownloadTasks* shareTasks();
    // Drops the singleton so that the next shareTasks() builds a fresh queue.
    // A server the old queue still runs stops with it.
    static void resetDownloadTasks();

    ~TLDownloadTasks();

    // The media server: "Downloads" of the documents folder, every file of it
    // under the same path ("/<user>/<course>/<lesson>/movie.m3u8",
    // "/TLPlayM3u8/playVideo.m3u8"), on 127.0.0.1:mediaServerPort() with a
    // cache age of 0 and byte ranges.
    //
    // The server started last; null before the first start, after a stop
    // and after a failed start.
    os::net::LocalFileServer* httpServer() const { return m_httpServer.get(); }
    // Starts a fresh server in place of the one before, which is stopped
    // first so that the new one can take its port. A failed start (the port
    // taken) leaves no server and returns the error.
    [[nodiscard]] std::optional<os::Error> startHttpServer();
    // Stops the server and clears httpServer(); nothing happens without one.
    void stopHttpServer();

    // The loopback media server's port: 8080 unless the user-defaults key
    // below holds another (tests run servers on free ports).
    static inline const QString kMediaServerPortKey = QStringLiteral("mediaServerPort");
    static constexpr int kDefaultMediaServerPort = 8080;
    static int mediaServerPort();

    // Stops the lesson downloading now and marks every queued lesson
    // stopped (status 4); false, changing nothing, when none is running.
    bool stopAllDownload();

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

    // Queues the lessons and starts the first when none runs.
    void downloadVideoWithArray(const QList<std::shared_ptr<TLDownLessonsData>>& lessons);
    // The manager of a lesson, made on first use.
    std::shared_ptr<TLDownloadManager> creatDownloadTaskWith(const std::shared_ptr<TLDownLessonsData>& lesson);

private:
    TLDownloadTasks() = default;

    std::unique_ptr<os::net::LocalFileServer> m_httpServer;

    QList<std::shared_ptr<TLDownLessonsData>> m_downloadingArray;
    std::shared_ptr<TLDownLessonsData> m_downloadingVideo;
    QMap<QString, std::shared_ptr<TLDownloadManager>> m_taskDictionary;
};
