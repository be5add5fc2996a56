/*
 * Turns a running playback into plain lists and single packages that tests can hold against a
 * lecture's known packets. Drain and NextOf pull through Next, which tells the end of the main FLV
 * from the end of everything by watching the main time turn to kNone across one call. Pulling
 * moves the playback on, so what one helper took is gone for the next. The expected side comes
 * from the lecture itself, narrowed by stream, type and key flag.
 */
#include "localplayback_test_support.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "datapackage.h"
#include "resultcode.h"

namespace lptest {

hvtest::Lecture Make(const hvtest::LectureOptions& options) {
    std::string error;
    hvtest::Lecture lecture = hvtest::MakeLecture(options, &error);
    // A non-fatal check, as a fatal one cannot stand in a function that returns a value. A caller
    // that must not go on with an empty lecture tests xmlPath itself.
    EXPECT_FALSE(lecture.xmlPath.empty()) << error;
    return lecture;
}

std::string Payload(const CReaderPackage& package) {
    return package.m_pData ? package.m_pData->FlattenPackage() : std::string();
}

bool IsMedia(const CReaderPackage& package) {
    switch (package.m_dwType) {
    case CReaderPackage::KIND_AUDIO:
    case CReaderPackage::KIND_AVC_CONFIG:
    case CReaderPackage::KIND_KEY_FRAME:
    case CReaderPackage::KIND_INTER_FRAME:
        return true;
    default:
        return false;
    }
}

bool IsEndOfSequence(const CReaderPackage& package) {
    // Goes by size: a key frame with 0 to 3 payload bytes counts, one with 4 does not.
    return package.m_dwType == CReaderPackage::KIND_KEY_FRAME && Payload(package).size() <= 3;
}

namespace {

// The next result: 0 with a package; the main FLV's end code once (mainEnded
// set); any other code when every stream has ended.
int Next(CLocalPlayback& playback, CReaderPackage& package, bool& mainEnded) {
    // Read before the call, since only the change shows which stream ended. Once the main time is
    // kNone, a later error is taken for the end of all streams.
    const bool mainWasOn = playback.GetCurrentMainTime() != CLocalPlayback::kNone;
    const int rv = playback.GetNextPackage(package);
    mainEnded = rv != RV_OK && mainWasOn && playback.GetCurrentMainTime() == CLocalPlayback::kNone;
    return rv;
}

}  // namespace

std::vector<CReaderPackage> Drain(CLocalPlayback& playback, int* mainEnd) {
    std::vector<CReaderPackage> out;
    for (;;) {
        // A fresh package for each turn, as the last one may have been moved into the list.
        CReaderPackage package;
        bool mainEnded = false;
        const int rv = Next(playback, package, mainEnded);
        if (rv == RV_OK) {
            out.push_back(std::move(package));
        } else if (mainEnded) {
            if (mainEnd)
                *mainEnd = rv;
        } else {
            return out;
        }
    }
}

bool NextOf(CLocalPlayback& playback, CReaderPackage& out, uint32_t kind, uint16_t flag) {
    for (;;) {
        CReaderPackage package;
        bool mainEnded = false;
        const int rv = Next(playback, package, mainEnded);
        if (rv != RV_OK) {
            // The main FLV's end does not end the search: data items or the second FLV may still
            // follow.
            if (mainEnded)
                continue;
            return false;
        }
        // Packages that do not match are dropped, not put back, and out stays untouched when the
        // end comes first.
        const bool kindMatches = kind == 0 ? IsMedia(package) : package.m_dwType == kind;
        if (kindMatches && package.m_wFlag == flag) {
            out = std::move(package);
            return true;
        }
    }
}

std::vector<hvtest::Lecture::TimedPacket> MainPackets(const hvtest::Lecture& lecture, char type) {
    std::vector<hvtest::Lecture::TimedPacket> out;
    for (const auto& p : lecture.LecturePackets())
        if (p.stream == 1 && p.packet.type == type)
            out.push_back(p);
    return out;
}

std::vector<hvtest::Lecture::TimedPacket> KeyFrames(const hvtest::Lecture& lecture) {
    std::vector<hvtest::Lecture::TimedPacket> out;
    for (const auto& p : MainPackets(lecture, 'v'))
        if (p.packet.key)
            out.push_back(p);
    return out;
}

bool ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    // The whole text is in memory by now, so opening the same path with trunc loses nothing. When
    // the text was not found the file has not been opened for writing at all.
    text.replace(at, from.size(), to);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace lptest
