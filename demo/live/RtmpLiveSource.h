// The live source of the demo and the tests: a real nginx with the RTMP
// module on 127.0.0.1, with a live application ("live", default settings) and a recorded one ("vod",
// playing the files of VodFolder) on a free port, its configuration, pid
// file and error log in a folder of its own; stopped when the object goes
// away.
#ifndef DEMO_LIVE_RTMP_LIVE_SOURCE_H
#define DEMO_LIVE_RTMP_LIVE_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "demo/live/PeerProcess.h"

namespace demo {

class RtmpLiveSource {
public:
    static constexpr const char* kModulePath = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

    struct Options {
        uint16_t port = 0;        // 0: a free one
        std::string application;  // one more live application
        std::vector<std::string> applications;  // and more, plain live ones
        bool recordAll = false;   // it records every stream into RecordFolder
    };

    RtmpLiveSource();
    explicit RtmpLiveSource(const Options& inOptions);
    ~RtmpLiveSource();
    RtmpLiveSource(const RtmpLiveSource&) = delete;
    RtmpLiveSource& operator=(const RtmpLiveSource&) = delete;

    // Whether nginx and its RTMP module are installed.
    static bool Available();

    bool Ok() const { return m_process.Ok(); }
    const std::string& Error() const { return m_process.Error(); }
    uint16_t Port() const { return m_port; }
    const std::string& Folder() const { return m_process.Folder(); }
    // "rtmp://127.0.0.1:<port>/live" and the same with "/<stream>".
    std::string AppUrl() const;
    std::string StreamUrl(const std::string& inStream) const;
    // "rtmp://127.0.0.1:<port>/vod" and the folder of its files.
    std::string VodUrl() const;
    std::string VodFolder() const;
    std::string ErrorLog() const;
    // Where the extra application records: "<stream>.flv" files.
    std::string RecordFolder() const;
    // Kills the server (SIGKILL), as a crash would.
    void Kill();
    // Starts it again after a stop or a kill, on the same port; false when
    // it did not come up.
    bool Restart();

private:
    bool StartServer();
    std::string ExtraApplication() const;
    std::string Config(const std::string& inErrorLog) const;

    Options m_options;
    hvtest::PeerProcess m_process;
    uint16_t m_port = 0;
};

}  // namespace demo

#endif
