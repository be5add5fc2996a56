/*
 * Creates HLS fixtures on first use in function-local statics, so the first caller waits for the
 * server or the ffmpeg run and later callers get the same object. Segment files and playlist text
 * meet only in the name seg<number>.ts, which MakeSegments and HlsWindow each spell out and must
 * keep alike.
 */
#include "hls_test_support.h"

#include "demo/live/ProgramRunner.h"

namespace hvtest {

NginxPeer& HlsNginx()
{
    static NginxPeer* nginx = new NginxPeer();
    return *nginx;
}

namespace {

std::vector<std::string> MakeSegments(const std::string& inName, const std::string& inSize, const std::string& inGop)
{
    const std::string folder = MediaFixtureFolder() + "/" + inName;
    std::vector<std::string> out;
    std::string error;
    RunProgram({"mkdir", "-p", folder});
    // At 25 frames a second, a key frame interval of 25 or 50 with scene-cut key frames off puts
    // one on every 2 s cut, so 10 s gives seg0.ts to seg4.ts.
    const bool ok = RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + inSize + ":rate=25:duration=10", "-f", "lavfi",
                               "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-c:v", "libx264", "-preset",
                               "ultrafast", "-g", inGop, "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac",
                               "-b:a", "64k", "-shortest", "-f", "hls", "-hls_time", "2", "-hls_list_size", "0",
                               "-hls_segment_filename", folder + "/seg%d.ts", folder + "/all.m3u8"},
                              &error);
    for (int i = 0; i < kHlsSegments; ++i)
        out.push_back(ok ? folder + "/seg" + std::to_string(i) + ".ts" : "");
    return out;
}

}  // namespace

const std::vector<std::string>& HlsSegmentPaths()
{
    static const std::vector<std::string> paths = MakeSegments("hls_live", "160x120", "25");
    return paths;
}

const std::vector<std::string>& HlsLargeSegmentPaths()
{
    static const std::vector<std::string> paths = MakeSegments("hls_live_large", "1280x720", "50");
    return paths;
}

// No end-of-list tag is written, so the playlist reads as still live. Arguments 3 and 4 give media
// sequence 3 with seg3.ts and seg4.ts.
std::string HlsWindow(int inFirst, int inLast, const std::string& inTarget, const std::string& inEol)
{
    std::string body = "#EXTM3U" + inEol + "#EXT-X-VERSION:3" + inEol;
    if (!inTarget.empty())
        body += "#EXT-X-TARGETDURATION:" + inTarget + inEol;
    body += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(inFirst) + inEol;
    for (int i = inFirst; i <= inLast; ++i)
        body += "#EXTINF:2.000000," + inEol + "seg" + std::to_string(i) + ".ts" + inEol;
    return body;
}

}  // namespace hvtest
