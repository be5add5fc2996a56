#pragma once

#include <memory>

class TLDownLessonsData;

// Downloads one lesson.
//
// Placeholder: the transfer itself comes with the download feature; this
// keeps the state the queue reads and changes.
class TLDownloadManager {
public:
    explicit TLDownloadManager(std::shared_ptr<TLDownLessonsData> lesson) : m_lesson(std::move(lesson)) {}

    const std::shared_ptr<TLDownLessonsData>& lesson() const { return m_lesson; }
    // 0 waiting, 4 stopped, 5 downloading.
    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }
    // Whether the transfer runs.
    bool isDownloading() const { return m_downloading; }

    void startDownloadVideo() {
        m_downloading = true;
        m_status = 5;
    }
    void stopDownloadVideo() {
        m_downloading = false;
        m_status = 4;
    }

private:
    std::shared_ptr<TLDownLessonsData> m_lesson;
    int m_status = 0;
    bool m_downloading = false;
};
