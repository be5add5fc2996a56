/*
 * Brings up a small streaming provider on the loopback address, one server at a time, and answers
 * its service calls. Start makes the lecture, then starts the signalling (with a live class), the
 * media server, the live class, the service and last the site, because later steps need ports and
 * folders of earlier ones. A failed step leaves its reason in m_error and what already runs in
 * place until Stop, which takes everything down in an order of its own. Requests arrive on the
 * server's threads and pass through Answer, which shares the request log and the session counter
 * with the waiting callers under m_mutex.
 */
#include "demo/halvic/HalvicProvider.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "demo/halvic/LiveSignalling.h"
#include "demo/live/LiveFeed.h"
#include "demo/live/NginxPeer.h"
#include "demo/live/PeerProcess.h"
#include "demo/live/ProgramRunner.h"
#include "demo/live/RtmpLiveSource.h"

namespace demo {

namespace {

const char* const kLicensePath = "/albcmd/license";
const char* const kDownloadReportPath = "/albcmd/downloadreport";
const char* const kPingPath = "/albcmd/ping";

// A parameter that is absent reads as an empty one, so the checks below treat "siteid=" and no
// siteid alike.
std::string Value(const std::map<std::string, std::string>& inQuery, const std::string& inName) {
    const auto it = inQuery.find(inName);
    return it == inQuery.end() ? std::string() : it->second;
}

// The demo lecture's pages as real pictures, so that a player shows them:
// its page (a JPEG picture, which the page player takes like a movie) and its
// picture page (a PNG), ffmpeg's plain colour per page. Each replaces the
// page's stand-in bytes in its file and in the lecture's record.
bool MakePagePicture(const std::string& inPath, const std::string& inColour, const char* inCodec,
                     std::string& outBytes, std::string* outError) {
    // "-y" lets ffmpeg overwrite the page file that is already there; "-frames:v 1" ends the
    // endless colour source after one picture.
    if (!hvtest::RunFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=" + inColour + ":s=800x600",
                            "-frames:v", "1", "-f", "image2", "-c:v", inCodec, inPath},
                           outError))
        return false;
    // The bytes are read back from the file so that the record holds just what is on disk. An
    // empty file counts as a failure even though ffmpeg reported success.
    std::ifstream in(inPath, std::ios::binary);
    outBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (outBytes.empty() && outError)
        *outError = "no page picture in " + inPath;
    return !outBytes.empty();
}

// Both pictures of a page share one colour, and the colours repeat after three pages: the fourth
// page (index 3, 3 % 3 = 0) looks like the first. Stops at the first picture that fails, with the
// earlier pages already replaced.
bool MakePagePictures(hvtest::Lecture& ioLecture, std::string* outError) {
    static const char* const kColours[] = {"0x2f6fbf", "0x3f9f5f", "0xbf7f2f"};
    size_t index = 0;
    for (hvtest::LecturePage& page : ioLecture.pages) {
        const std::string colour = kColours[index++ % std::size(kColours)];
        if (!MakePagePicture(ioLecture.Path(page.content), colour, "mjpeg", page.contentBytes, outError) ||
            !MakePagePicture(ioLecture.Path(page.hls + ".1"), colour, "png", page.hlsBytes, outError))
            return false;
    }
    return true;
}

}  // namespace

HalvicProvider::HalvicProvider() = default;

HalvicProvider::~HalvicProvider() { Stop(); }

bool HalvicProvider::Start(const Options& inOptions) {
    // Stopping first also sets m_servicePort back to 0, which StartService relies on to notice a
    // failed bind.
    Stop();
    m_error.clear();
    m_stopRequested = inOptions.stopRequested;
    hvtest::LectureOptions lecture;
    lecture.seconds = kLectureSeconds;
    lecture.colourBars = true;
    lecture.hlsNames = false;
    m_lecture = hvtest::MakeLecture(lecture, &m_error);
    // GivesUp comes last in the condition, so a real failure keeps its own message and is not
    // overwritten by "stopped while starting".
    if (m_lecture.xmlPath.empty() || !MakePagePictures(m_lecture, &m_error) || GivesUp())
        return false;

    hvtest::NginxPeer::Options media;
    media.port = inOptions.mediaPort;
    if (inOptions.liveClass) {
        // The media server passes the signalling on, so it starts first.
        LiveSignalling::Options signalling;
        signalling.classes = {kHttpClassId, kHlsClassId};
        signalling.segmentPath = kSegmentPath;
        signalling.hlsUrl = kHlsPath;
        m_signalling = std::make_unique<LiveSignalling>(signalling);
        if (!m_signalling->Ok()) {
            m_error = m_signalling->Error();
            return false;
        }
        // The media server takes its options when it is constructed, so the signalling port has to
        // be known by now. Without a live class the field keeps its default.
        media.signallingPort = m_signalling->Port();
        if (GivesUp())
            return false;
    }
    m_media = std::make_unique<hvtest::NginxPeer>(media);
    if (!m_media->Ok()) {
        m_error = "media server: " + m_media->Error();
        return false;
    }
    // ServedFolder is built from the media server's root, so the copy can only follow that
    // server's start. The pictures are in the lecture folder by then and are copied with it.
    if (!hvtest::ServeLecture(m_lecture.folder, ServedFolder())) {
        m_error = "cannot copy the lecture to " + ServedFolder();
        return false;
    }
    if (GivesUp() || (inOptions.liveClass && !StartLiveClass(inOptions.rtmpPort)) || GivesUp())
        return false;
    // The service comes after the live class because Answer reads m_rtmp on the server's threads:
    // the pointer is set before the first request can arrive.
    if (!StartService(inOptions.servicePort) || GivesUp())
        return false;
    return !inOptions.site || (StartSite(inOptions.sitePort) && !GivesUp());
}

