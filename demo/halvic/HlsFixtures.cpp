/*
 * Makes short HLS test lectures with ffmpeg and records what ffprobe finds in them.
 * MakeHlsLecture() keeps one lecture per length and video rate for the life of the process and
 * calls Make() when none is ready. Make() encodes a clip, cuts it into a full and an audio-only
 * playlist, and fills in segment names and packets. ServeHlsLecture() then copies the files to a
 * folder to be served. A non-empty HlsLecture::folder marks a finished lecture.
 */
#include "demo/halvic/HlsFixtures.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "demo/live/ProgramRunner.h"

namespace hvtest {

namespace {

// Segment names of a playlist, as written.
std::vector<std::string> PlaylistSegments(const std::string& path, const std::string& folderPart)
{
    std::vector<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Lines starting with "#" are playlist tags; the others are segment names, so "seg0.ts"
        // becomes "hls/seg0.ts". A file that cannot be opened gives an empty list, which Make()
        // treats as failure for the main playlist.
        if (!line.empty() && line[0] != '#')
            names.push_back(folderPart + line);
    }
    return names;
}

// ffprobe's packets of a playlist: type, presentation time, key flag.
std::vector<HlsPacket> ProbePackets(const std::string& playlist)
{
    const std::string out = RunFfprobe({"-show_entries", "packet=codec_type,pts,flags", "-of", "csv=p=0",
                                        playlist});
    std::vector<HlsPacket> packets;
    std::istringstream lines(out);
    std::string line;
    long long first = -1;
    std::vector<long long> pts;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, stamp, flags;
        std::getline(fields, type, ',');
        std::getline(fields, stamp, ',');
        std::getline(fields, flags, ',');
        // Packets without a time are skipped, as std::stoll() would throw on "N/A". The skip comes
        // before both push_backs, which keeps pts and packets matched by index.
        if ((type != "audio" && type != "video") || stamp.empty() || stamp == "N/A")
            continue;
        HlsPacket packet;
        packet.type = type[0];
        packet.key = flags.find('K') != std::string::npos;
        pts.push_back(std::stoll(stamp));
        // Tracks the smallest time over audio and video together, as the first packet listed need
        // not be the earliest.
        if (first < 0 || pts.back() < first)
            first = pts.back();
        packets.push_back(packet);
    }
    for (size_t i = 0; i < packets.size(); ++i)
        packets[i].timeMs = static_cast<uint32_t>((pts[i] - first) / 90);
    return packets;
}

bool Make(HlsLecture& lecture, uint32_t seconds, uint32_t videoKbps, std::string* outError)
{
    const std::string folder =
        MediaFixtureFolder() + "/hls-" + std::to_string(seconds) + "-" + std::to_string(videoKbps) + "/";
    // Segments left by an earlier run would otherwise stay and be copied by ServeHlsLecture().
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "hls");
    const std::string clip = folder + "clip.mp4";
    const std::string length = std::to_string(seconds);
    // A key frame comes each 25 frames, so once a second, and scene cuts add none. The copy step
    // below can cut at key frames only, and this lets it cut at 2 seconds. Without B-frames, the
    // packets are in presentation order.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100", "-t", length, "-c:v", "libx264",
                                     "-preset", "ultrafast", "-bf", "0", "-g", "25", "-keyint_min", "25",
                                     "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k"};
    if (videoKbps != 0) {
        // Noise does not compress: the rate holds.
        args[3] = "testsrc=size=640x360:rate=25,noise=alls=100:allf=t";
        const std::string rate = std::to_string(videoKbps) + "k";
        args.insert(args.end(), {"-b:v", rate, "-minrate", rate, "-maxrate", rate, "-bufsize", rate});
    }
    // The output path goes last, since ffmpeg applies options to the file that follows them.
    args.push_back(clip);
    if (!RunFfmpeg(args, outError))
        return false;
    // A list size of 0 keeps each segment in the playlist; ffmpeg's default would list just the
    // last few.
    if (!RunFfmpeg({"-i", clip, "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_list_size", "0",
                    "-hls_segment_filename", folder + "hls/seg%d.ts", folder + "hls/index.m3u8"},
                   outError))
        return false;
    if (!RunFfmpeg({"-i", clip, "-vn", "-c:a", "copy", "-f", "hls", "-hls_time", "2", "-hls_list_size", "0",
                    "-hls_segment_filename", folder + "hls/a%d.ts", folder + "hls/audio.m3u8"},
                   outError))
        return false;
    // The clip lies inside the lecture's folder, so it would be served along with the segments if
    // kept.
    std::filesystem::remove(clip);
    lecture.folder = folder;
    lecture.segments = PlaylistSegments(folder + "hls/index.m3u8", "hls/");
    lecture.audioSegments = PlaylistSegments(folder + "hls/audio.m3u8", "hls/");
    lecture.packets = ProbePackets(folder + "hls/index.m3u8");
    lecture.audioPackets = ProbePackets(folder + "hls/audio.m3u8");
    lecture.durationMs = seconds * 1000;
    if (lecture.segments.empty() || lecture.packets.empty()) {
        if (outError)
            *outError = "no segments or packets in " + folder;
        // The folder was already set above, so it is cleared to make the next MakeHlsLecture()
        // call try again.
        lecture.folder.clear();
        return false;
    }
    return true;
}

}  // namespace

const HlsLecture& MakeHlsLecture(uint32_t inSeconds, uint32_t inVideoKbps, std::string* outError)
{
    static std::mutex mutex;
    static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<HlsLecture>> made;
    // Held while ffmpeg runs, so two callers cannot build the same folder at once; calls for other
    // lectures wait too.
    std::lock_guard<std::mutex> guard(mutex);
    std::unique_ptr<HlsLecture>& lecture = made[{inSeconds, inVideoKbps}];
    // Make()'s result shows through the folder field: callers check that it is not empty. A
    // finished lecture is not replaced, and the reference to it stays valid as the map grows.
    if (!lecture || lecture->folder.empty()) {
        lecture = std::make_unique<HlsLecture>();
        Make(*lecture, inSeconds, inVideoKbps, outError);
    }
    return *lecture;
}

void ServeHlsLecture(const HlsLecture& inLecture, const std::string& inServedFolder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inLecture.folder)) {
        if (!entry.is_regular_file())
            continue;
        // Keeping the path relative to the lecture's folder makes names such as "hls/seg0.ts" in
        // HlsLecture::segments valid below the served folder too.
        const auto relative = std::filesystem::relative(entry.path(), inLecture.folder);
        const auto target = std::filesystem::path(inServedFolder) / relative;
        std::filesystem::create_directories(target.parent_path());
        // Overwriting lets the same lecture be served into a folder again; without it copy_file()
        // throws when the target exists.
        std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace hvtest
