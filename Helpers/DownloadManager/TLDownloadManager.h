#pragma once

#include "Helpers/DownloadManager/TLM3U8Handler.h"
#include "os/foundation/Error.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TLDownLessonsData;
class TLSegmentDownloader;

// Caches one lesson into its folder "Downloads/<user>/<course>/<lesson>/":
// fetches its playlist (TLM3U8Handler), the segments missing on disk one at
// a time ("id0", "id1", ...; each tried up to six times in a row; a segment
// starts once the body before it is whole, while that one is still being
// renamed into place, and counts once it is in place), then the
// key ("tl_key") and writes the local playlist "movie.m3u8" that the
// loopback media server plays. A stopped lesson picks up where it stopped.
//
// Lives on the main thread: its operations run there and every report
// (callbacks included) arrives there. A run ends once: after its finish or
// failure callback, or a stop, nothing more of it is reported.
class TLDownloadManager : public std::enable_shared_from_this<TLDownloadManager> {
public:
    // Failures of the lesson's data (domain kErrorDomain).
    static inline const QString kErrorDomain = QStringLiteral("TLDownloadManagerErrorDomain");
    enum ErrorCode {
        NotLoggedIn = 1,    // nobody is logged in, or another user than the one who queued it
        NoSegments = 2,     // the playlist names no segment
        MissingLines = 3,   // fewer key or duration lines than segments
        NoKeyAddress = 4,   // a key line without its URI attribute
    };
    // A file that cannot be written ("movie.m3u8" included) fails the lesson
    // with os::fileWriteError (domain os::kCocoaErrorDomain).

    static std::shared_ptr<TLDownloadManager> initWithDownloadLesson(std::shared_ptr<TLDownLessonsData> lesson);
    // Keeps the lesson and the user logged in now, whose folder it fills.
    explicit TLDownloadManager(std::shared_ptr<TLDownLessonsData> lesson);
    ~TLDownloadManager();

    const std::shared_ptr<TLDownLessonsData>& lesson() const { return m_lesson; }
    // The identifier of the user logged in now; empty when nobody is.
    static QString loggedInUserId();
    // The user who queued the lesson (empty when nobody was logged in).
    const QString& userId() const { return m_userId; }
    // From startDownloadVideo() (the playlist fetch included) until a stop
    // or the end of the run.
    bool isDownloading() const { return m_downloading; }
    // Segments in place / segments of the playlist.
    float progress() const { return m_progress; }
    const TLM3U8SegmentInfo& info() const { return m_info; }
    // The queue's status code: 0 waiting, 1 finished, 2 downloading,
    // 3 failed, 4 paused, 5 starting.
    quint64 status() const { return m_status; }
    // Stores the status, copies it into the lesson's downloadStatus, then
    // calls changeStatus.
    void setStatus(quint64 status);
    // The cause of the last failure callback.
    const std::optional<os::Error>& error() const { return m_error; }

    using LessonBlock = std::function<void(const std::shared_ptr<TLDownLessonsData>& lesson)>;
    using ProgressBlock = std::function<void(const std::shared_ptr<TLDownLessonsData>& lesson, double progress)>;
    using StatusBlock = std::function<void(quint64 status, const std::shared_ptr<TLDownLessonsData>& lesson)>;
    // After every segment in place, with the progress.
    ProgressBlock downloadDidStart;
    // Once the segments, "tl_key" and "movie.m3u8" are on disk.
    LessonBlock downloadFinish;
    // After a stop.
    LessonBlock downloadStop;
    // When the run failed (error() says why).
    LessonBlock downloadFail;
    StatusBlock changeStatus;

    // Segments not yet in place, in order: the first one or two may be whole
    // and being committed while the one after them transfers.
    const QList<std::shared_ptr<TLSegmentDownloader>>& downloadArray() const { return m_downloadArray; }
    // The lesson folder, set by creatFile().
    const QString& downloadSaveTo() const { return m_downloadSaveTo; }
    // Failed attempts of the current segment.
    qint64 downloadRetryNumber() const { return m_downloadRetryNumber; }

    // Fetches the playlist ({"lessonId", "courseId"}) and goes on with
    // downloadLessonWithSegmentInfo(); a failed fetch fails the lesson.
    void startDownloadVideo();
    // Makes the plan of the segments missing on disk and starts the first;
    // a playlist the lesson cannot be cached from fails it.
    void downloadLessonWithSegmentInfo(const TLM3U8SegmentInfo& info);
    // One attempt of the segment while the lesson downloads.
    void download(const std::shared_ptr<TLSegmentDownloader>& downloader);
    // Progress; with every segment in place, the key and the local playlist.
    void segmentDownloadFinished(TLSegmentDownloader* downloader);
    // The address of the first key line's URI attribute; empty without one.
    QString getSegmentKeyUrl() const;
    void downloadSegmentKeyWithUrl(const QString& url);
    void downloadKey(const QString& url, const QString& folder, std::function<void()> success,
                     std::function<void(os::Error)> fail);
    // Writes "movie.m3u8" whole (a private temporary file renamed over it)
    // unless it already holds exactly this text; the write's error, if any.
    std::optional<os::Error> createLocalM3U8file();
    // Ends the run: the transfer is cancelled, downloadStop called. The plan
    // stays; a later start rebuilds it from the files on disk.
    void stopDownloadVideo();
    void deleteDownloadVideo();
    // Makes the lesson folder; the error names the folder and the cause.
    std::optional<os::Error> creatFile();

    // Whether a lesson folder holds a whole cached lesson: a "movie.m3u8"
    // that ends its list, every segment file it names in the folder, and a
    // "tl_key" with content when it names a key.
    static bool isWholeLessonFolder(const QString& folder);

    // Ends the run as failed: error() becomes `error`, downloadFail is
    // called. The queue calls it for a lesson the cache lists refused.
    void failRun(os::Error error);

private:
    // Cancels the transfers of the plan (not the key's).
    void stopTransfers();
    // Starts the segment after the head of the plan, if any.
    void downloadAfterHead();
    void finishRun();
    // The text of "movie.m3u8"; none when a key line lacks its address.
    std::optional<QString> localPlaylistText() const;
    // The playlist when missing or not whole, then the end of the run.
    void writePlaylistAndFinish();
    bool isCurrent(quint64 run) const { return m_downloading && run == m_run; }

    std::shared_ptr<TLDownLessonsData> m_lesson;
    QString m_userId;
    bool m_downloading = false;
    float m_progress = 0;
    TLM3U8SegmentInfo m_info;
    quint64 m_status = 0;
    std::optional<os::Error> m_error;
    QList<std::shared_ptr<TLSegmentDownloader>> m_downloadArray;
    std::shared_ptr<TLSegmentDownloader> m_keyDownloader;
    QString m_downloadSaveTo;
    // The loopback address of the folder, taken with it.
    QString m_localPrefix;
    qint64 m_downloadRetryNumber = 0;
    // A whole segment behind the one still committing: the next transfer
    // starts once that one is in place.
    TLSegmentDownloader* m_wholeWaiting = nullptr;
    // Each start begins a new run; reports of an older run are dropped.
    quint64 m_run = 0;
};
