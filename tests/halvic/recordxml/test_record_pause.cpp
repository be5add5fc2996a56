// The recording pauses of a record XML: the "recordpause" module's spans,
// start included and stop excluded.
#include <gtest/gtest.h>

#include "demo/halvic/LectureFixtures.h"
#include "localxmlreader.h"

namespace {

TEST(RecordPause, SpansOfTheModuleStartIncludedStopExcluded)
{
    std::string error;
    const hvtest::Lecture lecture = hvtest::MakeLecture(hvtest::LectureOptions{}, &error);
    ASSERT_FALSE(lecture.xmlPath.empty()) << error;
    CXmlReader reader;
    ASSERT_EQ(reader.Init(lecture.xmlPath, true, false, true), 0);
    // The fixture pauses the recording from 5.0 s to 5.2 s.
    const std::pair<uint32_t, bool> cases[] = {{0, false}, {4999, false}, {5000, true}, {5199, true}, {5200, false}};
    for (const auto& [time, paused] : cases)
        EXPECT_EQ(reader.IsInRecordPause(time), paused) << time;
    reader.Clear();
    EXPECT_FALSE(reader.IsInRecordPause(5100));
}

}  // namespace
