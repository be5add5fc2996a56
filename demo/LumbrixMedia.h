#pragma once

#include <string>
#include <vector>

namespace demo {

// The recorded media of a Lumbrix class, made by ffmpeg, as the provider's
// media host serves it. A class folder <root>/<name>/ holds per section
//   <kind>-client-<n>.mp4       the section as one file (H.264/AAC)
//   <kind>/<n>/index.m3u8       the same section as HLS (1-s segments,
//   <kind>/<n>/seg-0.ts, ...    a finished playlist)
// where <kind> is "video" for the teacher's camera and "desktop" for the
// shared screen (a different test picture).
struct LumbrixSection {
    std::string kind = "video";
    int number = 1;
    int seconds = 2;
};

struct LumbrixClassMedia {
    std::string name;
    int width = 160;
    int height = 120;
    std::vector<LumbrixSection> sections;
};

// The demo's recorded class "demo-playback": two camera sections and a
// desktop section, 320x240, a minute in all.
LumbrixClassMedia demoLumbrixClass();

// Section paths inside the class folder.
std::string lumbrixSectionFile(const LumbrixSection& section);      // "video-client-1.mp4"
std::string lumbrixSectionPlaylist(const LumbrixSection& section);  // "video/1/index.m3u8"

// Makes the class under `root` (an existing class folder is replaced).
// False with `error` set when ffmpeg fails or a folder cannot be made.
bool makeLumbrixClassMedia(const std::string& root, const LumbrixClassMedia& media, std::string& error);

}  // namespace demo
