// What the recorded-lecture download tests share: a core task thread with
// timers on a manual clock (the objects under test live there), sinks that
// record their reports across threads, HTTP answers for the scripted peer and
// the chat-history replies of the service.
#ifndef TESTS_HALVIC_VOD_VOD_TEST_SUPPORT_H
#define TESTS_HALVIC_VOD_VOD_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo/halvic/LectureFixtures.h"
#include "dflvdownload.h"
#include "runtime_test_support.h"
#include "timesource.h"
#include "vodchatsink.h"

namespace hvtest {

// A task thread for the object under test, with the core's clock on manual
// time (started from the real time, so deferred deletions run on it too).
class VodThread {
public:
    VodThread();
    ~VodThread();
    VodThread(const VodThread&) = delete;
    VodThread& operator=(const VodThread&) = delete;

    int Run(std::function<int()> inFn) const { return m_thread->Run(std::move(inFn)); }
    // Moves the clock and lets the thread run its due timers.
    void Advance(int64_t inMs);
    // Runs the deferred deletions and ends the thread.
    void Finish();

private:
    CScopedManualTime m_clock{CRealTimeSource().WallMicros(), CRealTimeSource().MonotonicMicros()};
    std::unique_ptr<TaskThread> m_thread;
};

class RecordingChatSink : public IVodChatGetSink {
public:
    void OnChatGetEnd(const std::string& strChatFile) override;
    std::vector<std::string> Paths() const;
    bool Wait(size_t inCount, int inMaxMs = 60000) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
};

class RecordingDownloadSink : public IDFlvDownloadSink {
public:
    void OnDownloadProcess(uint32_t dwPercent, int64_t llCompletedBytes) override;
    std::vector<uint32_t> Percents() const;
    int64_t LastBytes() const;
    // Runs inside each report (on the download's thread).
    std::function<void(uint32_t)> m_onReport;

private:
    mutable std::mutex m_mutex;
    std::vector<uint32_t> m_percents;
    int64_t m_lastBytes = 0;
};

// "HTTP/1.1 200 OK" with the body's length, closing the connection.
std::string HttpAnswer(const std::string& inBody, int inStatus = 200);

struct ChatMessage {
    int64_t time = 0;  // seconds since the epoch, as the service sends them
    std::string sender = "teacher";
    std::string senderId = "7";
    std::string text = "hello";
};
// A "chatHistoryResponse" page; a null more leaves the attribute out.
std::string ChatReply(const char* inMore, const std::vector<ChatMessage>& inMessages);
// The answer of a chat service: one last history page with one message
// inSecondsIn seconds into a fixture lecture (starting "2020-03-04 10:00:00";
// the service's times run 8 h ahead: use it under ScopedTimeZone("CST-8")).
std::string ChatHistoryAnswer(int64_t inSecondsIn);

// Sets TZ for the test's lifetime (and restores it).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* inZone);
    ~ScopedTimeZone();

private:
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Access-log lines asking for the path (with any query).
int CountRequests(const std::vector<std::string>& inLines, const std::string& inPath);

// Every regular file below the folder: relative name -> bytes.
std::map<std::string, std::string> FolderFiles(const std::string& inFolder);

}  // namespace hvtest

#endif
