// A live stream made of a media file: ffmpeg reading the file in a loop at
// its own pace ("-re -stream_loop -1 -i <file>") and writing the outputs it
// is given; by default it sends the file ("-c copy -f flv <url>") to an RTMP
// application under a stream name given whole (ffmpeg would cut a ".flv"
// off a name in the URL). ffmpeg is started again whenever it exits (the
// server restarted, say) until the object stops it or goes away.
#ifndef DEMO_LIVE_LIVE_FEED_H
#define DEMO_LIVE_LIVE_FEED_H

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace demo {

class LiveFeed {
public:
    // How long a feed that exited waits before it starts again.
    static constexpr int kRestartDelayMs = 1000;

    LiveFeed(const std::string& inMediaPath, const std::string& inAppUrl, const std::string& inStream,
             const std::string& inLogPath);
    // ffmpeg's arguments after the looping input: its outputs.
    LiveFeed(const std::string& inMediaPath, std::vector<std::string> inOutputArgs, const std::string& inLogPath);
    ~LiveFeed();
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    // How many times ffmpeg was started so far.
    int Starts() const;
    // The running ffmpeg's process id, -1 while none runs.
    pid_t Pid() const;
    // Sends a signal to the running ffmpeg (its process group): SIGSTOP and
    // SIGCONT pause and resume the stream, SIGKILL cuts it (and the feed
    // starts a new one). False while none runs.
    bool Signal(int inSignal);
    void Stop();

private:
    void Supervise();

    std::string m_mediaPath;
    std::vector<std::string> m_outputArgs;
    std::string m_logPath;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    pid_t m_pid = -1;
    int m_starts = 0;
    std::thread m_thread;
};

}  // namespace demo

#endif
