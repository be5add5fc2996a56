/*
 * Keeps one ffmpeg process running from a supervising thread. That thread starts the process,
 * waits for its exit, pauses and starts again until m_stop is set. The mutex guards the flag, the
 * process id and the start count, which other threads read or use to send signals.
 */
#include "demo/live/LiveFeed.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "demo/live/PeerProcess.h"

namespace demo {

LiveFeed::LiveFeed(const std::string& inMediaPath, const std::string& inAppUrl, const std::string& inStream,
                   const std::string& inLogPath)
    : LiveFeed(inMediaPath, {"-c", "copy", "-f", "flv", "-rtmp_playpath", inStream, inAppUrl}, inLogPath)
{
}

// The thread starts in the initializer list, so m_thread must stay the last member declared:
// Supervise() uses the others at once.
LiveFeed::LiveFeed(const std::string& inMediaPath, std::vector<std::string> inOutputArgs, const std::string& inLogPath)
    : m_mediaPath(inMediaPath), m_outputArgs(std::move(inOutputArgs)), m_logPath(inLogPath),
      m_thread([this] { Supervise(); })
{
}

LiveFeed::~LiveFeed()
{
    Stop();
}

int LiveFeed::Starts() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_starts;
}

pid_t LiveFeed::Pid() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_pid;
}

bool LiveFeed::Signal(int inSignal)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A negative id addresses the process group. The test for a running process matters: negating
    // the idle value -1 would signal process 1.
    return m_pid > 0 && kill(-m_pid, inSignal) == 0;
}

// The flag and the kill share one lock, so no new ffmpeg can start between them. A second call
// finds the thread already joined.
void LiveFeed::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
        if (m_pid > 0)
            kill(-m_pid, SIGKILL);
    }
    m_stopped.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LiveFeed::Supervise()
{
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re",
                                     "-stream_loop", "-1", "-i", m_mediaPath};
    args.insert(args.end(), m_outputArgs.begin(), m_outputArgs.end());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        // The lock is held from the m_stop test until m_pid is stored, so Stop() cannot miss a
        // process just started.
        const pid_t pid = hvtest::SpawnPeerProcess("/usr/bin/ffmpeg", args, m_logPath, true);
        if (pid > 0) {
            m_pid = pid;
            ++m_starts;
            lock.unlock();
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            lock.lock();
            m_pid = -1;
        }
        // A failed start also comes here, uncounted, so retries are spaced out; a stop ends the
        // wait early.
        m_stopped.wait_for(lock, std::chrono::milliseconds(kRestartDelayMs), [this] { return m_stop; });
    }
}

}  // namespace demo
