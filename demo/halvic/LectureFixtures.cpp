#include "demo/halvic/LectureFixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "demo/live/ProgramRunner.h"
#include "flashstream.h"
#include "flvreader.h"
#include "ucflvtag.h"

namespace hvtest {

namespace {

constexpr uint32_t kSegmentSeconds = 2;
// Lecture time at which a script-data tag is put into the main media.
constexpr uint32_t kScriptAtMs = 1000;

const char* AudioName(LectureAudio audio) {
    switch (audio) {
    case LectureAudio::Aac:
        return "aac";
    case LectureAudio::Speex:
        return "speex";
    case LectureAudio::Mp3:
        return "mp3";
    }
    return "aac";
}

bool WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The name that tells clips of one kind of audio apart: their length and picture.
std::string ClipName(const LectureOptions& options) {
    std::string name = std::string("lecture-") + AudioName(options.audio);
    if (options.seconds != LectureOptions().seconds)
        name += "-" + std::to_string(options.seconds) + "s";
    if (options.colourBars)
        name += "-bars";
    if (options.toneHz != 0)
        name += "-" + std::to_string(options.toneHz) + "hz";
    return name;
}

// The clip of a kind of audio, made once per run.
std::string Clip(const LectureOptions& options, std::string* error) {
    const std::string seconds = std::to_string(options.seconds);
    const std::string picture = options.colourBars ? "smptebars=size=64x48:rate=25" : "testsrc2=size=64x48:rate=25";
    const auto tone = [&](uint32_t ownHz, const char* rate) {
        return "sine=frequency=" + std::to_string(options.toneHz != 0 ? options.toneHz : ownHz) + ":sample_rate=" + rate;
    };
    std::vector<std::string> args;
    switch (options.audio) {
    case LectureAudio::Aac:
        args = {"-f",      "lavfi",     "-i",   picture,
                "-f",      "lavfi",     "-i",   tone(440, "44100"),
                "-t",      seconds,     "-c:v", "libx264",
                "-preset", "ultrafast", "-g",   "25",
                "-c:a",    "aac",       "-b:a", "32k",
                "-f",      "flv"};
        break;
    case LectureAudio::Mp3:
        args = {"-f",      "lavfi",      "-i",   picture,
                "-f",      "lavfi",      "-i",   tone(330, "22050"),
                "-t",      seconds,      "-c:v", "libx264",
                "-preset", "ultrafast",  "-g",   "25",
                "-c:a",    "libmp3lame", "-ar",  "22050",
                "-b:a",    "32k",        "-f",   "flv"};
        break;
    case LectureAudio::Speex:
        args = {"-f",  "lavfi", "-i",   tone(440, "16000"),
                "-t",  seconds, "-c:a", "libspeex",
                "-ar", "16000", "-f",   "flv"};
        break;
    }
    return MakeMediaFixture(ClipName(options) + ".flv", args, error);
}

// A second camera: 3 s of video only.
std::string SubClip(std::string* error) {
    return MakeMediaFixture("lecture-sub.flv",
                            {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10", "-t", "3", "-c:v", "libx264", "-preset",
                             "ultrafast", "-g", "10", "-f", "flv"},
                            error);
}

struct Segment {
    std::string path;
    uint32_t startMs = 0;
    uint32_t stopMs = 0;
};

// The clip cut at key frames into 2 s segments by ffmpeg's segment muxer;
// with keepTimes the tags keep the clip's times, else each segment starts at 0.
std::vector<Segment> Segments(const LectureOptions& options, bool keepTimes, std::string* error) {
    const std::string clip = Clip(options, error);
    if (clip.empty())
        return {};
    const std::string base = MediaFixtureFolder() + "/" + ClipName(options) + (keepTimes ? "-keep" : "-reset");
    const std::string list = base + ".csv";
    if (!std::filesystem::exists(list)) {
        std::vector<std::string> args = {"-i",
                                         clip,
                                         "-c",
                                         "copy",
                                         "-f",
                                         "segment",
                                         "-segment_time",
                                         std::to_string(kSegmentSeconds),
                                         "-segment_format",
                                         "flv",
                                         "-segment_list",
                                         list + ".part",
                                         "-segment_list_type",
                                         "csv"};
        if (!keepTimes) {
            args.push_back("-reset_timestamps");
            args.push_back("1");
        }
        args.push_back(base + "%d.flv");
        if (!RunFfmpeg(args, error))
            return {};
        std::filesystem::rename(list + ".part", list);
    }
    std::vector<Segment> segments;
    std::istringstream lines(ReadText(list));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, start, stop;
        std::getline(fields, name, ',');
        std::getline(fields, start, ',');
        std::getline(fields, stop, ',');
        if (name.empty())
            continue;
        Segment s;
        s.path = MediaFixtureFolder() + "/" + name;
        s.startMs = static_cast<uint32_t>(std::stod(start) * 1000 + 0.5);
        s.stopMs = static_cast<uint32_t>(std::stod(stop) * 1000 + 0.5);
        segments.push_back(s);
    }
    if (segments.empty() && error)
        *error = "no segments in " + list;
    return segments;
}

// An AMF0 script-data body: a name and one string.
std::string ScriptBody(const std::string& name, const std::string& value) {
    std::string body;
    auto str = [&body](const std::string& s) {
        body.push_back('\x02');
        body.push_back(static_cast<char>(s.size() >> 8));
        body.push_back(static_cast<char>(s.size() & 0xFF));
        body += s;
    };
    str(name);
    str(value);
    return body;
}

std::string EncodeTag(const CUCFlvTag& tag) {
    CFlashStream out(CUCFlvTag::kHeaderSize + tag.GetDataSize() + CUCFlvTag::kTrailerSize);
    out.GetPackage();
    if (RV_FAILED(tag.Encode(out)))
        return std::string();
    return out.GetPackage()->FlattenPackage();
}

// Rewrites an FLV by our writer: its header, a header block for version 3,
// every tag, and (when asked) a script-data tag after the first tag at or
// past the given time. Fills the media's first tag position, AVC sequence
// header offsets and script-data times.
bool Rewrite(const std::string& source, const std::string& target, bool headerBlock, bool withScript, uint32_t scriptAt,
             LectureMedia& media, std::string* error) {
    CFlvReader reader;
    if (RV_FAILED(reader.Open(source, true, false, true))) {
        if (error)
            *error = "cannot open " + source;
        return false;
    }
    CFlvFileHeader header;
    if (RV_FAILED(reader.ReadHeader(header))) {
        if (error)
            *error = "no FLV header in " + source;
        return false;
    }
    std::string bytes;
    {
        CFlashStream out(CFlvFileHeader::kSize);
        header.Encode(out);
        bytes = out.GetPackage()->FlattenPackage();
    }
    if (headerBlock) {
        // A length byte, a zero, then that many bytes of the service's stream table.
        const std::string block = "HVSTRM";
        bytes.push_back(static_cast<char>(block.size()));
        bytes.push_back('\0');
        bytes += block;
    }
    media.firstTagPos = static_cast<uint32_t>(bytes.size());
    bool scriptDone = !withScript;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        if (RV_FAILED(reader.GetNextTag(tag)) || !tag)
            break;
        const std::string body = tag->GetData() ? tag->GetData()->FlattenPackage() : std::string();
        if (tag->GetTagType() == FLV_TAG_VIDEO && body.size() >= 2 && static_cast<uint8_t>(body[0]) == 0x17 &&
            body[1] == 0) {
            media.avcConfigPos.push_back(static_cast<uint32_t>(bytes.size()));
            media.avcConfigTimes.push_back(tag->GetTimeStamp());
        }
        bytes += EncodeTag(*tag);
        if (!scriptDone && tag->GetTimeStamp() >= scriptAt) {
            CSmartPointer<CUCFlvTag> script(new CUCFlvTag);
            script->SetTagType(FLV_TAG_SCRIPT);
            script->SetTimeStamp(tag->GetTimeStamp());
            const std::string amf = ScriptBody("onLectureMark", "chapter 2");
            CDataPackage package(static_cast<uint32_t>(amf.size()), amf.data(), 0, static_cast<uint32_t>(amf.size()));
            script->SetData(&package);
            bytes += EncodeTag(*script);
            media.scriptTimes.push_back(tag->GetTimeStamp());
            scriptDone = true;
        }
    }
    if (!WriteText(target, bytes)) {
        if (error)
            *error = "cannot write " + target;
        return false;
    }
    return true;
}

