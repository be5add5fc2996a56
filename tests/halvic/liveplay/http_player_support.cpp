/*
 * Prepares the content and servers for HTTP live player tests and drives one player through them.
 * ffmpeg cuts a clip into FLV files, Rewrite passes each through our reader and writer, and
 * ffprobe's packets of the result become the expected values. The module functions build the XML
 * that the scripted signalling peer sends, pointing the player at those files. HttpPlayerRig keeps
 * the player on one task thread: calls reach it through Run, and time moves only through Advance.
 */
#include "http_player_support.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "demo/live/ProgramRunner.h"
#include "flashstream.h"
#include "flvreader.h"
#include "resultcode.h"
#include "ucflvtag.h"

namespace hvtest {

std::string HttpLivePeers::Error() const
{
    // The signalling error comes first because nginx is not created when signalling fails, so its
    // absence would hide the cause.
    if (!signalling.Ok())
        return signalling.Error();
    return nginx ? nginx->Error() : "nginx not started";
}

HttpLivePeers& SharedHttpLivePeers()
{
    static HttpLivePeers* peers = [] {
        auto* made = new HttpLivePeers;
        // nginx is configured with the port signalling listens on, so signalling must be up first.
        if (made->signalling.Ok()) {
            NginxPeer::Options options;
            options.signallingPort = made->signalling.Port();
            made->nginx = std::make_unique<NginxPeer>(options);
        }
        return made;
    }();
    // Stopped at exit, so no server outlives the program.
    static struct Stop {
        // Members are destroyed in reverse order of declaration, so nginx goes before the
        // signalling server it fronts.
        ~Stop() { delete peers; }
    } stop;
    return *peers;
}

// Lengths and counts are written high byte first, as AMF0 wants. An XML of 3 bytes gives a body of
// 32: 12 for the name, 5 for the array head, 6 for the key, 3 for the string head, the text, and 3
// to close.
std::string LiveScriptBody(const std::string& inXml)
{
    std::string body;
    auto u16 = [&](size_t n) {
        body.push_back(static_cast<char>((n >> 8) & 0xFF));
        body.push_back(static_cast<char>(n & 0xFF));
    };
    auto u32 = [&](size_t n) {
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back(static_cast<char>((n >> shift) & 0xFF));
    };
    // Marker 2 is a string with a 16-bit length. The 9 must match the length of the name after it,
    // as the 4 further down must match "data".
    body.push_back('\x02');
    u16(9);
    body += "onXmlData";
    body.push_back('\x08');
    u32(1);
    u16(4);
    body += "data";
    // A plain string can hold up to 65535 bytes. From 65536 on, the long string marker with a
    // 32-bit length is needed.
    if (inXml.size() > 0xFFFF) {
        body.push_back('\x0C');
        u32(inXml.size());
    } else {
        body.push_back('\x02');
        u16(inXml.size());
    }
    body += inXml;
    // The explicit length keeps the two leading zero bytes, which would otherwise end the literal
    // at once. They are the empty key that comes before the object end marker 9.
    body += std::string("\x00\x00\x09", 3);
    return body;
}

namespace {

// A missing file and an empty one both give "", which MakeSegments uses to find the end of the
// numbered files.
std::string ReadAll(const std::string& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The segment rewritten by our FLV writer, with the script tag after its first tag.
bool Rewrite(const std::string& inSource, const std::string& inTarget, const std::string& inXml,
             LiveSegment& ioSegment)
{
    CFlvReader reader;
    CFlvFileHeader header;
    if (reader.Open(inSource, true, false, true) != RV_OK || reader.ReadHeader(header) != RV_OK)
        return false;
    std::string bytes;
    {
        CFlashStream out(CFlvFileHeader::kSize);
        header.Encode(out);
        bytes = out.GetPackage()->FlattenPackage();
    }
    bool first = true;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        // A result other than RV_OK, or no tag, ends the copy.
        if (reader.GetNextTag(tag) != RV_OK || !tag.Get())
            break;
        const std::string body = tag->GetData() ? tag->GetData()->FlattenPackage() : std::string();
        bytes += EncodeFlvTag(tag->GetTagType(), tag->GetTimeStamp(), body);
        // The script tag takes the first tag's time, so timestamps do not step back. That time is
        // also kept for tests to compare with.
        if (first && !inXml.empty()) {
            bytes += EncodeFlvTag(FLV_TAG_SCRIPT, tag->GetTimeStamp(), LiveScriptBody(inXml));
            ioSegment.scriptTimes.push_back(tag->GetTimeStamp());
        }
        first = false;
    }
    std::ofstream out(inTarget, std::ios::binary);
    out << bytes;
    // Closed before the stream state is read, so that a failed flush also makes the result false.
    out.close();
    ioSegment.bytes = bytes;
    return static_cast<bool>(out);
}

// Gives the whole set or nothing: one segment that cannot be rewritten or probed empties the
// result, so tests never run on a partial clip.
std::vector<LiveSegment> MakeSegments(LiveAudio inAudio, const std::string& inXml, const std::string& inTag)
{
    const std::string folder = MediaFixtureFolder();
    // The %d is filled in twice, by ffmpeg when it writes the pieces and by snprintf when they are
    // read back. Both count from 0.
    const std::string pattern = folder + "/live-" + inTag + "-src%d.flv";
    std::vector<std::string> args;
    if (inAudio == LiveAudio::Aac) {
        args = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=16000", "-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-g",
                "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "16000", "-ac", "1"};
    } else {
        args = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "3", "-c:a", "libspeex", "-ar",
                "16000", "-ac", "1"};
    }
    // The video clip has a key frame every 10 pictures at 10 fps, so each 1 s cut can fall on one.
    args.insert(args.end(), {"-f", "segment", "-segment_time", "1", "-segment_format", "flv", pattern});
    std::vector<LiveSegment> segments;
    if (!RunFfmpeg(args))
        return segments;
    for (int i = 0;; ++i) {
        char source[512];
        snprintf(source, sizeof(source), pattern.c_str(), i);
        if (ReadAll(source).empty())
            break;
        LiveSegment segment;
        segment.name = "live-" + inTag + "-" + std::to_string(i) + ".flv";
        const std::string target = folder + "/" + segment.name;
        if (!Rewrite(source, target, inXml, segment))
            return {};
        segment.packets = ProbeLecturePackets(target);
        if (segment.packets.empty())
            return {};
        // The difference of the times leaves out how long the last packet lasts, so 100 ms is
        // added, one picture at 10 fps. First 0 and last 900 give 1000.
        segment.durationMs = segment.packets.back().dts - segment.packets.front().dts + 100;
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace

// The lock is held while segments are made, so a second caller waits instead of running ffmpeg on
// the same files. References stay valid because a std::map does not move its entries on insertion.
const std::vector<LiveSegment>& LiveSegments(LiveAudio inAudio, const std::string& inXml)
{
    static std::mutex mutex;
    static std::map<std::string, std::vector<LiveSegment>> made;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string kind = inAudio == LiveAudio::Aac ? "aac" : "spx";
    const std::string key = kind + "|" + inXml;
    auto found = made.find(key);
    if (found != made.end())
        return found->second;
    // The map's size makes file names differ between entries: a first AAC request gets "aac0", a
    // Speex one after it "spx1".
    const std::string tag = kind + std::to_string(made.size());
    return made[key] = MakeSegments(inAudio, inXml, tag);
}

// Values go into the attributes unchanged, so callers must pass text that is already fit for XML.
std::string JoinResultModule(const std::string& inResult, const std::string& inSessionId, const std::string& inUserId,
                             const std::string& inStreamUrl)
{
    return "<module name=\"open\"><JoinResult result=\"" + inResult + "\" sessionid=\"" + inSessionId +
           "\" userid=\"" + inUserId + "\" streamurl=\"" + inStreamUrl + "\"/></module>";
}

std::string RecordFilesModule(const std::vector<LiveRecord>& inRecords, const std::string& inUrl)
{
    std::string xml = "<module name=\"recordfiles\"><recordfiles totaltime=\"0\" segduration=\"1\" url=\"" + inUrl +
                      "\" backurl=\"\">";
    for (const LiveRecord& record : inRecords) {
        xml += "<record name=\"" + record.name + "\" duration=\"" + std::to_string(record.durationMs) +
               "\" newstream=\"0\" status=\"" + record.status + "\" filesize=\"" + std::to_string(record.fileSize) +
               "\"/>";
    }
    return xml + "</recordfiles></module>";
}

std::string EmsElement(const std::string& inType, const std::string& inAttributes, const std::string& inChildren)
{
    // The separating space is added only when there are attributes, so callers pass them without a
    // leading one.
    return "<ems type=\"" + inType + "\"" + (inAttributes.empty() ? "" : " " + inAttributes) + ">" + inChildren +
           "</ems>";
}

// The stream path is joined to "record.xml" as it is, so it must end with its own slash.
SignallingPeer::Connection JoiningConnection(const std::string& inSessionId, const std::string& inStreamPath)
{
    return {SignallingPeer::Recv("open/"), SignallingPeer::Send("<r>websocketok</r>"),
            SignallingPeer::Send(JoinResultModule("0", inSessionId, "77", inStreamPath + "record.xml")),
            SignallingPeer::Recv("play/"), SignallingPeer::Recv("send/")};
}

HttpPlayerRig::HttpPlayerRig() : m_thread(std::make_unique<TaskThread>(true)) {}

HttpPlayerRig::~HttpPlayerRig()
{
    // The player must be gone before its thread finishes, because Destroy needs that thread to run
    // on.
    Destroy();
    m_thread->Finish();
}

void HttpPlayerRig::Create(const PlayerOptions& inOptions)
{
    // Capturing by reference works because Run hands back the lambda's result, so it returns after
    // the lambda has ended.
    m_thread->Run([&] {
        m_player = std::make_unique<CHttpPlayer>(inOptions.siteId, inOptions.userId, inOptions.userName,
                                                 "http://127.0.0.1/", inOptions.videoRawType, inOptions.audioType, 0,
                                                 LiveCacheFolder() + "/" + inOptions.confId, 0, 0);
        m_player->SetOwner(&m_owner, inOptions.connectServer, inOptions.topServer, false, UserStatusRecord{});
        return 0;
    });
}

int HttpPlayerRig::Join(const PlayerOptions& inOptions)
{
    Create(inOptions);
    return Run([&](CHttpPlayer& player) {
        return player.Join(&m_sink, inOptions.serviceType, inOptions.confId, inOptions.confName,
                           inOptions.userAppData, 1, 0);
    });
}

int HttpPlayerRig::Run(const std::function<int(CHttpPlayer&)>& inFn) const
{
    // The player is checked on its own thread, where it is also created and destroyed. Without a
    // player the result is -1, which Status passes on too.
    return m_thread->Run([&] { return m_player ? inFn(*m_player) : -1; });
}

void HttpPlayerRig::Advance(int64_t inMs)
{
    // The clock moves before the kick, so timers that have just come due are seen when the thread
    // wakes.
    m_clock.AdvanceMs(inMs);
    m_thread->Kick();
}

bool HttpPlayerRig::AdvanceUntil(const std::function<bool()>& inFn, int64_t inStepMs, int inMaxSteps)
{
    // The condition is tested before each step, so one that already holds costs no time, and once
    // more after the last. Steps of 100 ms with a maximum of 5 move the clock at most 500 ms.
    for (int i = 0; i < inMaxSteps; ++i) {
        if (inFn())
            return true;
        Advance(inStepMs);
    }
    return inFn();
}

bool HttpPlayerRig::WaitUntil(const std::function<bool()>& inFn, int inMaxMs) const
{
    // The qualifier is needed because this method hides the free function of the same name.
    // Kicking before each test lets arrived data be handled while the manual clock stands still.
    return hvtest::WaitUntil(
        [&] {
            m_thread->Kick();
            return inFn();
        },
        inMaxMs);
}

void HttpPlayerRig::Destroy()
{
    m_thread->Run([&] {
        m_player.reset();
        return 0;
    });
}

int HttpPlayerRig::Status() const
{
    return Run([](CHttpPlayer& player) { return player.GetPlayStatus(); });
}

}  // namespace hvtest
