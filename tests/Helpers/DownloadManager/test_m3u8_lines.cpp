/*
 * Checks the playlist text functions on plain strings, without server or files. A body is split
 * into lines, each line gets a kind from ordered substring rules, and the media parser gathers
 * lines by kind into parallel lists and single header lines. Two more lookups are covered:
 * choosing a rendition line from a master playlist, and finding a named attribute within a tag
 * line. Most tests are tables of input and expected result.
 */
#include "Helpers/DownloadManager/M3U8Lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using M3U8Lines::LineKind;

// The views point into the body they were split from. Copying them gives values that compare
// directly with the expected strings.
std::vector<std::string> strings(const std::vector<std::string_view>& views) {
    return std::vector<std::string>(views.begin(), views.end());
}

// A body with n line feeds gives n + 1 lines, so "a\nb\n" ends in an empty third line and an empty
// body is one empty line. The last case shows that a carriage return at the very end of the body
// goes too, without a line feed after it.
TEST(M3U8Lines, SplitsAtLineFeedsAndDropsTheCarriageReturnOfCRLF) {
    struct Case {
        std::string body;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b", ""}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        // Only a carriage return that ends a line goes.
        {"a\rb\n\r", {"a\rb", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(strings(M3U8Lines::splitLines(c.body)), c.lines) << c.body;
}

// The order of the rules decides, not the place in the line: in "x#EXTINF:1,#EXTM3U" the duration
// tag stands first, yet the skip rule wins. Only a line of no length is empty, so a single space
// counts as a segment.
TEST(M3U8Lines, TheFirstMatchingRuleDecidesALinesKind) {
    struct Case {
        std::string line;
        LineKind kind;
    } cases[] = {
        {"#EXTM3U", LineKind::Skipped},
        {"#EXT-X-ENDLIST", LineKind::Skipped},
        {"#EXTINF:10.0,", LineKind::Inf},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\"", LineKind::Key},
        {"#EXT-X-TARGETDURATION:10", LineKind::TargetDuration},
        {"#EXT-X-VERSION:3", LineKind::Version},
        {"#EXT-X-MEDIA-SEQUENCE:0", LineKind::MediaSequence},
        {"#EXT-X-ALLOW-CACHE:YES", LineKind::AllowCache},
        {"#EXT-X-DISCONTINUITY", LineKind::Discontinuity},
        {"", LineKind::Empty},
        {"http://host/seg0.ts", LineKind::Segment},
        // Substring tests, in rule order: a skipped tag wins over a later rule.
        {"x#EXTINF:1,#EXTM3U", LineKind::Skipped},
        {"#EXTINF:1,#EXT-X-KEY:", LineKind::Inf},
        // Tags the rules do not list are taken as segment addresses.
        {"#EXT-X-PLAYLIST-TYPE:VOD", LineKind::Segment},
        {" ", LineKind::Segment},
    };
    for (const Case& c : cases) EXPECT_EQ(M3U8Lines::classify(c.line), c.kind) << c.line;
}

// Every segment has its own key and duration line, so the three lists stay in step by index. The
// differing last duration, 9, would show up a wrong order.
const char* const kThreeSegments =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
    "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/k0\"\n#EXTINF:10,\nhttp://h/s0\n"
    "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/k1\"\n#EXTINF:10,\nhttp://h/s1\n"
    "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/k2\"\n#EXTINF:9,\nhttp://h/s2\n"
    "#EXT-X-ENDLIST\n";

TEST(M3U8Lines, AMediaPlaylistGivesItsListsAndHeaderLines) {
    const M3U8Lines::MediaPlaylist playlist = M3U8Lines::parseMediaPlaylist(kThreeSegments);
    EXPECT_EQ(playlist.segmentUrl, (std::vector<std::string>{"http://h/s0", "http://h/s1", "http://h/s2"}));
    EXPECT_EQ(playlist.inf, (std::vector<std::string>{"#EXTINF:10,", "#EXTINF:10,", "#EXTINF:9,"}));
    ASSERT_EQ(playlist.key.size(), 3u);
    EXPECT_EQ(playlist.key[2], "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/k2\"");
    EXPECT_EQ(playlist.version, "#EXT-X-VERSION:3");
    EXPECT_EQ(playlist.duration, "#EXT-X-TARGETDURATION:10");
    EXPECT_EQ(playlist.sequence, "#EXT-X-MEDIA-SEQUENCE:0");
    // These two are optional values that stay unset when the playlist has no such tag.
    EXPECT_FALSE(playlist.cache);
    EXPECT_FALSE(playlist.discontinuity);
}

TEST(M3U8Lines, OnlyWhatFollowsTheLastDiscontinuityIsKept) {
    std::string body = kThreeSegments;
    // 12 is the length of the searched text with its line feed, so the tag lands directly after
    // the first segment. That segment, its key and its duration are dropped, which leaves two of
    // each.
    body.insert(body.find("http://h/s0\n") + 12, "#EXT-X-DISCONTINUITY\n");
    M3U8Lines::MediaPlaylist playlist = M3U8Lines::parseMediaPlaylist(body);
    EXPECT_EQ(playlist.segmentUrl, (std::vector<std::string>{"http://h/s1", "http://h/s2"}));
    EXPECT_EQ(playlist.inf.size(), 2u);
    EXPECT_EQ(playlist.key.size(), 2u);
    EXPECT_EQ(playlist.discontinuity, "#EXT-X-DISCONTINUITY");

    // A CRLF body reads the same, with no carriage return left in a line.
    std::string crlf;
    for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Placed before the discontinuity and still expected below: the tag discards the segment lists
    // gathered so far, but not this header line.
    crlf.insert(0, "#EXT-X-ALLOW-CACHE:NO\r\n");
    const M3U8Lines::MediaPlaylist fromCrlf = M3U8Lines::parseMediaPlaylist(crlf);
    EXPECT_EQ(fromCrlf.segmentUrl, playlist.segmentUrl);
    EXPECT_EQ(fromCrlf.key, playlist.key);
    EXPECT_EQ(fromCrlf.inf, playlist.inf);
    EXPECT_EQ(fromCrlf.cache, "#EXT-X-ALLOW-CACHE:NO");
}

// High definition wins wherever it stands: in the second case hd/2 beats the later sd/3. The match
// needs both slashes, so "hd/1.m3u8" at the start of a line does not count, and without a match
// there is no result.
TEST(M3U8Lines, TheLastHighDefinitionLineWinsElseTheLastStandardOne) {
    struct Case {
        std::string master;
        std::optional<std::string> chosen;
    } cases[] = {
        {"#EXTM3U\nhttp://h/sd/a.m3u8\nhttp://h/hd/a.m3u8\n", "http://h/hd/a.m3u8"},
        {"#EXTM3U\nhttp://h/hd/1.m3u8\nhttp://h/hd/2.m3u8\nhttp://h/sd/3.m3u8\n", "http://h/hd/2.m3u8"},
        {"http://h/sd/1.m3u8\nhttp://h/sd/2.m3u8", "http://h/sd/2.m3u8"},
        {"http://h/hd/1.m3u8\r\nhttp://h/sd/2.m3u8\r\n", "http://h/hd/1.m3u8"},
        // A line with both counts as high definition.
        {"http://h/sd/x/hd/1.m3u8\nhttp://h/sd/2.m3u8", "http://h/sd/x/hd/1.m3u8"},
        {"#EXTM3U\nhttp://h/high/1.m3u8\nhd/1.m3u8\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(M3U8Lines::chooseRendition(c.master), c.chosen) << c.master;
}

// Commas and equals signs within quotes belong to the value, so the list can't simply be cut at
// commas. XURI must not pass for URI, an unclosed quote gives no attribute, and an empty quoted
// value is still found.
TEST(M3U8Lines, AttributesAreFoundByExactNameWithTheirPlace) {
    struct Case {
        std::string line;
        std::string name;
        std::optional<std::string> value;
        bool quoted = false;
    } cases[] = {
        {R"(#EXT-X-KEY:METHOD=AES-128,URI="http://h/k?a=1,b=2",IV=0x01)", "URI", "http://h/k?a=1,b=2", true},
        {R"(#EXT-X-KEY:METHOD=AES-128,URI="http://h/k?a=1,b=2",IV=0x01)", "IV", "0x01", false},
        {R"(#EXT-X-KEY:METHOD=AES-128,URI="k")", "METHOD", "AES-128", false},
        {R"(#EXT-X-KEY:METHOD=AES-128,XURI="a",URI="b")", "URI", "b", true},
        {R"(#EXT-X-KEY:METHOD=AES-128,URI="open)", "URI", std::nullopt},
        {R"(#EXT-X-KEY:METHOD=NONE)", "URI", std::nullopt},
        {R"(no list at all)", "URI", std::nullopt},
        {R"(#EXT-X-KEY:URI="")", "URI", "", true},
    };
    for (const Case& c : cases) {
        const auto attribute = M3U8Lines::findAttribute(c.line, c.name);
        ASSERT_EQ(attribute.has_value(), c.value.has_value()) << c.line;
        if (!attribute)
            continue;
        EXPECT_EQ(attribute->value, *c.value);
        EXPECT_EQ(attribute->quoted, c.quoted);
        // Begin and end are offsets in the whole line, with the end exclusive and the quotes left
        // out. For METHOD in the third case they are 18 and 25, around "AES-128".
        EXPECT_EQ(c.line.substr(attribute->begin, attribute->end - attribute->begin), *c.value);
    }
}

}  // namespace
