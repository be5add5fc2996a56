/*
 * Builds the demo media on disk by running ffmpeg as a child process and rewriting the playlists
 * it leaves. makeHlsLessons checks each lesson and hands it to makeLesson, which makes a key,
 * encodes both renditions with it, edits their playlists and writes the served key and the master
 * playlist last. The audio and IM makers need only a folder and run(). The first failure ends the
 * work with its reason in the error text, and files made until then stay on disk.
 */
#include "demo/HlsLessons.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace demo {

namespace {

namespace fs = std::filesystem;

// The folder name serves as output directory, as address segment and as the test for the
// bandwidth; the size goes both to ffmpeg and into RESOLUTION.
struct Rendition {
    const char* folder;
    const char* size;
};
constexpr std::array<Rendition, 2> kRenditions{{{"hd", "640x360"}, {"sd", "320x180"}}};

std::string randomHex(size_t bytes) {
    std::random_device random;
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < bytes; ++i) {
        // The mask cuts the random number to one byte and the padding keeps a leading zero, so 10
        // becomes "0a" and the text fits the three-character buffer.
        std::snprintf(digits, sizeof digits, "%02x", unsigned(random() & 0xff));
        hex += digits;
    }
    return hex;
}

// Turns each pair of digits into one byte, so "0aff" gives two bytes. An odd last digit is
// dropped, and std::stoi throws on a pair that is not hex; the caller passes only what randomHex
// made.
std::string bytesOfHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

bool writeFile(const fs::path& path, const std::string& content, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffer, so a full disk may show only here; a failed open also leaves the
    // stream failed until the check below.
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool readFile(const fs::path& path, std::string& content, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

// Runs the program with its arguments; false with `error` unless it exits 0.
bool run(const std::vector<std::string>& arguments, std::string& error) {
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, so those must stay unchanged until the program
    // has started.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot start " + arguments.front();
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; without another try the child's exit status would be lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "lost " + arguments.front();
            return false;
        }
    }
    // A child killed by a signal has no exit code, so the kind of ending is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = arguments.front() + " failed making " + arguments.back();
        return false;
    }
    return true;
}

// ffmpeg names the key once; the school's playlists carry it before every
// segment (the IV is explicit, so each copy means the same).
std::string withKeyPerSegment(const std::string& playlist) {
    std::istringstream lines(playlist);
    std::string line, keyLine, out;
    // True from a key line until the next "#EXTINF:" uses it. For key, segment 0, segment 1, the
    // first segment keeps the key line it has and the second gets a copy.
    bool keyed = false;
    while (std::getline(lines, line)) {
        if (line.rfind("#EXT-X-KEY:", 0) == 0) {
            keyLine = line;
            keyed = true;
            out += line + "\n";
            continue;
        }
        if (line.rfind("#EXTINF:", 0) == 0 && !keyLine.empty()) {
            if (!keyed) out += keyLine + "\n";
            keyed = false;
            out += line + "\n";
            continue;
        }
        out += line + "\n";
    }
    return out;
}

