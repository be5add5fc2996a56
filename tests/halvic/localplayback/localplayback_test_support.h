// What the local playback tests share: lectures from the shared fixtures,
// the playback opened on them and everything it delivers.
#ifndef TESTS_HALVIC_LOCALPLAYBACK_LOCALPLAYBACK_TEST_SUPPORT_H
#define TESTS_HALVIC_LOCALPLAYBACK_LOCALPLAYBACK_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "demo/halvic/LectureFixtures.h"
#include "localplayback.h"

namespace lptest {

// A lecture of the shared fixtures; a failure to make it fails the test.
hvtest::Lecture Make(const hvtest::LectureOptions& options);

// The payload's unread bytes ("" without one).
std::string Payload(const CReaderPackage& package);
bool IsMedia(const CReaderPackage& package);
// The AVC end of sequence: a key frame without a picture, no packet for ffprobe.
bool IsEndOfSequence(const CReaderPackage& package);

// Every package until the end (RV_ERROR_FAILURE); the main FLV's end code goes to mainEnd.
std::vector<CReaderPackage> Drain(CLocalPlayback& playback, int* mainEnd = nullptr);
// The next package of a kind (any media kind when kind is 0) and flag; false at the end.
bool NextOf(CLocalPlayback& playback, CReaderPackage& out, uint32_t kind = 0,
            uint16_t flag = CReaderPackage::FLAG_MAIN);

// ffprobe's key video packets of the lecture's main media, with lecture times.
std::vector<hvtest::Lecture::TimedPacket> KeyFrames(const hvtest::Lecture& lecture);
// The main media's packets of a type ('a' or 'v'), with lecture times.
std::vector<hvtest::Lecture::TimedPacket> MainPackets(const hvtest::Lecture& lecture, char type);

// Replaces the first occurrence of text in a file; false when it is not there.
bool ReplaceInFile(const std::string& path, const std::string& from, const std::string& to);

}  // namespace lptest

#endif
