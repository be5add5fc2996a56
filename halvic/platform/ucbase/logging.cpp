#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "logredact.h"
#include "logwrapper.h"
#include "timesource.h"
#include "util.h"

namespace {

const char kLogFileName[] = "halvic.log";
const char kEndBanner[] = "**************  This is the end of current log message  **************\n";
constexpr size_t kFileBufferCapacity = 1 * 4096 + 70;

// One log file: holds the process header, and at exit the end banner.
struct LogFileRecord {
    std::string path;
    int fd = -1;
    off_t writeOffset = 0;
    std::string buffer;
    unsigned entries = 0;
    bool headerWritten = false;
};

// Opens the log file for writing without following a symbolic link at the
// path. Only a regular file of ours with a single link is reused (and
// emptied); anything else is left untouched and we go without a log file.
// O_NONBLOCK keeps a FIFO planted at the path from blocking the open.
int OpenLogFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        close(fd);
        return -1;
    }
    if (ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Process-wide list of log files, created before main. Its exit hook, which
// runs after those of everything created later, writes the end banners. The
// list itself stays valid, so a record logged even later is still harmless.
class LogFileList {
public:
    LogFileList() { atexit(&LogFileList::CloseAllAtExit); }

    void CloseAll() {
        usleep(200);
        CMutexGuard<CRecursiveMutexWrapper> guard(m_lock);
        m_closed = true;
        for (auto& rec : m_records) {
            if (rec->fd >= 0 && !rec->buffer.empty()) {
                if (rec->buffer.size() + strlen(kEndBanner) <= kFileBufferCapacity)
                    rec->buffer += kEndBanner;
                WriteAll(rec->fd, rec->buffer, rec->writeOffset);
                fsync(rec->fd);
            }
            rec->buffer.clear();
            rec->entries = 0;
            if (rec->fd >= 0)
                close(rec->fd);
            rec->fd = -1;
        }
        m_records.clear();
    }

    void Open(const std::string& path) {
        CMutexGuard<CRecursiveMutexWrapper> guard(m_lock);
        if (m_closed)
            return;
        bool found = false;
        for (auto& rec : m_records)
            found = found || rec->path == path;
        if (!found) {
            auto rec = std::make_unique<LogFileRecord>();
            rec->path = path;
            rec->fd = OpenLogFile(path);
            m_records.insert(m_records.begin(), std::move(rec));
        }
        for (auto& rec : m_records) {
            if (rec->headerWritten)
                continue;
            rec->headerWritten = true;
            rec->buffer.clear();
            rec->buffer.reserve(kFileBufferCapacity + 1);
            rec->entries = 0;
            char header[64];
            int n = snprintf(header, sizeof header, "Current Program PID = %d\n", static_cast<int>(getpid()));
            if (n > 0) {
                rec->buffer.append(header, static_cast<size_t>(n));
                ++rec->entries;
            }
        }
    }

private:
    static void CloseAllAtExit();

    static void WriteAll(int fd, const std::string& data, off_t offset) {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    CRecursiveMutexWrapper m_lock;
    std::vector<std::unique_ptr<LogFileRecord>> m_records;
    bool m_closed = false;
};

LogFileList& LogFiles() {
    static LogFileList* const s_list = new LogFileList;
    return *s_list;
}

void LogFileList::CloseAllAtExit() { LogFiles().CloseAll(); }
[[maybe_unused]] LogFileList& s_logFilesAtStart = LogFiles();

std::mutex& FolderSourceMutex() {
    static std::mutex s_mutex;
    return s_mutex;
}
CLogWrapper::FolderSource& FolderSourceSlot() {
    static CLogWrapper::FolderSource s_source;
    return s_source;
}

// The core's replaceable clock, so that tests with a manual clock get
// predictable time stamps.
timeval WallClockNow() {
    timeval tv;
    HvGetTimeOfDay(&tv);
    return tv;
}

void WriteToStandardError(int, const char* line) { fputs(line, stderr); }

}  // namespace

CLogWrapper* CLogWrapper::Instance() {
    static CLogWrapper* s_instance = nullptr;
    static std::once_flag s_once;
    // 0: log file not looked at, 1: being opened, 2: done.
    static std::atomic<int> s_fileState{0};
    // Kept alive for the whole process: exit hooks and static destructors of
    // other parts still log through it.
    std::call_once(s_once, [] { s_instance = new CLogWrapper; });
    // The file is opened after creation and outside the once-guard: finding
    // the home folder may itself log, which then just skips this step.
    int expected = 0;
    if (s_fileState.load(std::memory_order_acquire) == 0 &&
        s_fileState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        s_instance->OpenLogFile();
        s_fileState.store(2, std::memory_order_release);
    }
    return s_instance;
}

void CLogWrapper::OpenLogFile() {
    FolderSource source;
    {
        std::lock_guard<std::mutex> guard(FolderSourceMutex());
        source = FolderSourceSlot();
    }
    std::string folder = source ? source() : DefaultFolder();
    if (folder.empty())
        return;
    char path[1024];
    snprintf(path, sizeof path, "%s/%s", folder.c_str(), kLogFileName);
    CMutexGuard<CRecursiveMutexWrapper> guard(m_lock);
    m_logFilePath = path;
    LogFiles().Open(m_logFilePath);
}

CLogWrapper::CLogWrapper() {
    static const char* const kLevelNames[] = {"ERROR", "WARN", "INFO", "STATE", "FUNC"};
    for (int i = 0; i < 5; ++i)
        snprintf(m_levelNames[i], kNameLen, "%s", kLevelNames[i]);
    for (bool& on : m_levelEnabled)
        on = true;
    for (bool& on : m_moduleEnabled)
        on = true;
    m_sink = WriteToStandardError;
}

std::string CLogWrapper::DefaultFolder() { return GetHomeDir(); }

void CLogWrapper::SetFolderSource(FolderSource source) {
    std::lock_guard<std::mutex> guard(FolderSourceMutex());
    FolderSourceSlot() = std::move(source);
}

CLogWrapper::Sink CLogWrapper::SetSink(Sink sink) {
    CMutexGuard<CRecursiveMutexWrapper> guard(m_lock);
    Sink previous = std::move(m_sink);
    m_sink = sink ? std::move(sink) : Sink(WriteToStandardError);
    return previous;
}

const char* CLogWrapper::LevelName(unsigned level) {
    CLogWrapper* log = Instance();
    return level < kLevelSlots ? log->m_levelNames[level] : "";
}

void CLogWrapper::WriteLog(unsigned level, unsigned module, const char* text) {
    if (m_maxLevel.load(std::memory_order_relaxed) < level || m_maxModule < module)
        return;
    if (level >= kLevelSlots || module >= kModuleSlots)
        return;
    // Tokens, keys and passwords in URLs are masked before anything is written.
    const char* body = text ? text : "";
    std::string redacted;
    if (MayHoldUrlSecrets(body)) {
        redacted = RedactUrlSecrets(body);
        body = redacted.c_str();
    }
    CMutexGuard<CRecursiveMutexWrapper> guard(m_lock);
    char line[kLineSize] = {};
    timeval tv = WallClockNow();
    CTimeValueWrapper now(tv);
    time_t seconds = static_cast<time_t>(now.GetSec());
    struct tm local;
    localtime_r(&seconds, &local);
    if (!m_levelEnabled[level] || !m_moduleEnabled[module])
        return;
    // The thread handle is printed as its low 32 bits, signed.
    const int32_t thread = static_cast<int32_t>(static_cast<uint32_t>(pthread_self()));
    int n = snprintf(line, kLineSize, "%02d:%02d:%02d.%03d t=%d %s: %s\n", local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.GetUsec() / 1000), thread, m_levelNames[level], body);
    // A line cut at the buffer's end still ends the record, so that the next
    // record starts a line of its own.
    if (n >= kLineSize)
        line[kLineSize - 2] = '\n';
    m_sink(static_cast<int>(level), line);
}
