// What the recorded-lecture player tests share: lectures made once per
// program, copies a test may change, and FLV files rewritten with a gap.
#ifndef TESTS_HALVIC_OFFLINEPLAY_OFFLINEPLAY_TEST_SUPPORT_H
#define TESTS_HALVIC_OFFLINEPLAY_OFFLINEPLAY_TEST_SUPPORT_H

#include <cstdint>
#include <string>

#include "demo/halvic/LectureFixtures.h"
#include "demo/live/NginxPeer.h"

namespace optest {

// The AAC and H.264 lecture with every module (made once).
const hvtest::Lecture& AacLecture();
// The Speex lecture without video (made once).
const hvtest::Lecture& SpeexLecture();
// A lecture of these options (a failure is reported to the test).
hvtest::Lecture MakeLecture(const hvtest::LectureOptions& options);

// The program's nginx, started once; lectures are served below its Root().
hvtest::NginxPeer& Nginx();

// A new empty folder for a test (ends with '/').
std::string NewFolder(const std::string& name);

// A copy of a lecture in a new folder (the paths follow it).
hvtest::Lecture CopyLecture(const hvtest::Lecture& lecture);

// Moves every tag of the FLV at or after fromMs by gapMs; false when the
// file cannot be read or written.
bool OpenGapInFlv(const std::string& path, uint32_t firstTagPos, uint32_t fromMs, uint32_t gapMs);

}  // namespace optest

#endif
