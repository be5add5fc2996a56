// The page-index entry that a recorded-lecture source hands to the player:
// its texts are cut at 1024 bytes and NUL-terminated only when shorter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dflvreader.h"

namespace {

TEST(PageIndexEntry, TextsAreCutAtTheFieldSize)
{
    struct Case {
        size_t length;
        bool terminated;
    };
    const Case cases[] = {{0, true}, {5, true}, {1023, true}, {1024, false}, {3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CDocPageTimestampIndex entry;
        std::memset(entry.szDocTitle, 'z', sizeof entry.szDocTitle);
        std::string text(c.length, 'a');
        for (size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        CopyPageIndexText(entry.szDocTitle, text);
        const size_t copied = std::min(c.length, kPageIndexTextSize);
        EXPECT_EQ(std::string(entry.szDocTitle, copied), text.substr(0, copied));
        if (c.terminated) {
            EXPECT_EQ(entry.szDocTitle[copied], '\0');
        }
        EXPECT_EQ(entry.dwCount, 1u);
        EXPECT_EQ(entry.pPage, nullptr);
    }
}

}  // namespace
