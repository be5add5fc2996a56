// A live stream fed into an RTMP server: ffmpeg sending a media file in a
// loop at its own pace ("-re -stream_loop -1 ... -c copy -f flv <url>") to
// an application under a stream name given whole (ffmpeg would cut a
// ".flv" off a name in the URL),
// started again whenever it exits (the server restarted, say) until the
// object stops it or goes away.
#ifndef DEMO_LIVE_LIVE_FEED_H
#define DEMO_LIVE_LIVE_FEED_H

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace demo {

class LiveFeed {
public:
    // How long a feed that exited waits before it starts again.
    static constexpr int kRestartDelayMs = 1000;

    LiveFeed(const std::string& inMediaPath, const std::string& inAppUrl, const std::string& inStream,
             const std::string& inLogPath);
    ~LiveFeed();
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    // How many times ffmpeg was started so far.
    int Starts() const;
    // The running ffmpeg's process id, -1 while none runs.
    pid_t Pid() const;
    void Stop();

private:
    void Supervise();

    std::string m_mediaPath;
    std::string m_url;
    std::string m_stream;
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
