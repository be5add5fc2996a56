// The HLS source's parts that need no server: the playlist parser with its
// prefix and safety rules, the ADTS splitter and the CDN choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hlsadts.h"
#include "hlscdn.h"
#include "hlsplaylist.h"
#include "resultcode.h"

namespace {

// The target is compared only when the result is RV_OK, but the segments are compared on failure
// too: "no_target_duration" fails and still expects its one entry, while the rows with unusable
// names or times expect an empty list.
struct PlaylistCase {
    const char* name;
    std::string text;
    std::string prefix;
    int result;
    uint32_t target;                               // checked on success
    std::vector<CHlsSegment> segments;             // expected entries
};

class PlaylistTest : public ::testing::TestWithParam<PlaylistCase> {};

TEST_P(PlaylistTest, ParsesEntriesTimesAndTarget)
{
    const PlaylistCase& c = GetParam();
    CHlsSegmentList list;
    uint32_t target = 0;
    EXPECT_EQ(ParseHlsPlaylist(c.text, c.prefix, list, target), c.result);
    if (c.result == RV_OK) {
        EXPECT_EQ(target, c.target);
    }
    // The sizes must match before the loop indexes both lists, so a mismatch ends the test here.
    ASSERT_EQ(list.size(), c.segments.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].m_dwStart, c.segments[i].m_dwStart) << i;
        EXPECT_EQ(list[i].m_dwEnd, c.segments[i].m_dwEnd) << i;
        EXPECT_EQ(list[i].m_strName, c.segments[i].m_strName) << i;
    }
}

const std::string kHead = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";

// Times are in milliseconds and an entry starts where the one before it ended: 9.98 s gives 0 to
// 9980, and 2.5 s more gives 9980 to 12480. A last line without a newline is not taken, so b.ts is
// left out there. One unusable name empties the whole list, even with a good a.ts before it.
// 4294967 s is 4294967000 ms, only 295 below the uint32_t limit, so a second such entry can't fit.
// The NUL is added as a std::string because a plain literal would end at it.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaylistTest,
    ::testing::Values(
        PlaylistCase{"fractions_in_ms", kHead + "#EXTINF:9.98,\na.ts\n#EXTINF:2.5,title\nb.ts\n", "", RV_OK, 10000,
                     {{0, 9980, "a.ts"}, {9980, 12480, "b.ts"}}},
        PlaylistCase{"no_target_duration", "#EXTM3U\n#EXTINF:2,\na.ts\n", "", RV_ERROR_FAILURE, 0,
                     {{0, 2000, "a.ts"}}},
        PlaylistCase{"fractional_target", "#EXT-X-TARGETDURATION:2.5\n#EXTINF:2,\na.ts\n", "", RV_OK, 2500,
                     {{0, 2000, "a.ts"}}},
        PlaylistCase{"stray_uri_ignored", kHead + "stray.ts\n#EXTINF:2,\na.ts\n", "", RV_OK, 10000,
                     {{0, 2000, "a.ts"}}},
        PlaylistCase{"unterminated_last_line", kHead + "#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts", "", RV_OK, 10000,
                     {{0, 2000, "a.ts"}}},
        PlaylistCase{"prefix_joined", kHead + "#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n", "hls/", RV_OK, 10000,
                     {{0, 2000, "hls/a.ts"}}},
        PlaylistCase{"crlf_lines", "#EXT-X-TARGETDURATION:2\r\n#EXTINF:2,\r\na.ts\r\n", "", RV_OK, 2000,
                     {{0, 2000, "a.ts"}}},
        PlaylistCase{"absolute_name_unusable", kHead + "#EXTINF:2,\na.ts\n#EXTINF:2,\n/etc/passwd\n", "",
                     RV_ERROR_FAILURE, 0, {}},
        PlaylistCase{"dotdot_name_unusable", kHead + "#EXTINF:2,\n../../x.ts\n", "hls/", RV_ERROR_FAILURE, 0, {}},
        PlaylistCase{"nul_name_unusable", kHead + "#EXTINF:2,\na" + std::string(1, '\0') + ".ts\n", "",
                     RV_ERROR_FAILURE, 0, {}},
        PlaylistCase{"wrapping_times_unusable",
                     kHead + "#EXTINF:4294967,\na.ts\n#EXTINF:4294967,\nb.ts\n#EXTINF:1,\nc.ts\n", "",
                     RV_ERROR_FAILURE, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cut comes after the first slash, not the last, so "a/b/index.m3u8" gives "a/", and a name
// without a slash gives an empty prefix.
TEST(HlsPlaylistPrefix, UpToTheFirstSlash)
{
    EXPECT_EQ(HlsPlaylistPrefix("hls/index.m3u8"), "hls/");
    EXPECT_EQ(HlsPlaylistPrefix("a/b/index.m3u8"), "a/");
    EXPECT_EQ(HlsPlaylistPrefix("index.m3u8"), "");
}

// A segment covers its start but not its end: 1999 is in the first, 2000 already in the second,
// and 4000, the end of the list, gives -1.
TEST(HlsPlaylist, FindsTheSegmentCoveringATime)
{
    const CHlsSegmentList list{{0, 2000, "a"}, {2000, 4000, "b"}};
    EXPECT_EQ(FindHlsSegment(list, 0), 0);
    EXPECT_EQ(FindHlsSegment(list, 1999), 0);
    EXPECT_EQ(FindHlsSegment(list, 2000), 1);
    EXPECT_EQ(FindHlsSegment(list, 4000), -1);
}

// One ADTS frame of the given total length (header without CRC, 44.1 kHz).
std::string AdtsFrame(uint32_t length, char fill)
{
    std::string frame(length, fill);
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xF1);
    frame[2] = static_cast<char>(0x50);
    // The 13-bit length is spread over three bytes: 2 high bits, 8 middle and 3 low. For 33 these
    // are 0, 4 and 1, so the bytes become 0x80, 0x04 and 0x3F. The length must lie between 7, the
    // header written here, and 8191.
    frame[3] = static_cast<char>(0x80 | ((length >> 11) & 0x03));
    frame[4] = static_cast<char>((length >> 3) & 0xFF);
    frame[5] = static_cast<char>(((length & 0x07) << 5) | 0x1F);
    frame[6] = static_cast<char>(0xFC);
    return frame;
}

std::vector<CAdtsFrame> Split(const std::string& bytes, int* result)
{
    std::vector<CAdtsFrame> frames;
    *result = SplitAdtsFrames(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                              frames);
    return frames;
}

TEST(HlsAdts, SplitsConsecutiveFrames)
{
    int result = -1;
    const auto frames = Split(AdtsFrame(20, 'a') + AdtsFrame(33, 'b') + AdtsFrame(9, 'c'), &result);
    EXPECT_EQ(result, RV_OK);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].m_dwOffset, 0u);
    EXPECT_EQ(frames[1].m_dwOffset, 20u);
    EXPECT_EQ(frames[1].m_dwLength, 33u);
    EXPECT_EQ(frames[2].m_dwOffset, 53u);
}

