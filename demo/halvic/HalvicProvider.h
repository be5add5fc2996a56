// The Halvic provider of the demo and the tests, on 127.0.0.1: its service
// (the load balancer's "albcmd/license" and "albcmd/downloadreport", on
// cpp-httplib, with a log of every request) and its media server (the
// demo/live nginx) serving the demo lecture, made by ffmpeg at start, under
// "/cdn/demo-1/". Both bind free ports unless told otherwise.
//
// Answers, each a plain-text body:
//   albcmd/license type=0          "<session id>,true" (CDN switching allowed)
//   albcmd/license type=1, type=2  "ok" (the position reports)
//   albcmd/downloadreport type=0   "<session id>" (the download may run)
//   albcmd/downloadreport 1, 2     "ok" (the byte reports)
//   a check without siteid, userid or confid: "1,false" (a parameter error)
//   for the license, "0" (a refusal) for the download; an unknown type 400.
// Session ids count up from 1001, one per check.
//
// With the live class (Options::liveClass) the provider also runs the class
// "demo-live-1": "albcmd/ping" for it (and for the two classes below)
// answers a PingResult that sends the client to 127.0.0.1 (other classes are
// refused, reason 4); an nginx with
// the RTMP module on the provider's RTMP port carries its applications
// "demo-live-1" (the class, stream "1.flv", fed by ffmpeg looping a 10-s
// H.264/AAC clip) and "demo-live-1_webvoice" (the quick speaker); its
// document pages, JPEG pictures, are served by the media server under
// "/pddata/demo-live-1/". A client reaches it with the core settings
// RtmpPort = RtmpPort() and LiveHttpPort = MediaPort().
//
// The live class also brings the classes that play over WebSocket
// signalling (demo/halvic/LiveSignalling.h, at "/halvic_websocket" of the
// media server): "demo-http-1", whose ping answers forcehttp "true", and
// "demo-hls-1". One more ffmpeg loops the same clip into 2-s FLV segments
// (served under "/httplive/flv/", each announced to the HTTP players) and a
// live HLS window of five segments ("/httplive/hls/live.m3u8"), the stream
// of the HLS players, at either rate.
#ifndef DEMO_HALVIC_HALVIC_PROVIDER_H
#define DEMO_HALVIC_HALVIC_PROVIDER_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo/halvic/HalvicSite.h"
#include "demo/halvic/LectureFixtures.h"
#include "demo/live/ServerLoop.h"

namespace httplib {
class Server;
}

namespace hvtest {
class NginxPeer;
}

namespace demo {

class LiveFeed;
class LiveSignalling;
class RtmpLiveSource;

// One request the service received.
struct ProviderRequest {
    std::string path;                          // "/albcmd/license"
    std::map<std::string, std::string> query;  // decoded parameters
    std::string answer;                        // the body sent back
    int status = 200;
};

class HalvicProvider {
public:
    static constexpr const char* kLectureId = "demo-1";
    static constexpr uint32_t kLectureSeconds = 20;
    static constexpr int64_t kLectureHostId = 70001;  // what the site's logins name as its host
    static constexpr const char* kLiveClassId = "demo-live-1";
    static constexpr const char* kLiveStreamName = "1.flv";  // what the class's players play
    static constexpr uint32_t kLivePages = 3;
    static constexpr const char* kHttpClassId = "demo-http-1";
    static constexpr const char* kHlsClassId = "demo-hls-1";
    static constexpr const char* kSegmentPath = "/httplive/flv/";
    static constexpr const char* kHlsPath = "/httplive/hls/live.m3u8";
    static constexpr uint32_t kSegmentSeconds = 2;
    static constexpr uint32_t kHlsWindow = 5;  // segments in the playlist

    struct Options {
        uint16_t servicePort = 0;  // 0: a free one
        uint16_t mediaPort = 0;
        bool site = false;      // also the site over TLS (demo/halvic/HalvicSite.h)
        uint16_t sitePort = 0;  // 0: a free one
        bool liveClass = false;
        uint16_t rtmpPort = 0;
        // Asked between the steps of the start (each runs to its end): when
        // it answers true the start gives up, false with "stopped while
        // starting", and Stop (or the destructor) ends what it started.
        std::function<bool()> stopRequested;
    };