// Without a stopRequested function the start never gives up. A true answer also writes m_error, so
// callers just return false.
bool HalvicProvider::GivesUp() {
    if (!m_stopRequested || !m_stopRequested())
        return false;
    m_error = "stopped while starting";
    return true;
}

// Needs the service and the media server running, since the site is given addresses made from both
// ports.
bool HalvicProvider::StartSite(uint16_t inPort) {
    if (m_site.Start(inPort, ServiceUrl())) {
        // The recorded lecture of the site's room "3001" is the one served here.
        SiteLecture lecture;
        lecture.xmlUrl = RecordXmlUrl();
        lecture.connectSvr = "127.0.0.1:" + std::to_string(m_servicePort);
        // The list is JSON text inside a string, hence the escaped quotes. Its address ends at
        // "/cdn/", without the lecture id that LectureBaseUrl adds.
        lecture.cdnList = "[{\"cdn\":\"http://127.0.0.1:" + std::to_string(MediaPort()) + "/cdn/\"}]";
        lecture.hostId = kLectureHostId;
        m_site.SetLecture(lecture);
        return true;
    }
    m_error = m_site.Error();
    return false;
}

// Needs m_media for the pages and m_signalling for the segment classes; Start calls it only when
// both exist.
bool HalvicProvider::StartLiveClass(uint16_t inRtmpPort) {
    std::string error;
    // At 25 frames a second, "-g 25" puts a key frame at least once a second. The segment feed
    // copies the video without encoding it again and can cut only at key frames, so 2-s segments
    // depend on this; a 10-s clip gives about five of them.
    const std::string clip = hvtest::MakeMediaFixture(
        "demo-live-1.flv",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
         "-t", "10", "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac",
         "-b:a", "64k", "-f", "flv"},
        &error);
    if (clip.empty()) {
        m_error = "live clip: " + error;
        return false;
    }
    if (GivesUp())
        return false;
    // The pages: JPEG pictures of a test pattern, one colour each.
    const char* const colours[] = {"white", "yellow", "cyan"};
    const std::string folder = std::string("pddata/") + kLiveClassId;
    const std::vector<std::string> names = LivePageNames();
    // Pages count from 0 here but from 1 in the file names: page 0 is the white picture, stored as
    // "1_1.png", and page 2 the cyan one, "1_3.png".
    for (uint32_t page = 0; page < kLivePages; ++page) {
        const std::string picture = hvtest::MakeMediaFixture(
            "demo-live-page-" + std::to_string(page + 1) + ".jpg",
            {"-f", "lavfi", "-i", std::string("color=c=") + colours[page % 3] + ":size=640x480", "-frames:v", "1",
             "-c:v", "mjpeg", "-f", "image2"},
            &error);
        if (picture.empty()) {
            m_error = "live page: " + error;
            return false;
        }
        // The JPEG bytes go under a ".png" name, the one LivePageNames gives to callers.
        m_media->WriteFile(folder + "/" + names[page], hvtest::ReadWholeFile(picture));
    }
    if (GivesUp())
        return false;
    RtmpLiveSource::Options rtmp;
    rtmp.port = inRtmpPort;
    rtmp.applications = {kLiveClassId, std::string(kLiveClassId) + "_webvoice"};
    m_rtmp = std::make_unique<RtmpLiveSource>(rtmp);
    if (!m_rtmp->Ok()) {
        m_error = "live server: " + m_rtmp->Error();
        return false;
    }
    // Built only once the RTMP server is up, because the address carries the port that server
    // really got, which differs from inRtmpPort when that is 0.
    m_feed = std::make_unique<LiveFeed>(clip, "rtmp://127.0.0.1:" + std::to_string(m_rtmp->Port()) + "/" + kLiveClassId,
                                        kLiveStreamName, m_rtmp->Folder() + "/feed.log");
    return !GivesUp() && StartSignallingClasses(clip);
}

