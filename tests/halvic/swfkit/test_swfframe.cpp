/*
 * Checks which frame rectangles are accepted as a page, and that the header reader and the movie
 * definition agree on it. Each row is written into a small uncompressed page, which then goes
 * through both SwfReadMovieInfo and CSwfMovieDef::Create. An accepted frame must give the same
 * pixel size from both. A refused one must give zeros from the first, and null with a fixed error
 * text from the second.
 */
#include "swf_writer.h"
#include "swfdefinition.h"
#include "swfheader.h"

#include <gtest/gtest.h>

#include <string>



namespace {

// A one-frame page whose frame rectangle is written as given.
swfw::Bytes PageWithFrame(int xMin, int xMax, int yMin, int yMax)
{
    swfw::BitWriter body;
    body.Rect(xMin, xMax, yMin, yMax);
    body.U16(12 * 256);
    body.U16(1);
    body.Append(swfw::ShowFrame());
    body.Append(swfw::End());
    swfw::BitWriter page;
    page.Append({'F', 'W', 'S', 9});
    // The declared length counts the whole file, so the 8 bytes of signature, version and length
    // are added to the body.
    page.U32(static_cast<uint32_t>(body.Data().size() + 8));
    page.Append(body.Data());
    return page.Data();
}

struct FrameCase {
    const char* name;
    int xMin, xMax, yMin, yMax;
    bool accepted;
    int width, height;  // pixels, when accepted
};

constexpr int kSide = 16384 * 20;  // the largest side of a page, in twips

} // namespace

TEST(SwfFrame, OnlyFramesOfAPageSizeMakeAMovie)
{
    // Twenty twips make a pixel: -2000 to 2000 is 4000 twips, or 200 pixels. The frame starting at
    // 2^29 is only 100 pixels wide and still refused, so coordinates are limited as well as sides.
    const FrameCase cases[] = {
        {"ordinary page", 0, 8000, 0, 6000, true, 400, 300},
        {"frame off the origin", -2000, 2000, 1000, 3000, true, 200, 100},
        {"empty frame", 0, 0, 0, 6000, true, 0, 300},
        {"largest page", 0, kSide, 0, kSide, true, 16384, 16384},
        {"negative width", 8000, 0, 0, 6000, false, 0, 0},
        {"negative height", 0, 8000, 6000, 0, false, 0, 0},
        {"one twip negative", 0, -1, 0, -1, false, 0, 0},
        {"2^29 twips wide", 0, 1 << 29, 0, 6000, false, 0, 0},
        {"2^29 twips high", 0, 8000, 0, 1 << 29, false, 0, 0},
        {"one pixel past the largest", 0, kSide + 1, 0, 6000, false, 0, 0},
        {"small frame far from the origin", 1 << 29, (1 << 29) + 2000, 0, 6000, false, 0, 0},
        {"whole 31-bit range", -(1 << 30), (1 << 30) - 1, -(1 << 30), (1 << 30) - 1, false, 0, 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const swfw::Bytes page = PageWithFrame(c.xMin, c.xMax, c.yMin, c.yMax);
        const SwfMovieInfo info = SwfReadMovieInfo(page.data(), page.size());
        std::string error;
        CSwfMovieDef* def = CSwfMovieDef::Create(page.data(), page.size(), nullptr, &error);
        if (c.accepted) {
            EXPECT_EQ(info.version, 9);
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            ASSERT_NE(def, nullptr) << error;
            EXPECT_EQ(def->Info().width, c.width);
            EXPECT_EQ(def->Info().height, c.height);
            def->DropRef();
        } else {
            EXPECT_EQ(info.version, 0);
            EXPECT_EQ(info.width, 0);
            EXPECT_EQ(def, nullptr);
            EXPECT_EQ(error, "frame outside the sizes of a page");
            // EXPECT_EQ lets the test run on, so a definition accepted against expectation still
            // has to be released.
            if (def)
                def->DropRef();
        }
    }
}
