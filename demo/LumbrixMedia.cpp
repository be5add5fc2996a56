/*
 * Makes the files of a recorded class by running ffmpeg twice per section: the first run encodes a
 * test picture and tone into one MP4, the second repacks that MP4 as HLS without encoding again.
 * The two path functions give names relative to the class folder, and makeLumbrixClassMedia joins
 * them to it, so both forms of a section come from the same description. Work stops at the first
 * failure, leaving the sections made so far on disk.
 */
#include "demo/LumbrixMedia.h"

#include "demo/live/ProgramRunner.h"

#include <filesystem>

namespace demo {

LumbrixClassMedia demoLumbrixClass() {
    return {"demo-playback", 320, 240, {{"video", 1, 20}, {"video", 2, 20}, {"desktop", 1, 20}}};
}

std::string lumbrixSectionFile(const LumbrixSection& section) {
    return section.kind + "-client-" + std::to_string(section.number) + ".mp4";
}

std::string lumbrixSectionPlaylist(const LumbrixSection& section) {
    return section.kind + "/" + std::to_string(section.number) + "/index.m3u8";
}

bool makeLumbrixClassMedia(const std::string& root, const LumbrixClassMedia& media, std::string& error) {
    namespace fs = std::filesystem;
    // The name must not be empty: the folder would then be the root itself, which the next step
    // removes with its contents.
    const fs::path folder = fs::path(root) / media.name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    for (const LumbrixSection& section : media.sections) {
        const fs::path playlist = folder / lumbrixSectionPlaylist(section);
        fs::create_directories(playlist.parent_path(), ec);
        if (ec) {
            error = "cannot make " + playlist.parent_path().string() + ": " + ec.message();
            return false;
        }
        const std::string size = std::to_string(media.width) + "x" + std::to_string(media.height);
        const std::string seconds = std::to_string(section.seconds);
        // Camera sections show moving test pictures (each its own), the desktop colour bars.
        const char* source = section.kind != "video" ? "smptebars" : section.number % 2 ? "testsrc" : "testsrc2";
        // Section "video" 1 at 320x240 gives "testsrc=size=320x240:rate=15". Width and height must
        // be even, as yuv420p halves both for colour.
        const std::string picture = std::string(source) + "=size=" + size + ":rate=15";
        const std::string file = (folder / lumbrixSectionFile(section)).string();
        std::string why;
        // At 15 frames a second, "-g 15" puts a key frame at each second and "-sc_threshold 0"
        // adds none between. The copying HLS run can cut only at key frames, so its 1-s segments
        // depend on these values.
        if (!hvtest::RunFfmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                "-t", seconds, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                "-g", "15", "-keyint_min", "15", "-sc_threshold", "0", "-c:a", "aac", "-b:a", "48k",
                                "-movflags", "+faststart", file},
                               &why) ||
            !hvtest::RunFfmpeg({"-i", file, "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                                "-hls_segment_filename", (playlist.parent_path() / "seg-%d.ts").string(), playlist.string()},
                               &why)) {
            error = "ffmpeg: " + why;
            return false;
        }
    }
    return true;
}

}  // namespace demo