// ffprobe's packets of the written file, and the key index from them: an
// entry per AVC sequence header ("isconfig" 1) and per key video packet; for
// audio-only files the first audio packet of every second.
bool ProbeAndIndex(const std::string& path, uint32_t relativeTo, int keyIsConfig, LectureMedia& media,
                   std::string* error) {
    media.packets = ProbeLecturePackets(path);
    if (media.packets.empty()) {
        if (error)
            *error = "ffprobe lists no packets in " + path;
        return false;
    }
    media.hasVideo =
        std::any_of(media.packets.begin(), media.packets.end(), [](const LecturePacket& p) { return p.type == 'v'; });
    auto rel = [relativeTo](uint32_t t) { return t > relativeTo ? t - relativeTo : 0; };
    if (media.hasVideo) {
        size_t config = 0;
        for (const LecturePacket& p : media.packets) {
            if (p.type != 'v' || !p.key)
                continue;
            // The sequence header sits in front of the key frame that follows it.
            while (config < media.avcConfigPos.size() && media.avcConfigPos[config] < p.pos) {
                media.keys.push_back({rel(media.avcConfigTimes[config]), media.avcConfigPos[config], 1});
                ++config;
            }
            media.keys.push_back({rel(p.dts), p.pos, keyIsConfig});
        }
    } else {
        uint32_t nextSecond = 0;
        for (const LecturePacket& p : media.packets) {
            if (p.type == 'a' && p.dts >= nextSecond) {
                media.keys.push_back({rel(p.dts), p.pos, -1});
                nextSecond = (p.dts / 1000 + 1) * 1000;
            }
        }
    }
    return true;
}