bool HalvicProvider::StartSignallingClasses(const std::string& inClip) {
    // The feed's folder is the signalling service's; the media server
    // serves it as "/httplive/".
    const std::string feed = m_signalling->FeedFolder();
    // symlink fails when the name already exists, so the root must not have an "httplive" entry
    // yet.
    if (symlink(feed.c_str(), (m_media->Root() + "/httplive").c_str()) != 0) {
        m_error = "cannot link " + feed + " into the media server's root";
        return false;
    }
    // One length serves both outputs of the single ffmpeg run, the FLV segments and the HLS
    // window. With five segments of 2 s the playlist spans about 10 s, and "delete_segments"
    // removes files some time after they leave it.
    const std::string seconds = std::to_string(kSegmentSeconds);
    // Each FLV segment is a file of its own, time stamps from 0, without an
    // onMetaData tag; the names wrap after a minute.
    m_segmentFeed = std::make_unique<LiveFeed>(
        inClip,
        std::vector<std::string>{"-map", "0", "-c", "copy", "-f", "segment", "-segment_time", seconds,
                                 "-reset_timestamps", "1", "-segment_format", "flv", "-segment_format_options",
                                 "flvflags=no_metadata", "-segment_list", m_signalling->SegmentList(),
                                 "-segment_list_type", "csv", "-segment_wrap", "30", feed + "/flv/seg-%d.flv",
                                 "-map", "0", "-c", "copy", "-f", "hls", "-hls_time", seconds, "-hls_list_size",
                                 std::to_string(kHlsWindow), "-hls_flags", "delete_segments",
                                 "-hls_segment_filename", feed + "/hls/live%d.ts", m_signalling->HlsPlaylist()},
        m_signalling->Folder() + "/feed.log");
    return true;
}

// Binds before the loop starts, so the real port is known, and a port in use is reported, before
// Start goes on.
bool HalvicProvider::StartService(uint16_t inPort) {
    m_service = std::make_unique<httplib::Server>();
    // The pattern takes every GET path, so unknown ones reach Answer too and are logged with their
    // 404. The handler holds this, so the loop must end before the provider goes; the destructor's
    // Stop sees to that.
    m_service->Get(".*", [this](const httplib::Request& inRequest, httplib::Response& outResponse) {
        // cpp-httplib's parameters are form-decoded ('+' a space).
        std::map<std::string, std::string> query;
        // emplace keeps the first value it meets for a name, so a repeated parameter does not
        // replace it.
        for (const auto& [name, value] : inRequest.params)
            query.emplace(name, value);
        const ProviderRequest answered = Answer(inRequest.path, query);
        outResponse.status = answered.status;
        outResponse.set_content(answered.answer, "text/plain");
    });
    if (inPort == 0) {
        const int port = m_service->bind_to_any_port("127.0.0.1");
        // A failed bind gives a negative port, which must become 0 before the cast or it would
        // look like a real port.
        m_servicePort = port > 0 ? static_cast<uint16_t>(port) : 0;
    } else if (m_service->bind_to_port("127.0.0.1", inPort)) {
        m_servicePort = inPort;
    }
    if (m_servicePort == 0) {
        m_error = "service: cannot listen on 127.0.0.1:" + std::to_string(inPort);
        m_service.reset();
        return false;
    }
    m_serviceLoop.Start(*m_service);
    return true;
}

// May run on a provider that never started, as Start calls it first. The loop ends before
// m_service is destroyed and before m_rtmp, which Answer reads, goes away; each feed ends before
// the server or folder it writes to. The request log and session counter are kept, so a restarted
// provider continues both.
void HalvicProvider::Stop() {
    m_site.Stop();
    m_serviceLoop.Stop();
    m_service.reset();
    m_servicePort = 0;
    m_segmentFeed.reset();
    m_feed.reset();
    m_rtmp.reset();
    // The signalling first: nginx ends its tunnels then, and stops at once.
    m_signalling.reset();
    m_media.reset();
}

ProviderRequest HalvicProvider::Answer(const std::string& inPath, const std::map<std::string, std::string>& inQuery) {
    ProviderRequest request{inPath, inQuery, std::string(), 200};
    const bool license = inPath == kLicensePath;
    const std::string type = Value(inQuery, "type");
    // Held through to the log entry, so session ids and log entries come in the same order even
    // when requests arrive at once.
    std::lock_guard<std::mutex> guard(m_mutex);
    // Without the live class a ping falls through to the 404 below.
    if (inPath == kPingPath && m_rtmp) {
        request.answer = PingAnswer(inQuery);
    } else if (!license && inPath != kDownloadReportPath) {
        request.status = 404;
        request.answer = "not found";
    } else if (type == "0") {
        // Only a complete check uses up a session id. The first gets 1001, sent as "1001,true" for
        // a license; a download check after it gets plain "1002". A refused check leaves the
        // counter alone.
        const bool complete =
            !Value(inQuery, "siteid").empty() && !Value(inQuery, "userid").empty() && !Value(inQuery, "confid").empty();
        if (!complete)
            request.answer = license ? "1,false" : "0";
        else
            request.answer = std::to_string(m_nextSession++) + (license ? ",true" : "");
    } else if (type == "1" || type == "2") {
        request.answer = "ok";
    } else {
        request.status = 400;
        request.answer = "unknown type";
    }
    // Refused and unknown requests are logged as well. The entry is made before the reply leaves,
    // so a waiter can wake before the client has its answer.
    m_requests.push_back(request);
    m_changed.notify_all();
    return request;
}

