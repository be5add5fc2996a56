/*
 * Makes the lectures, folders and nginx that tests share, and alters lecture files on disk. Errors
 * in making or copying are recorded as failures on the running test, but a value still comes back,
 * so a caller has to check it before use. The shared lectures and nginx are function statics built
 * at first use; a test that changes files works on a CopyLecture and may then rewrite its FLV with
 * OpenGapInFlv.
 */
#include "offlineplay_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace optest {

hvtest::Lecture MakeLecture(const hvtest::LectureOptions& options)
{
    std::string error;
    hvtest::Lecture lecture = hvtest::MakeLecture(options, &error);
    if (lecture.xmlPath.empty())
        ADD_FAILURE() << "the lecture was not made: " << error;
    return lecture;
}

const hvtest::Lecture& AacLecture()
{
    // A failed lecture is kept as well: later callers get the same empty xmlPath without a second
    // failure report.
    static const hvtest::Lecture lecture = MakeLecture({});
    return lecture;
}

const hvtest::Lecture& SpeexLecture()
{
    static const hvtest::Lecture lecture = MakeLecture({.audio = hvtest::LectureAudio::Speex});
    return lecture;
}

hvtest::NginxPeer& Nginx()
{
    static hvtest::NginxPeer nginx;
    return nginx;
}

std::string NewFolder(const std::string& name)
{
    static std::atomic<int> serial{0};
    // One serial serves all names, so asking twice for the same name still gives two folders.
    const std::string folder = Nginx().Folder() + "/" + name + std::to_string(++serial) + "/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        ADD_FAILURE() << "making " << folder << ": " << error.message();
    return folder;
}

hvtest::Lecture CopyLecture(const hvtest::Lecture& lecture)
{
    static std::atomic<int> serial{0};
    std::string folder = lecture.folder;
    // Without this the suffix would follow the slash and the copy would land inside its own
    // source; "/x/lec/" has to become "/x/lec-copy1/".
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::string target = folder + "-copy" + std::to_string(++serial) + "/";
    std::error_code error;
    // Serials start again with each program, so a folder left by an earlier run can have this
    // name; its files must not mix with the copy.
    std::filesystem::remove_all(target, error);
    std::filesystem::copy(lecture.folder, target, std::filesystem::copy_options::recursive, error);
    if (error)
        ADD_FAILURE() << "copying " << lecture.folder << ": " << error.message();
    hvtest::Lecture copy = lecture;
    copy.folder = target;
    copy.xmlPath = target + "record.xml";
    return copy;
}

bool OpenGapInFlv(const std::string& path, uint32_t firstTagPos, uint32_t fromMs, uint32_t gapMs)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    size_t pos = firstTagPos;
    while (pos + 11 <= bytes.size()) {
        const uint32_t size = byte(pos + 1) << 16 | byte(pos + 2) << 8 | byte(pos + 3);
        // The time's low 24 bits come first, high byte leading, and its top 8 bits follow in a
        // fourth byte. 3000 is 00 0B B8 00; moved by 12000 it becomes 15000, written 00 3A 98 00.
        uint32_t time = byte(pos + 4) << 16 | byte(pos + 5) << 8 | byte(pos + 6) | byte(pos + 7) << 24;
        if (time >= fromMs) {
            time += gapMs;
            bytes[pos + 4] = static_cast<char>(time >> 16);
            bytes[pos + 5] = static_cast<char>(time >> 8);
            bytes[pos + 6] = static_cast<char>(time);
            bytes[pos + 7] = static_cast<char>(time >> 24);
        }
        // A tag is an 11-byte header, its body and a 4-byte trailing size; none of these lengths
        // change, so the file is patched in place.
        pos += 11 + size + 4;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace optest