std::string Attr(const std::string& name, const std::string& value) { return " " + name + "=\"" + value + "\""; }
std::string Sec(uint32_t ms) { return LectureSeconds(ms); }

std::string KeyElements(const std::vector<LectureKey>& keys, const char* tag) {
    std::string out;
    for (const LectureKey& k : keys) {
        out += std::string("<") + tag + Attr("timestamp", Sec(k.timeMs)) + Attr("filepos", std::to_string(k.filePos));
        if (k.isConfig >= 0)
            out += Attr("isconfig", std::to_string(k.isConfig));
        out += "/>\n";
    }
    return out;
}

std::string PageBytes(uint32_t doc, uint32_t page, const char* kind) {
    std::string bytes = std::string(kind) + " of page " + std::to_string(page) + " of document " + std::to_string(doc);
    bytes.push_back('\0');
    bytes += "\x01\x02\xff binary tail";
    return bytes;
}

// The data modules and the files they name; fills pages, photos and screens.
std::string DataModules(Lecture& lecture, const LectureOptions& options) {
    struct PageSpec {
        uint32_t doc, page, start, stop;
    };
    // The last page stays until the clip ends.
    const uint32_t end = std::max<uint32_t>(6000, options.seconds * 1000);
    const PageSpec specs[] = {{11, 1, 0, 2500}, {11, 2, 2500, 4200}, {12, 1, 4200, end}};
    for (const PageSpec& s : specs) {
        LecturePage p;
        p.docId = s.doc;
        p.pageId = s.page;
        p.startMs = s.start;
        p.stopMs = s.stop;
        const std::string stem = "d" + std::to_string(s.doc) + "p" + std::to_string(s.page);
        p.content = stem + ".swf";
        p.hls = stem + ".png";
        p.contentBytes = PageBytes(s.doc, s.page, "SWF");
        p.hlsBytes = PageBytes(s.doc, s.page, "PNG");
        WriteText(lecture.Path(p.content), p.contentBytes);
        WriteText(lecture.Path(p.hls + ".1"), p.hlsBytes);
        WriteText(lecture.Path(stem + ".jpg"), "thumbnail " + stem);
        WriteText(lecture.Path(stem + ".txt"), "text of " + stem);
        lecture.pages.push_back(p);
    }
    auto page = [&lecture](size_t i, const std::string& title, const std::string& extra) {
        const LecturePage& p = lecture.pages[i];
        const std::string stem = "d" + std::to_string(p.docId) + "p" + std::to_string(p.pageId);
        return "<page" + Attr("id", std::to_string(p.pageId)) + Attr("title", title) + Attr("thumb", stem + ".jpg") +
               Attr("content", p.content) + Attr("hls", p.hls) + Attr("text", stem + ".txt") + Attr("height", "600") +
               Attr("width", "800") + Attr("starttimestamp", Sec(p.startMs)) + Attr("stoptimestamp", Sec(p.stopMs)) +
               extra + "/>\n";
    };

    LecturePhoto photo;
    photo.file = "photo1.jpg";
    photo.startMs = 1500;
    photo.stopMs = 2500;
    photo.width = 320;
    photo.height = 240;
    photo.bytes = std::string("JPEG photo\0bytes", 16);
    WriteText(lecture.Path(photo.file), photo.bytes);
    lecture.photos.push_back(photo);
    WriteText(lecture.Path("live.txt"), "live text of the lecture");

    std::string x;
    x += "<module name=\"animationsetting\">\n<docpage docid=\"11\" pageid=\"1\"><slide effect=\"fade\" "
         "steps=\"2\"><step at=\"1\"/></slide></docpage>\n</module>\n";
    x += "<module name=\"document\">\n";
    x += "<document" + Attr("name", "Intro") + Attr("id", "11") + Attr("type", "1") + Attr("timestamp", Sec(0)) + ">\n";
    x += page(0, "Welcome", Attr("step", "2") + Attr("speedup", "true") + Attr("url", "http://127.0.0.1/p1"));
    x += page(1, "Agenda", "");
    x += "</document>\n";
    x += "<document" + Attr("name", "Slides") + Attr("id", "12") + Attr("type", "2") + Attr("timestamp", Sec(4200)) +
         ">\n";
    x += page(2, "Results", "");
    x += "</document>\n</module>\n";
    if (options.screenShare) {
        LectureScreen screen{3000, 4500, 64, 48, 10};
        lecture.screens.push_back(screen);
        x += "<module name=\"as\">\n<screen" + Attr("width", "64") + Attr("height", "48") + Attr("fps", "10") +
             Attr("timestamp", Sec(screen.startMs)) + Attr("stop", Sec(screen.stopMs)) + "/>\n</module>\n";
    }
    x += "<module name=\"photo\">\n<photo" + Attr("file", photo.file) + Attr("width", "320") + Attr("height", "240") +
         Attr("starttime", Sec(photo.startMs)) + Attr("stoptime", Sec(photo.stopMs)) + "/>\n</module>\n";
    x += "<module name=\"lottery\">\n<lottery" + Attr("timestamp", Sec(2200)) + Attr("cmd", "1") +
         Attr("info", "book prize") + "/>\n</module>\n";
    x += "<module name=\"layout\">\n<layout" + Attr("timestamp", Sec(1100)) + Attr("type", "2") + "/>\n</module>\n";
    x += "<module name=\"videoparam\">\n<videoparam" + Attr("timestamp", Sec(500)) + Attr("width", "64") +
         Attr("height", "48") + Attr("fps", "25") + "/>\n</module>\n";
    x += "<module name=\"browser\">\n<url" + Attr("timestamp", Sec(3300)) +
         "><![CDATA[http://127.0.0.1/board?x=1]]></url>\n</module>\n";
    x += "<module name=\"recordpause\">\n<pause" + Attr("timestamp", Sec(5000)) + Attr("stop", Sec(5200)) +
         "/>\n</module>\n";
    x += "<module name=\"vote\">\n<command" + Attr("timestamp", Sec(1200)) + Attr("id", "7") +
         "><question>Which one?</question></command>\n</module>\n";
    x += "<module name=\"survey\">\n<command" + Attr("timestamp", Sec(1600)) + Attr("id", "8") +
         "><question>How was it?</question></command>\n</module>\n";
    x += "<module name=\"document action\">\n<command" + Attr("timestamp", Sec(2400)) + Attr("action", "next") +
         Attr("docid", "11") + "/>\n</module>\n";
    x += "<module name=\"chat\">\n<chat" + Attr("timestamp", Sec(800)) + Attr("sender", "teacher") +
         ">hello</chat>\n</module>\n";
    x += "<module name=\"annotation\">\n";
    x += "<command" + Attr("timestamp", Sec(1000)) + Attr("type", "line") + "><p>1,2</p></command>\n";
    x += "<command" + Attr("timestamp", Sec(3100)) + Attr("flag", "begin") + Attr("type", "pen") +
         "><p>a</p></command>\n";
    x += "<command" + Attr("timestamp", Sec(3200)) + Attr("flag", "middle") + Attr("type", "pen") +
         "><p>b</p></command>\n";
    x +=
        "<command" + Attr("timestamp", Sec(3400)) + Attr("flag", "end") + Attr("type", "pen") + "><p>c</p></command>\n";
    x += "</module>\n";

    lecture.annoFile = "anno.xml";
    lecture.chatFile = "chatlog.xml";
    WriteText(lecture.Path(lecture.annoFile), "<module name=\"annotation\">\n<command" + Attr("timestamp", Sec(1300)) +
                                                  Attr("type", "rect") + "><p>3,4</p></command>\n<command" +
                                                  Attr("timestamp", Sec(3600)) + Attr("type", "text") +
                                                  "><p>note</p></command>\n</module>\n");
    WriteText(lecture.Path(lecture.chatFile), "<module name=\"chat\">\n<chat" + Attr("timestamp", Sec(900)) +
                                                  Attr("sender", "student") + ">hi</chat>\n<chat" +
                                                  Attr("timestamp", Sec(5500)) + Attr("sender", "teacher") +
                                                  ">bye</chat>\n</module>\n");
    return x;
}