// Called with m_mutex held, so it must not lock it again. An unknown class and a missing siteid or
// userid get the same refusal.
std::string HalvicProvider::PingAnswer(const std::map<std::string, std::string>& inQuery) const {
    const std::string id = Value(inQuery, "confid");
    const bool known = (id == kLiveClassId || id == kHttpClassId || id == kHlsClassId) &&
                       !Value(inQuery, "siteid").empty() && !Value(inQuery, "userid").empty();
    if (!known)
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><PingResult result=\"failed\" reason=\"4\"/>";
    // Only the HTTP class sends its players to the signalling at once.
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><PingResult result=\"succeeded\" reason=\"0\" "
                       "idcid=\"demo\" connectsvr=\"127.0.0.1\" topsvr=\"127.0.0.1\" forcehttp=\"") +
           (id == kHttpClassId ? "true" : "false") + "\"/>";
}

// Like the other getters on optional servers, gives 0 or an empty value when its server is not
// there, so it can be called before Start and after Stop.
uint16_t HalvicProvider::RtmpPort() const { return m_rtmp ? m_rtmp->Port() : 0; }

std::string HalvicProvider::LiveStreamUrl() const {
    return m_rtmp ? "rtmp://127.0.0.1:" + std::to_string(m_rtmp->Port()) + "/" + kLiveClassId + "/" + kLiveStreamName
                  : std::string();
}

// StartLiveClass indexes this list by page, so it must hold kLivePages names in page order.
std::vector<std::string> HalvicProvider::LivePageNames() const {
    std::vector<std::string> names;
    for (uint32_t page = 1; page <= kLivePages; ++page)
        names.push_back("1_" + std::to_string(page) + ".png");
    return names;
}

int HalvicProvider::LiveFeedStarts() const { return m_feed ? m_feed->Starts() : 0; }

// Clients reach the signalling through the media server's port, so both must exist; after a failed
// start the signalling may be there alone.
std::string HalvicProvider::SignallingUrl() const {
    return m_signalling && m_media ? "ws://127.0.0.1:" + std::to_string(m_media->Port()) + "/halvic_websocket"
                                   : std::string();
}

std::string HalvicProvider::HlsUrl() const { return m_signalling && m_media ? m_media->Url(kHlsPath) : std::string(); }

std::string HalvicProvider::SegmentFeedFolder() const { return m_signalling ? m_signalling->FeedFolder() : std::string(); }

std::vector<std::string> HalvicProvider::SignallingEvents() const {
    return m_signalling ? m_signalling->Events() : std::vector<std::string>();
}

int HalvicProvider::SegmentFeedStarts() const { return m_segmentFeed ? m_segmentFeed->Starts() : 0; }

uint16_t HalvicProvider::MediaPort() const { return m_media ? m_media->Port() : 0; }

// Has no empty form: while the service is not running the address carries port 0.
std::string HalvicProvider::ServiceUrl() const { return "http://127.0.0.1:" + std::to_string(m_servicePort) + "/"; }

std::string HalvicProvider::LectureBaseUrl() const {
    return m_media ? m_media->Url(std::string("/cdn/") + kLectureId + "/") : std::string();
}

// The folder on disk behind LectureBaseUrl; the two must agree on "/cdn/" and the lecture id.
std::string HalvicProvider::ServedFolder() const {
    return m_media ? m_media->Root() + "/cdn/" + kLectureId : std::string();
}

std::vector<std::string> HalvicProvider::WaitMediaLog(size_t inLines, int inMaxMs) const {
    return m_media ? m_media->WaitAccessLog(inLines, inMaxMs) : std::vector<std::string>();
}

// Returns a copy made under the lock, since the server's threads may add entries while the caller
// reads.
std::vector<ProviderRequest> HalvicProvider::Requests() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

// Counts from the provider's construction, not from this call: with three requests logged, waiting
// for the next one means asking for 4. Returns at once when the log is long enough, false when the
// time runs out.
bool HalvicProvider::WaitRequests(size_t inCount, int inMaxMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_requests.size() >= inCount; });
}

}  // namespace demo