    HalvicProvider();
    ~HalvicProvider();
    HalvicProvider(const HalvicProvider&) = delete;
    HalvicProvider& operator=(const HalvicProvider&) = delete;

    // Makes the demo lecture and starts both servers (a running provider
    // stops first); false with the reason in Error() when one of them could
    // not be started or the start gave up (Options::stopRequested).
    bool Start(const Options& inOptions);
    bool Start() { return Start(Options()); }
    void Stop();
    const std::string& Error() const { return m_error; }

    uint16_t ServicePort() const { return m_servicePort; }
    uint16_t MediaPort() const;
    // "http://127.0.0.1:<service port>/": the load balancer's address.
    std::string ServiceUrl() const;
    // "http://127.0.0.1:<media port>/cdn/demo-1/": the lecture's base.
    std::string LectureBaseUrl() const;
    std::string RecordXmlUrl() const { return LectureBaseUrl() + "record.xml"; }
    // The lecture as made (its folder keeps pages as "x.png.1") and the
    // folder nginx serves it from.
    const hvtest::Lecture& Lecture() const { return m_lecture; }
    std::string ServedFolder() const;
    // The media server's access log once it holds inLines lines (nginx
    // writes a line after its answer), or as it is after inMaxMs.
    std::vector<std::string> WaitMediaLog(size_t inLines, int inMaxMs = 10000) const;

    // The site, running when Options::site asked for it ("ablServer" of its
    // logins is the service; its recorded room "3001" is this lecture:
    // "xmlUrl" RecordXmlUrl(), "connectSvr" the service as "host:port",
    // "cdnList" the media server's "/cdn/").
    HalvicSite& Site() { return m_site; }
    const HalvicSite& Site() const { return m_site; }
    // The live class's RTMP server (0 without the live class), its stream
    // and the page names it serves ("1_1.png", ...).
    uint16_t RtmpPort() const;
    std::string LiveStreamUrl() const;
    std::vector<std::string> LivePageNames() const;
    // How many times the class's feed was started (it restarts on exit).
    int LiveFeedStarts() const;
    // The signalling classes: "ws://127.0.0.1:<media port>/halvic_websocket",
    // the HLS window's address, the folder the segments and the window are
    // written to, the signalling service's events (LiveSignalling::Events)
    // and how many times their feed was started.
    std::string SignallingUrl() const;
    std::string HlsUrl() const;
    std::string SegmentFeedFolder() const;
    std::vector<std::string> SignallingEvents() const;
    int SegmentFeedStarts() const;

    // The service's requests so far, in arrival order.
    std::vector<ProviderRequest> Requests() const;
    // Waits (at most inMaxMs) until the log holds inCount requests.
    bool WaitRequests(size_t inCount, int inMaxMs = 30000) const;

private:
    ProviderRequest Answer(const std::string& inPath, const std::map<std::string, std::string>& inQuery);
    bool StartService(uint16_t inPort);
    bool StartSite(uint16_t inPort);
    bool StartLiveClass(uint16_t inRtmpPort);
    bool StartSignallingClasses(const std::string& inClip);
    // Whether Options::stopRequested asks the start to give up (the reason
    // then in m_error).
    bool GivesUp();
    std::string PingAnswer(const std::map<std::string, std::string>& inQuery) const;

    std::string m_error;
    hvtest::Lecture m_lecture;
    std::unique_ptr<hvtest::NginxPeer> m_media;
    std::unique_ptr<RtmpLiveSource> m_rtmp;
    std::unique_ptr<LiveFeed> m_feed;
    std::unique_ptr<LiveSignalling> m_signalling;
    std::unique_ptr<LiveFeed> m_segmentFeed;  // writes into m_signalling's folder
    std::unique_ptr<httplib::Server> m_service;
    ServerLoop m_serviceLoop;  // runs m_service
    HalvicSite m_site;
    uint16_t m_servicePort = 0;
    std::function<bool()> m_stopRequested;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ProviderRequest> m_requests;
    uint32_t m_nextSession = 1001;
};

}  // namespace demo

#endif
