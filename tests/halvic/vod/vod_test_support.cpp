/*
 * Runs the objects under test on a task thread of their own and records what they report, so that
 * a test can wait for it from outside. The two sinks store callbacks under a mutex, and readers
 * get copies. The remaining helpers build chat service replies, switch the time zone for a scope,
 * count requests in log lines and read a folder into memory for comparison. VodThread must be
 * finished after the objects living on it are released.
 */
#include "vod_test_support.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "localxmlreader.h"
#include "test_connector_support.h"

namespace hvtest {

VodThread::VodThread() : m_thread(std::make_unique<TaskThread>(true)) {}

VodThread::~VodThread() { Finish(); }

// The clock moves first, then the thread is woken to look at its timers; the empty task makes the
// call wait until the thread has run it.
void VodThread::Advance(int64_t inMs)
{
    m_clock.AdvanceMs(inMs);
    m_thread->Kick();
    m_thread->Run([] { return 0; });
}

void VodThread::Finish()
{
    // Makes a second call do nothing, so a test may finish early and the destructor still call
    // this.
    if (!m_thread)
        return;
    // Timers are flushed on this thread and on the network thread while both still exist; after
    // the reset there is no thread left to ask.
    FlushTimers(m_thread->Get());
    FlushTimers(NetThread());
    m_thread->Finish();
    m_thread.reset();
}

void RecordingChatSink::OnChatGetEnd(const std::string& strChatFile)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paths.push_back(strChatFile);
}

std::vector<std::string> RecordingChatSink::Paths() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_paths;
}

bool RecordingChatSink::Wait(size_t inCount, int inMaxMs) const
{
    return WaitUntil([&] { return Paths().size() >= inCount; }, inMaxMs);
}

void RecordingDownloadSink::OnDownloadProcess(uint32_t dwPercent, int64_t llCompletedBytes)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_percents.push_back(dwPercent);
        m_lastBytes = llCompletedBytes;
    }
    // Called after the lock is released, so the handler may call Percents() or LastBytes(), which
    // take the same mutex.
    if (m_onReport)
        m_onReport(dwPercent);
}

std::vector<uint32_t> RecordingDownloadSink::Percents() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_percents;
}

int64_t RecordingDownloadSink::LastBytes() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastBytes;
}

std::string HttpAnswer(const std::string& inBody, int inStatus)
{
    return "HTTP/1.1 " + std::to_string(inStatus) + (inStatus == 200 ? " OK" : " Error") +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(inBody.size()) +
           "\r\nConnection: close\r\n\r\n" + inBody;
}

std::string ChatReply(const char* inMore, const std::vector<ChatMessage>& inMessages)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><chatHistoryResponse><chatlist";
    // A null pointer leaves the attribute out, which differs from sending it empty.
    if (inMore)
        body += std::string(" more=\"") + inMore + "\"";
    body += ">";
    for (const ChatMessage& m : inMessages)
        body += "<chat time=\"" + std::to_string(m.time) + "\" sender=\"" + m.sender + "\" senderId=\"" + m.senderId +
                "\">" + m.text + "</chat>";
    body += "</chatlist></chatHistoryResponse>";
    return body;
}

std::string ChatHistoryAnswer(int64_t inSecondsIn)
{
    const int64_t start = CXmlReader::GetTime("2020-03-04 10:00:00");
    // The eight hours match the "CST-8" zone; a test using this answer must have that zone set.
    return HttpAnswer(ChatReply("false", {{start + inSecondsIn + 8 * 3600}}));
}

ScopedTimeZone::ScopedTimeZone(const char* inZone)
{
    if (const char* tz = std::getenv("TZ")) {
        // Copied, because setenv may invalidate the pointer; the flag keeps an unset TZ apart from
        // an empty one.
        m_previous = tz;
        m_hadPrevious = true;
    }
    setenv("TZ", inZone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_hadPrevious)
        setenv("TZ", m_previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

int CountRequests(const std::vector<std::string>& inLines, const std::string& inPath)
{
    int count = 0;
    for (const std::string& line : inLines) {
        const std::string head = "GET " + inPath;
        // The path must end the line or be followed by a query or a space, so "/lec/live.txt.1"
        // does not count for "/lec/live.txt".
        if (line.rfind(head, 0) == 0 && (line.size() == head.size() || line[head.size()] == '?' || line[head.size()] == ' '))
            ++count;
    }
    return count;
}

std::map<std::string, std::string> FolderFiles(const std::string& inFolder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inFolder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Keys are relative to the folder, so two copies in different places compare equal.
        files[std::filesystem::relative(entry.path(), inFolder).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

}  // namespace hvtest
