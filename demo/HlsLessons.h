#pragma once

#include <string>
#include <vector>

namespace demo {

// The demo school's HLS lessons, made by the ffmpeg program: colour bars
// and a tone, cut into 1-second segments named without an extension,
// encrypted with AES-128. A lesson folder <root>/<name>/ holds
//   playlist.m3u8        the master playlist, two variants:
//                        ".../<name>/hd/index.m3u8" (640x360) and
//                        ".../<name>/sd/index.m3u8" (320x180)
//   hd/index.m3u8, sd/index.m3u8
//                        media playlists: version, target duration and
//                        media sequence lines, a key line before every
//                        segment, "#EXT-X-ENDLIST"
//   hd/segment0, ...     the segments
//   key                  the AES-128 key as 32 lower-case hex digits (the
//                        school's form of its keys, not the 16 bytes)
// Addresses in the playlists are absolute, starting with "{{base}}/hls/",
// which the school replaces with its own address when it serves them.
struct HlsLesson {
    std::string name;     // folder name, also its address path segment
    int seconds = 3;      // length: one segment per second
};

// The URL path of a lesson's master playlist ("/hls/<name>/playlist.m3u8").
std::string hlsMasterPath(const std::string& name);

// Makes the lessons under `root` (created when missing; an existing lesson
// folder is replaced). False with `error` set when ffmpeg is missing or
// fails, or a file cannot be written.
bool makeHlsLessons(const std::string& root, const std::vector<HlsLesson>& lessons, std::string& error);

// The short lessons the tests serve ("lesson-1" and "lesson-2").
std::vector<HlsLesson> demoHlsLessons();
// An audio lesson: a tone of `seconds` as MP3 at <root>/<name>/<name>.mp3,
// served at "/hls/<name>/<name>.mp3". False with `error` set when ffmpeg fails.
bool makeAudioLesson(const std::string& root, const std::string& name, int seconds, std::string& error);
// The demo-school program's audio lesson ("lesson-2-audio", the catalogue's lesson 2).
constexpr const char* kDemoAudioLesson = "lesson-2-audio";

// The IM history's media (demo/fixtures/im/history.json): a 640x480 JPEG
// photo and a 3-second voice of a tone as MP3, at <root>/<file>, served at
// "/files/im/<file>" (demo/ImMedia.h). False with `error` set when ffmpeg fails.
constexpr const char* kImPhotoFile = "photo.jpg";
constexpr const char* kImVoiceFile = "voice.mp3";
bool makeImMedia(const std::string& root, std::string& error);

// What the demo-school program serves: those, and "lesson-long" of a minute,
// long enough for the downloads page to show a cache in progress.
std::vector<HlsLesson> demoSchoolHlsLessons();

}  // namespace demo
