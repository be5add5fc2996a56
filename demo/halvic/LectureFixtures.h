// Recorded lectures as the service publishes them, made when a test or the
// demo provider starts: media clips by ffmpeg (H.264 with AAC or MP3, Speex
// alone) cut into segments, rewritten tag by tag by our FLV writer
// (version-3 header blocks, a script-data tag), a record XML written from
// ffprobe's packet list with every module, the companion annotation and chat
// files and the page, photo and text files the XML names. ffprobe and
// `xmllint --noout` check what is written.
#ifndef DEMO_HALVIC_LECTURE_FIXTURES_H
#define DEMO_HALVIC_LECTURE_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace hvtest {

enum class LectureAudio { Aac, Speex, Mp3 };

// One media packet as ffprobe lists it.
struct LecturePacket {
    char type = '?';    // 'a' audio, 'v' video
    uint32_t dts = 0;   // ms, the tag's own time stamp
    uint32_t size = 0;  // payload bytes (without the codec header bytes)
    uint32_t pos = 0;   // offset of the tag in its file
    bool key = false;
};

// One entry of a key index as the record XML gives it.
struct LectureKey {
    uint32_t timeMs = 0;   // relative to the file's start (ver 0: the main FLV's own time)
    uint32_t filePos = 0;  // offset of the tag in its file
    int isConfig = 0;      // the "isconfig" written; -1: attribute left out (reads as 2)
};

// A media file of the lecture.
struct LectureMedia {
    std::string name;      // relative to the folder
    uint32_t startMs = 0;  // lecture time at which the file begins
    uint32_t stopMs = 0;
    // What a reader adds to this file's tag times to get lecture time.
    uint32_t shiftMs = 0;
    uint32_t firstTagPos = 0;  // offset of the first tag (after the header and block)
    bool hasVideo = true;
    std::vector<LecturePacket> packets;    // ffprobe's list, in file order
    std::vector<LectureKey> keys;          // the index written for the file
    std::vector<uint32_t> avcConfigPos;    // offsets of its AVC sequence headers
    std::vector<uint32_t> avcConfigTimes;  // and their tag times
    std::vector<uint32_t> scriptTimes;     // tag times of the script-data tags we inserted
};

struct LecturePage {
    uint32_t docId = 0;
    uint32_t pageId = 0;
    uint32_t startMs = 0;
    uint32_t stopMs = 0;
    std::string content;  // "content" (SWF layout)
    std::string hls;      // "hls" (picture layout; stored with ".1" appended)
    std::string contentBytes;
    std::string hlsBytes;
};

struct LecturePhoto {
    std::string file;
    uint32_t startMs = 0;
    uint32_t stopMs = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string bytes;
};

struct LectureScreen {
    uint32_t startMs = 0;
    uint32_t stopMs = 0;  // the "stop" written
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
};

struct LectureOptions {
    int version = 0;                         // "ver": 0, 2, 3, 4 or 5
    LectureAudio audio = LectureAudio::Aac;  // Speex lectures have no video
    bool keyIndex = true;                    // key entries in the XML ("videokey" / "videokeys")
    bool modules = true;                     // the data modules, companion files and page files
    uint32_t flvStartMs = 0;                 // ver 0: "flvstarttimestamp"
    bool subFlv = false;                     // ver 0: a second FLV (video only)
    uint32_t subFlvStartMs = 0;              // "subflvstarttimestamp"
    bool screenShare = true;                 // the "as" module (with modules)
    uint32_t seconds = 6;                    // length of the media clip
    bool colourBars = false;                 // colour bars in place of the moving test picture
    bool hlsNames = true;                    // "hls" and "hlsaudioonly" named (off: online play reads the FLV)
    uint32_t toneHz = 0;                     // the sound's tone; 0: the kind's own (440 Hz, MP3 330 Hz)
};

struct Lecture {
    std::string folder;   // ends with '/'
    std::string xmlPath;  // folder + "record.xml"; empty when making failed
    std::string xml;
    int version = 0;
    LectureAudio audio = LectureAudio::Aac;
    bool hasVideo = true;
    uint32_t durationMs = 0;  // as written (seconds with a sub-millisecond margin)
    uint32_t flvStartMs = 0;
    std::vector<LectureMedia> media;  // the main FLV, or the multi-file records in order
    bool hasSub = false;
    LectureMedia sub;                // the second FLV (startMs = its "subflvstarttimestamp")
    std::vector<LecturePage> pages;  // in time order
    std::vector<LecturePhoto> photos;
    std::vector<LectureScreen> screens;
    std::string annoFile;  // companion files as named in the header
    std::string chatFile;

    std::string Path(const std::string& name) const { return folder + name; }
    // Every media packet with its lecture time, main media first then the
    // second FLV, each in file order.
    struct TimedPacket {
        LecturePacket packet;
        uint32_t lectureMs = 0;
        int stream = 1;  // 1 main, 2 second FLV
    };
    std::vector<TimedPacket> LecturePackets() const;
};

// Writes a lecture into a new folder under MediaFixtureFolder(); on failure
// the xmlPath is empty and outError says why.
Lecture MakeLecture(const LectureOptions& inOptions, std::string* outError = nullptr);

// Copies a lecture folder to a served folder: pages kept as "x.png.1" are
// served as "x.png"; false when a file could not be copied.
bool ServeLecture(const std::string& inLectureFolder, const std::string& inServedFolder);

// One FLV tag (header, body, trailer) as our FLV writer writes it.
std::string EncodeFlvTag(uint8_t inType, uint32_t inTimeMs, const std::string& inBody);

// "xmllint --noout" on a file: true when it is well-formed.
bool XmlWellFormed(const std::string& inPath, std::string* outError = nullptr);

// ffprobe's audio and video packets of a file.
std::vector<LecturePacket> ProbeLecturePackets(const std::string& inPath);

// Seconds as the fixtures write them: the milliseconds plus 0.4 ms, so that
// truncation, rounding and single precision all give back the same ms.
std::string LectureSeconds(uint32_t inMs);

}  // namespace hvtest

#endif