int g_lectureCount = 0;

}  // namespace

std::string LectureSeconds(uint32_t inMs) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u4", inMs / 1000, inMs % 1000);
    return text;
}

std::vector<LecturePacket> ProbeLecturePackets(const std::string& inPath) {
    std::vector<LecturePacket> packets;
    std::istringstream lines(RunFfprobe(
        {"-show_packets", "-show_entries", "packet=codec_type,dts,size,pos,flags", "-of", "csv=p=0", inPath}));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, dts, size, pos, flags;
        std::getline(fields, type, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, size, ',');
        std::getline(fields, pos, ',');
        std::getline(fields, flags, ',');
        if ((type != "audio" && type != "video") || dts.empty() || dts == "N/A")
            continue;
        LecturePacket p;
        p.type = type[0];
        p.dts = static_cast<uint32_t>(std::stoll(dts));
        p.size = static_cast<uint32_t>(std::stoll(size));
        p.pos = static_cast<uint32_t>(std::stoll(pos));
        p.key = !flags.empty() && flags[0] == 'K';
        packets.push_back(p);
    }
    return packets;
}

std::string EncodeFlvTag(uint8_t inType, uint32_t inTimeMs, const std::string& inBody) {
    CSmartPointer<CUCFlvTag> tag(new CUCFlvTag);
    tag->SetTagType(inType);
    tag->SetTimeStamp(inTimeMs);
    CDataPackage package(static_cast<uint32_t>(inBody.size()), inBody.data(), 0, static_cast<uint32_t>(inBody.size()));
    if (!inBody.empty())
        tag->SetData(&package);
    return EncodeTag(*tag);
}

