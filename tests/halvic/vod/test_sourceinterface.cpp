// The page-index entry that a recorded-lecture source hands to the player:
// its texts are cut at 1023 bytes and always NUL-terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dflvreader.h"

namespace {

TEST(PageIndexEntry, TextsAreCutAtTheFieldSize)
{
    const size_t lengths[] = {0, 5, 1022, 1023, 1024, 3000};
    for (const size_t length : lengths) {
        SCOPED_TRACE(length);
        CDocPageTimestampIndex entry;
        std::memset(entry.szDocTitle, 'z', sizeof entry.szDocTitle);
        std::string text(length, 'a');
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        CopyPageIndexText(entry.szDocTitle, text);
        const size_t copied = std::min(length, kPageIndexTextSize - 1);
        EXPECT_EQ(std::string(entry.szDocTitle, copied), text.substr(0, copied));
        EXPECT_EQ(entry.szDocTitle[copied], '\0');
        EXPECT_EQ(entry.dwCount, 1u);
        EXPECT_EQ(entry.pPage, nullptr);
    }
}

}  // namespace