TEST(HlsAdts, FrameRunningPastTheDataIsDropped)
{
    int result = RV_OK;
    std::string bytes = AdtsFrame(20, 'a') + AdtsFrame(40, 'b');
    // The second header still declares 40 bytes while only 30 are left, so the split fails but
    // keeps the first frame.
    bytes.resize(bytes.size() - 10);
    const auto frames = Split(bytes, &result);
    EXPECT_EQ(result, RV_ERROR_FAILURE);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].m_dwLength, 20u);
}

TEST(HlsAdts, FrameTicksFollowTheSamplingRate)
{
    const std::string frame = AdtsFrame(20, 'a');
    // A frame holds 1024 samples, so on the 90 kHz clock it lasts 92160000 / 44100, cut to 2089
    // ticks. Text without the sync bits gives 0.
    EXPECT_EQ(AdtsFrameTicks90k(reinterpret_cast<const uint8_t*>(frame.data()), 20), 1024u * 90000u / 44100u);
    EXPECT_EQ(AdtsFrameTicks90k(reinterpret_cast<const uint8_t*>("abcdefgh"), 8), 0u);
}

struct CdnCase {
    const char* name;
    std::vector<uint32_t> rates;
    uint32_t current;
    uint32_t chosen;
};

class CdnChoiceTest : public ::testing::TestWithParam<CdnCase> {};

TEST_P(CdnChoiceTest, ChoosesUnmeasuredFirstThenTheFastest)
{
    EXPECT_EQ(ChooseNextCdn(GetParam().rates, GetParam().current), GetParam().chosen);
}

constexpr uint32_t U = kCdnUnmeasured;

// An unmeasured CDN other than the current one wins, searched from the one after current: {U, 500,
// U} at 1 gives 2, not 0. With all rates measured, 0 is left only for a strictly faster one, while
// the rows at 1 and 2 go back to 0, even from the fastest. An index outside the list comes back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, CdnChoiceTest,
    ::testing::Values(CdnCase{"single_url_stays", {100}, 0, 0}, CdnCase{"index_out_of_range", {1, 2}, 5, 5},
                      CdnCase{"unmeasured_other_first", {900, U}, 0, 1},
                      CdnCase{"unmeasured_in_cyclic_order", {U, 500, U}, 1, 2},
                      CdnCase{"from_one_always_to_zero", {100, 900}, 1, 0},
                      CdnCase{"from_zero_to_faster_one", {100, 900}, 0, 1},
                      CdnCase{"from_zero_stays_when_not_faster", {900, 900}, 0, 0},
                      CdnCase{"fastest_of_three", {100, 300, 200}, 0, 1},
                      CdnCase{"equal_rates_keep_zero", {200, 200, 200}, 2, 0},
                      CdnCase{"unmeasured_failing_zero_is_left", {U, 500}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HlsCdn, RatesFoldAndPrint)
{
    // The first rate replaces the unmeasured mark and later ones are averaged, rounding down:
    // (1000 + 2001) / 2 gives 1500. The third check would fail if the sum wrapped in 32 bits.
    EXPECT_EQ(FoldCdnRate(U, 1000), 1000u);
    EXPECT_EQ(FoldCdnRate(1000, 2001), 1500u);
    EXPECT_EQ(FoldCdnRate(0xFFFFFFFEu, 0xFFFFFFFEu), 0xFFFFFFFEu);
    EXPECT_EQ(CdnRateText({U, 1500}), "[NULL,1500 ]");
}

}  // namespace