bool XmlWellFormed(const std::string& inPath, std::string* outError) {
    const ProgramResult result = RunProgram({"xmllint", "--noout", inPath});
    if (result.exitCode != 0 && outError)
        *outError = "xmllint: " + result.err;
    return result.exitCode == 0;
}

std::vector<Lecture::TimedPacket> Lecture::LecturePackets() const {
    std::vector<TimedPacket> out;
    for (const LectureMedia& m : media)
        for (const LecturePacket& p : m.packets)
            out.push_back({p, p.dts + m.shiftMs, 1});
    if (hasSub)
        for (const LecturePacket& p : sub.packets)
            out.push_back({p, p.dts + sub.shiftMs, 2});
    return out;
}

bool ServeLecture(const std::string& inLectureFolder, const std::string& inServedFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(inServedFolder, error);
    for (const auto& entry : fs::recursive_directory_iterator(inLectureFolder, error)) {
        if (!entry.is_regular_file())
            continue;
        std::string served = fs::relative(entry.path(), inLectureFolder).string();
        if (served.size() > 6 && served.compare(served.size() - 6, 6, ".png.1") == 0)
            served.resize(served.size() - 2);
        const fs::path target = fs::path(inServedFolder) / served;
        fs::create_directories(target.parent_path(), error);
        if (!fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error))
            return false;
    }
    return !error;
}