bool makeLesson(const fs::path& root, const HlsLesson& lesson, std::string& error) {
    const fs::path folder = root / lesson.name;
    const std::string base = "{{base}}/hls/" + lesson.name;
    std::error_code ec;
    // Segments of an earlier, longer lesson would otherwise stay beside the new ones.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    // The one key takes two forms: 16 raw bytes for ffmpeg to encrypt with, and 32 hex digits in
    // the file that is served.
    const std::string keyHex = randomHex(16);
    const fs::path rawKey = folder / "raw.key";
    const fs::path keyInfo = folder / "key.info";
    // The info file gives ffmpeg three lines: the key address to write into the playlist, the
    // local path to read the key from, and the IV in hex.
    if (!writeFile(rawKey, bytesOfHex(keyHex), error) ||
        !writeFile(keyInfo, base + "/key\n" + rawKey.string() + "\n" + randomHex(16) + "\n", error))
        return false;

    std::string master = "#EXTM3U\n#EXT-X-VERSION:3\n";
    for (const Rendition& rendition : kRenditions) {
        const fs::path out = folder / rendition.folder;
        fs::create_directories(out, ec);
        const std::string seconds = std::to_string(lesson.seconds);
        // A key frame every second, so that every segment is one second long.
        if (!run({"ffmpeg", "-nostdin", "-v", "error", "-y",
                  "-f", "lavfi", "-i", std::string("smptebars=size=") + rendition.size + ":rate=25",
                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                  "-t", seconds, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                  "-g", "25", "-keyint_min", "25", "-sc_threshold", "0", "-c:a", "aac", "-b:a", "64k",
                  "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_key_info_file", keyInfo.string(),
                  "-hls_segment_filename", (out / "segment%d").string(), (out / "index.m3u8").string()},
                 error))
            return false;
        std::string playlist;
        if (!readFile(out / "index.m3u8", playlist, error))
            return false;
        // Absolute segment addresses, like the school's own playlists.
        std::string absolute;
        // Lines that are neither empty nor tags are segment names: in lesson-1's hd folder,
        // "segment0" becomes "{{base}}/hls/lesson-1/hd/segment0".
        std::istringstream lines(withKeyPerSegment(playlist));
        for (std::string line; std::getline(lines, line);)
            absolute += (line.empty() || line[0] == '#' ? line : base + "/" + rendition.folder + "/" + line) + "\n";
        if (!writeFile(out / "index.m3u8", absolute, error))
            return false;
        const bool hd = std::string(rendition.folder) == "hd";
        master += std::string("#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=") + (hd ? "800000" : "300000") +
                  ",RESOLUTION=" + rendition.size + "\n" + base + "/" + rendition.folder + "/index.m3u8\n";
    }
    // Both renditions read these two files, so they can go only after the loop.
    fs::remove(rawKey, ec);
    fs::remove(keyInfo, ec);
    return writeFile(folder / "key", keyHex, error) && writeFile(folder / "playlist.m3u8", master, error);
}

}  // namespace

std::string hlsMasterPath(const std::string& name) { return "/hls/" + name + "/playlist.m3u8"; }

bool makeHlsLessons(const std::string& root, const std::vector<HlsLesson>& lessons, std::string& error) {
    for (const HlsLesson& lesson : lessons) {
        // The name is joined to the root and that folder is deleted before it is rebuilt. An empty
        // name would delete the root itself, and "..", or a name with a slash, would reach outside
        // or deeper.
        if (lesson.name.empty() || lesson.name.find('/') != std::string::npos || lesson.name[0] == '.' ||
            lesson.seconds < 1) {
            error = "bad lesson \"" + lesson.name + "\"";
            return false;
        }
        if (!makeLesson(root, lesson, error))
            return false;
    }
    return true;
}

bool makeAudioLesson(const std::string& root, const std::string& name, int seconds, std::string& error) {
    std::error_code ec;
    const fs::path folder = fs::path(root) / name;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    return run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=330:sample_rate=22050", "-t", std::to_string(seconds), "-c:a", "libmp3lame", "-b:a",
                "32k", (folder / (name + ".mp3")).string()},
               error);
}

bool makeImMedia(const std::string& root, std::string& error) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        error = "cannot make " + root + ": " + ec.message();
        return false;
    }
    const fs::path folder(root);
    // The voice is made only when the photo succeeded, so the error text belongs to the first
    // command that failed.
    return run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=1",
                "-frames:v", "1", "-q:v", "3", (folder / kImPhotoFile).string()},
               error) &&
           run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                "sine=frequency=523:sample_rate=22050", "-t", "3", "-c:a", "libmp3lame", "-b:a", "32k",
                (folder / kImVoiceFile).string()},
               error);
}

std::vector<HlsLesson> demoHlsLessons() { return {{"lesson-1", 4}, {"lesson-2", 3}}; }

std::vector<HlsLesson> demoSchoolHlsLessons() {
    std::vector<HlsLesson> lessons = demoHlsLessons();
    lessons.push_back({"lesson-long", 60});
    return lessons;
}

}  // namespace demo
