#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class TLDownLessonsData;
class TLDownloadManager;

// The queue of lessons being cached: one lesson downloads at a time.
//
// Placeholder: an in-memory queue with the operations the cache reset
// uses; the download feature brings the transfers, the network rule and
// the loopback media server.
class TLDownloadTasks {
public:
    // The singleton, made on first use; a new one after resetDownloadTasks().
    static TLDownloadTasks* shareTasks();
    // Drops the singleton so that the next shareTasks() builds a fresh queue.
    static void resetDownloadTasks();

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

    QList<std::shared_ptr<TLDownLessonsData>> m_downloadingArray;
    std::shared_ptr<TLDownLessonsData> m_downloadingVideo;
    QMap<QString, std::shared_ptr<TLDownloadManager>> m_taskDictionary;
};