Lecture MakeLecture(const LectureOptions& inOptions, std::string* outError) {
    Lecture lecture;
    std::string error;
    auto fail = [&](const std::string& why) {
        if (outError)
            *outError = why.empty() ? std::string("making the lecture failed") : why;
        lecture.xmlPath.clear();
        return lecture;
    };
    const int ver = inOptions.version;
    if (ver != 0 && (ver < 2 || ver > 5))
        return fail("unknown version " + std::to_string(ver));
    lecture.version = ver;
    lecture.audio = inOptions.audio;
    lecture.folder = MediaFixtureFolder() + "/lecture" + std::to_string(++g_lectureCount) + "/";
    std::filesystem::create_directories(lecture.folder);

    // Media.
    if (ver == 0) {
        const std::string clip = Clip(inOptions, &error);
        if (clip.empty())
            return fail(error);
        LectureMedia main;
        main.name = "main.flv";
        main.startMs = inOptions.flvStartMs;
        main.shiftMs = inOptions.flvStartMs;
        if (!Rewrite(clip, lecture.Path(main.name), false, true, kScriptAtMs, main, &error) ||
            !ProbeAndIndex(lecture.Path(main.name), 0, 0, main, &error))
            return fail(error);
        main.stopMs = main.shiftMs + main.packets.back().dts + 40;
        lecture.media.push_back(main);
        lecture.flvStartMs = inOptions.flvStartMs;
        if (inOptions.subFlv) {
            const std::string subClip = SubClip(&error);
            if (subClip.empty())
                return fail(error);
            LectureMedia sub;
            sub.name = "sub.flv";
            sub.startMs = inOptions.subFlvStartMs;
            sub.shiftMs = inOptions.subFlvStartMs;
            if (!Rewrite(subClip, lecture.Path(sub.name), false, false, 0, sub, &error) ||
                !ProbeAndIndex(lecture.Path(sub.name), 0, 0, sub, &error))
                return fail(error);
            sub.stopMs = sub.shiftMs + sub.packets.back().dts + 100;
            lecture.sub = sub;
            lecture.hasSub = true;
        }
    } else {
        // Versions 4 and 5 read the tags' own times: their files keep the clip's.
        const bool keepTimes = ver == 4 || ver == 5;
        const std::vector<Segment> segments = Segments(inOptions, keepTimes, &error);
        if (segments.empty())
            return fail(error);
        for (size_t i = 0; i < segments.size(); ++i) {
            LectureMedia m;
            m.name = "seg" + std::to_string(i) + ".flv";
            m.startMs = segments[i].startMs;
            m.stopMs = segments[i].stopMs;
            m.shiftMs = keepTimes ? 0 : segments[i].startMs;
            const bool script = segments[i].startMs <= kScriptAtMs && kScriptAtMs < segments[i].stopMs;
            const uint32_t scriptAt = kScriptAtMs - m.shiftMs;
            // Version 4 leaves "isconfig" out of the key frames' entries.
            if (!Rewrite(segments[i].path, lecture.Path(m.name), ver == 3, script, scriptAt, m, &error) ||
                !ProbeAndIndex(lecture.Path(m.name), keepTimes ? m.startMs : 0, ver == 4 ? -1 : 0, m, &error))
                return fail(error);
            lecture.media.push_back(m);
        }
    }
    lecture.hasVideo = lecture.media.front().hasVideo;
    uint32_t end = 0;
    for (const LectureMedia& m : lecture.media)
        end = std::max(end, m.stopMs);
    if (lecture.hasSub)
        end = std::max(end, lecture.sub.stopMs);
    lecture.durationMs = end;

    // The record XML.
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf";
    x += Attr("duration", Sec(lecture.durationMs));
    // The end: the start plus the duration's seconds, rounded up (under a minute).
    char endTime[32];
    std::snprintf(endTime, sizeof(endTime), "2020-03-04 10:00:%02u", (lecture.durationMs + 999) / 1000 % 60);
    x += Attr("starttime", "2020-03-04 10:00:00") + Attr("endtime", endTime);
    x += Attr("novideo", lecture.hasVideo ? "false" : "true");
    if (lecture.hasVideo)
        x += Attr("videowidth", "64") + Attr("videoheight", "48");
    if (ver == 0) {
        x += Attr("flv", lecture.media[0].name) + Attr("flvstarttimestamp", Sec(inOptions.flvStartMs));
        if (lecture.hasSub)
            x += Attr("subflv", lecture.sub.name) + Attr("subflvstarttimestamp", Sec(lecture.sub.startMs));
    } else if (ver == 2 || ver == 5) {
        x += Attr("flv", "unused.flv");
    }
    x += Attr("ver", std::to_string(ver));
    if (inOptions.audio == LectureAudio::Aac)
        x += Attr("audiocodec", "10");
    else if (inOptions.audio == LectureAudio::Speex)
        x += Attr("audiocodec", "11");
    std::string modules;
    if (inOptions.modules) {
        modules = DataModules(lecture, inOptions);
        x += Attr("livetextfile", "live.txt") + Attr("annofile", lecture.annoFile) + Attr("chatfile", lecture.chatFile);
    }
    if (inOptions.hlsNames)
        x += Attr("hls", "index.m3u8") + Attr("hlsaudioonly", "audio.m3u8");
    x += Attr("kbps", "300") + Attr("continue", "true") + ">\n";
    x += modules;
    if (ver == 0 && inOptions.keyIndex && lecture.hasVideo)
        x += "<module name=\"videokey\">\n" + KeyElements(lecture.media[0].keys, "videokey") + "</module>\n";
    if (ver != 0) {
        x += "<module name=\"multirecord\">\n";
        for (const LectureMedia& m : lecture.media) {
            x += "<multirecord" + Attr("starttimestamp", Sec(m.startMs)) + Attr("stoptimestamp", Sec(m.stopMs)) +
                 Attr("duration", Sec(m.stopMs - m.startMs)) + Attr("multimedia", m.name) + ">";
            if (m.hasVideo)
                x += "<videokeys>\n" + (inOptions.keyIndex ? KeyElements(m.keys, "videokey") : "") + "</videokeys>";
            else
                x += "<audioindexs>\n" + (inOptions.keyIndex ? KeyElements(m.keys, "audioindex") : "") +
                     "</audioindexs>";
            x += "</multirecord>\n";
        }
        x += "</module>\n";
    }
    x += "</conf>\n";
    lecture.xml = x;
    lecture.xmlPath = lecture.Path("record.xml");
    if (!WriteText(lecture.xmlPath, x))
        return fail("cannot write " + lecture.xmlPath);
    for (const std::string& file : {std::string("record.xml"), lecture.annoFile, lecture.chatFile}) {
        if (!file.empty() && !XmlWellFormed(lecture.Path(file), &error))
            return fail(error);
    }
    return lecture;
}

}  // namespace hvtest
