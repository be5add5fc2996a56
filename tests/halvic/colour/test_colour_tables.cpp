// The table-driven I420 to RGB 5-6-5 converter's tables and pixels, the
// wrapper's choice of converter, and the pictures every converter refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "UcVideoColorSpace.h"
#include "UcVideoColorZoom.h"
#include "UcVideoColorZoom420To565.h"
#include "logcapture.h"
#include "resultcode.h"

namespace {

using Zoom565 = CUcVideoColorZoom420To565;

// A contiguous I420 picture of one colour.
std::vector<uint8_t> FlatI420(int aWidth, int aHeight, uint8_t aY, uint8_t aU, uint8_t aV)
{
    // The whole picture is filled with the luma value first, then the two chroma quarters are
    // written over it, U before V. A 4 x 2 picture takes 12 bytes: luma in 0 to 7, U in 8 and 9, V
    // in 10 and 11. Width and height must be even for the quarters to meet exactly. The cast to
    // size_t keeps the products out of int arithmetic.
    std::vector<uint8_t> picture(size_t(aWidth) * aHeight * 3 / 2, aY);
    std::memset(picture.data() + size_t(aWidth) * aHeight, aU, size_t(aWidth) * aHeight / 4);
    std::memset(picture.data() + size_t(aWidth) * aHeight * 5 / 4, aV, size_t(aWidth) * aHeight / 4);
    return picture;
}

// The index counts pixels, not bytes, so pixel 3 is read from bytes 6 and 7. Copying the two bytes
// puts no alignment demand on the buffer and yields the value in the host's byte order.
uint16_t PixelAt(const uint8_t* aData, int aIndex)
{
    uint16_t pixel = 0;
    std::memcpy(&pixel, aData + 2 * aIndex, sizeof pixel);
    return pixel;
}

// The index is the raw chroma byte, 0 to 255, and the value is the signed offset the table holds
// for it. Byte 128 is the neutral one, with offset 0.
struct ChromaCase {
    Zoom565::ChromaTable table;
    int index;
    int32_t value;
};

// Each entry is (index - 128) times the channel's factor with the fraction cut off. The rows just
// beside 128 tell cutting from rounding down: U 127 gives -1.772 and must be -1, where rounding
// down would give -2. Both green tables rise with the chroma byte, so their entries are meant to
// be subtracted from luma, while the red and blue ones are added.
TEST(ColourTables, ChromaOffsetsAreTruncatedTowardsZero)
{
    Zoom565 zoom;
    // No Init has been called here: the tables have to be ready as soon as the converter is
    // constructed.
    ASSERT_TRUE(zoom.IsTableReady());
    const ChromaCase cases[] = {
        {Zoom565::TABLE_B_FROM_U, 0, -226},   // -128 x 1.772 = -226.816
        {Zoom565::TABLE_B_FROM_U, 255, 225},  // 127 x 1.772 = 225.044
        {Zoom565::TABLE_B_FROM_U, 128, 0},
        {Zoom565::TABLE_B_FROM_U, 127, -1},   // -1.772
        {Zoom565::TABLE_G_FROM_U, 0, -44},    // -44.04992
        {Zoom565::TABLE_G_FROM_U, 255, 43},   // 43.70578
        {Zoom565::TABLE_G_FROM_U, 125, -1},   // -1.03242
        {Zoom565::TABLE_G_FROM_V, 0, -91},    // -91.40992
        {Zoom565::TABLE_G_FROM_V, 255, 90},   // 90.69578
        {Zoom565::TABLE_G_FROM_V, 129, 0},    // 0.71414
        {Zoom565::TABLE_R_FROM_V, 0, -179},   // -179.456
        {Zoom565::TABLE_R_FROM_V, 255, 178},  // 178.054
        {Zoom565::TABLE_R_FROM_V, 130, 2},    // 2.804
        {Zoom565::TABLE_R_FROM_V, 126, -2},   // -2.804
    };
    for (const ChromaCase& c : cases)
        EXPECT_EQ(zoom.ChromaEntry(c.table, c.index), c.value) << "table " << c.table << " index " << c.index;
}

// x is luma with a chroma offset already applied, so it may lie outside 0 to 255. The three
// results are channel bits already shifted to their place in the pixel.
struct ClampCase {
    int x;
    uint32_t red, green, blue;
};

// A clamp entry limits x to 0..255, drops the low bits and shifts the rest into place. For x = 8,
// red is 8 >> 3 = 1 at bit 11, or 0x0800; green is 8 >> 2 = 2 at bit 5, or 0x40; blue is 1. For x
// = 7 only green survives, since it keeps six bits: 7 >> 2 = 1 gives 0x20.
TEST(ColourTables, ClampTablesPlaceEachChannel)
{
    Zoom565 zoom;
    // The rows run to both ends, -256 and 511, beyond what the chroma tables can produce. The
    // lowest sum is blue at 0 - 226 = -226 and the highest is blue at 255 + 225 = 480. A larger
    // chroma factor would need these bounds checked again.
    const ClampCase cases[] = {
        {-256, 0, 0, 0},        {-1, 0, 0, 0},
        {0, 0, 0, 0},           {7, 0, 0x20, 0},
        {8, 0x0800, 0x40, 1},   {128, 16u << 11, 32u << 5, 16},
        {255, 0xF800, 0x07E0, 0x1F}, {256, 0xF800, 0x07E0, 0x1F},
        {511, 0xF800, 0x07E0, 0x1F},
    };
    for (const ClampCase& c : cases) {
        EXPECT_EQ(zoom.ClampEntry(Zoom565::CLAMP_RED, c.x), c.red) << c.x;
        EXPECT_EQ(zoom.ClampEntry(Zoom565::CLAMP_GREEN, c.x), c.green) << c.x;
        EXPECT_EQ(zoom.ClampEntry(Zoom565::CLAMP_BLUE, c.x), c.blue) << c.x;
    }
}

struct PixelCase {
    uint8_t y, u, v;
    uint16_t rgb565;
};

// The pictures are flat, so all eight pixels must equal the one expected value, compared as a
// host-order 16-bit number and not as two bytes.
TEST(ColourTables, PixelsComeOutInTheHostsOrder)
{
    // Neutral chroma adds nothing, so luma 255 gives 31, 63 and 31, which is 0xFFFF. In the third
    // row red is 128 + 178 = 306 and clamps to 31, green is 38 >> 2 = 9 and blue is 16, together
    // 0xF930. In the last row red and blue clamp to 0, but green's negative offsets are
    // subtracted: 135 >> 2 = 33 at bit 5, or 0x0420.
    const PixelCase cases[] = {
        {255, 128, 128, 0xFFFF},
        {0, 128, 128, 0x0000},
        // red clamps at 0xF800; green from 128 - 90 = 38; blue from 128
        {128, 128, 255, 0xF800 | (38 >> 2) << 5 | (128 >> 3)},
        // blue from 128 + 225 clamps; green from 128 - 43
        {128, 255, 128, (128 >> 3) << 11 | ((128 - 43) >> 2) << 5 | 0x1F},
        // Y 0 with the most negative offsets stays black
        {0, 0, 0, 0 | ((0 + 44 + 91) >> 2) << 5 | 0},
    };
    for (const PixelCase& c : cases) {
        Zoom565 zoom;
        ASSERT_EQ(zoom.Init(4, 2, UC_COLOR_I420, 4, 2, UC_COLOR_RGB565, 0), RV_OK);
        const std::vector<uint8_t> picture = FlatI420(4, 2, c.y, c.u, c.v);
        // The converter points this at its own output buffer; the test borrows the memory and must
        // not free it.
        uint8_t* data = nullptr;
        int size = 0;
        ASSERT_EQ(zoom.ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &size), RV_OK);
        // Two bytes for each of the eight pixels. The loop below reads all 16, so a wrong size has
        // to stop the test here.
        ASSERT_EQ(size, 4 * 2 * 2);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(PixelAt(data, i), c.rgb565) << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v);
    }
}

// One picture goes in three ways: as a contiguous buffer, as planes with the result described by a
// picture, and as planes with the result returned as pointer and size. All three must give the
// same bytes.
TEST(ColourTables, PictureAndBufferFormsAgree)
{
    const int w = 8, h = 4;
    std::vector<uint8_t> picture(w * h * 3 / 2);
    // 37 is odd, so the 48 bytes of this picture are all different modulo 256. A sample fetched
    // from the wrong place therefore has a wrong value.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 37 + 11);
    Zoom565 zoom;
    ASSERT_EQ(zoom.Init(w, h, UC_COLOR_I420, w, h, UC_COLOR_RGB565, 0), RV_OK);
    uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(zoom.ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &size), RV_OK);
    // A copy is needed because the later conversions write into the same buffer, which would
    // otherwise be compared with itself.
    const std::vector<uint8_t> fromBuffer(data, data + size);

    // The same picture with padded lines, described plane by plane.
    const int lumaLine = 16, chromaLine = 8;
    // The padding is filled with 0xEE. If a converter stepped by the picture's width instead of
    // the line size, it would take these bytes for samples and the comparison would fail.
    std::vector<uint8_t> y(lumaLine * h, 0xEE), u(chromaLine * h / 2, 0xEE), v(chromaLine * h / 2, 0xEE);
    for (int row = 0; row < h; ++row)
        std::memcpy(&y[row * lumaLine], &picture[row * w], w);
    // The chroma planes follow the 32 luma bytes, U from 32 and V from 40, with four samples to a
    // row. Row 1 of V is thus copied from byte 44 to offset 8 of its padded plane.
    for (int row = 0; row < h / 2; ++row) {
        std::memcpy(&u[row * chromaLine], &picture[w * h + row * w / 2], w / 2);
        std::memcpy(&v[row * chromaLine], &picture[w * h * 5 / 4 + row * w / 2], w / 2);
    }
    // Plane 2 walks with plane 1's line size: its own is ignored.
    UcVideoPicture in = {{y.data(), u.data(), v.data(), nullptr}, {lumaLine, chromaLine, 999, 0}};
    // Convert fills this in with a pointer to the converter's buffer and its line size, so no
    // pixel memory is provided by the caller.
    UcVideoPicture out = {};
    ASSERT_EQ(zoom.Convert(&in, &out), RV_OK);
    EXPECT_EQ(out.data[0], data);
    EXPECT_EQ(out.linesize[0], w * 2);
    EXPECT_EQ(std::vector<uint8_t>(out.data[0], out.data[0] + size), fromBuffer);

    ASSERT_EQ(zoom.ConvertToBuffer(&in, &data, &size), RV_OK);
    EXPECT_EQ(size, w * h * 2);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), fromBuffer);

    // The table converter does not support ConvertFrame: it fails even for the picture Convert has
    // just accepted.
    EXPECT_EQ(zoom.ConvertFrame(&in, &out), RV_ERROR_FAILURE);
}

// A narrower destination crops and does not scale. The same source is converted at full width and
// at half width, and each narrow line has to match the middle of the full one.
TEST(ColourTables, NarrowerOutputTakesTheMiddleOfEachLine)
{
    const int w = 16, h = 4, narrow = 8;
    std::vector<uint8_t> picture(w * h * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 53 + 7);
    Zoom565 full;
    ASSERT_EQ(full.Init(w, h, UC_COLOR_I420, w, h, UC_COLOR_RGB565, 0), RV_OK);
    uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(full.ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &size), RV_OK);
    // The pointer is about to be reused for the second converter's output, so the full picture is
    // kept as a copy.
    const std::vector<uint8_t> whole(data, data + size);

    Zoom565 middle;
    ASSERT_EQ(middle.Init(w, h, UC_COLOR_I420, narrow, h, UC_COLOR_RGB565, 0), RV_OK);
    ASSERT_EQ(middle.ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &size), RV_OK);
    ASSERT_EQ(size, narrow * h * 2);
    // Four pixels are left out on each side. Row 1 of the narrow picture therefore starts at pixel
    // 16 + 4 = 20 of the full one, byte 40.
    const int skip = (w - narrow) / 2;
    for (int row = 0; row < h; ++row)
        EXPECT_EQ(0, std::memcmp(data + row * narrow * 2, whole.data() + (row * w + skip) * 2, narrow * 2)) << row;
}

// Every pixel as the tables define it, from the converter's own tables.
std::vector<uint16_t> ByTheTables(const Zoom565& aZoom, const std::vector<uint8_t>& aPicture, int aWidth, int aHeight)
{
    // This is the plain reference for the converter's loops: one pixel at a time, with no state
    // carried between pixels. It shares the tables with the converter, so it checks how they are
    // applied; their contents are checked by the two table tests above.
    std::vector<uint16_t> pixels(size_t(aWidth) * aHeight);
    const uint8_t* u = aPicture.data() + aWidth * aHeight;
    const uint8_t* v = u + aWidth * aHeight / 4;
    for (int row = 0; row < aHeight; ++row) {
        for (int col = 0; col < aWidth; ++col) {
            const int y = aPicture[row * aWidth + col];
            // One chroma sample serves a 2 x 2 block. In a picture 8 wide, row 3 and column 5 use
            // sample 1 * 4 + 2 = 6, as do row 2 and column 4.
            const int cu = u[(row / 2) * (aWidth / 2) + col / 2];
            const int cv = v[(row / 2) * (aWidth / 2) + col / 2];
            const int r = aZoom.ChromaEntry(Zoom565::TABLE_R_FROM_V, cv);
            // The two green parts are summed first and subtracted from luma below, whereas red and
            // blue are added. Clamping them one after the other could give a different pixel.
            const int g = aZoom.ChromaEntry(Zoom565::TABLE_G_FROM_U, cu) + aZoom.ChromaEntry(Zoom565::TABLE_G_FROM_V, cv);
            const int b = aZoom.ChromaEntry(Zoom565::TABLE_B_FROM_U, cu);
            // The three entries occupy separate bits, so OR joins them with no carry from one
            // channel into the next.
            pixels[row * aWidth + col] = static_cast<uint16_t>(aZoom.ClampEntry(Zoom565::CLAMP_RED, y + r) |
                                                               aZoom.ClampEntry(Zoom565::CLAMP_GREEN, y - g) |
                                                               aZoom.ClampEntry(Zoom565::CLAMP_BLUE, y + b));
        }
    }
    return pixels;
}

struct TableSize {
    int width, height;
};

// The vector path and the table path give the pixels the tables define: a
// 512 x 512 picture holds every pair of U and V; other widths leave columns
// to the tables.
TEST(ColourTables, EveryPixelFollowsTheTables)
{
    const TableSize sizes[] = {{512, 512}, {72, 40}, {30, 6}, {2, 2}};
    for (const TableSize& size : sizes) {
        const int w = size.width, h = size.height;
        std::vector<uint8_t> picture(size_t(w) * h * 3 / 2);
        // A fixed seed gives the same luma on every run, so a mismatch can be repeated. The top
        // byte is taken because the low bits of such a generator repeat after short periods.
        uint32_t state = 99;
        for (int i = 0; i < w * h; ++i) {
            state = state * 1664525u + 1013904223u;
            picture[i] = static_cast<uint8_t>(state >> 24);
        }
        // V is i modulo 256, and i / 256 shifts U by one on each further pass through V. Item 1
        // has V 1 and U 7; item 256 has V 0 and U 1, since 7 * 256 vanishes in a byte. The 65536
        // samples of the largest picture thus meet each pair exactly once.
        for (int i = 0; i < w * h / 4; ++i) {
            picture[w * h + i] = static_cast<uint8_t>(i / 256 + i * 7);  // U
            picture[w * h * 5 / 4 + i] = static_cast<uint8_t>(i);       // V
        }
        // The path is chosen before Init, and both paths are held to the same reference, so they
        // must also agree with each other.
        for (bool vector : {true, false}) {
            Zoom565 zoom;
            zoom.SetVectorPath(vector);
            ASSERT_EQ(zoom.Init(w, h, UC_COLOR_I420, w, h, UC_COLOR_RGB565, 0), RV_OK);
            uint8_t* data = nullptr;
            int bytes = 0;
            ASSERT_EQ(zoom.ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &bytes), RV_OK);
            ASSERT_EQ(bytes, w * h * 2);
            std::vector<uint16_t> pixels(size_t(w) * h);
            std::memcpy(pixels.data(), data, size_t(bytes));
            EXPECT_EQ(pixels, ByTheTables(zoom, picture, w, h)) << w << "x" << h << " vector " << vector;
        }
    }
}

struct RefusedSize {
    int width, height;
};

// A refused Init must also end the use of an earlier, successful one. Otherwise the converter
// would go on with sizes and a buffer that no longer match what the caller asked for.
TEST(ColourTables, EmptyAndOversizedPicturesAreRefused)
{
    // 3000 x 2000 x 5 is 30000000 bytes, above the limit of 27000000. Two negative sides have a
    // positive product, so each side has to be checked and not just the area. 65536 x 65536 is 2
    // to the 32nd, which becomes 0 in 32 bits and would look small.
    const RefusedSize cases[] = {{3000, 2000}, {0, 480}, {640, 0}, {-640, -480}, {65536, 65536}};
    const std::vector<uint8_t> picture = FlatI420(4, 2, 1, 2, 3);
    for (const RefusedSize& c : cases) {
        Zoom565 zoom;
        // This gives the converter a working state to lose. The picture converted below fits these
        // sizes exactly, so its refusal cannot come from a wrong length.
        ASSERT_EQ(zoom.Init(4, 2, UC_COLOR_I420, 4, 2, UC_COLOR_RGB565, 0), RV_OK);
        EXPECT_EQ(zoom.Init(c.width, c.height, UC_COLOR_I420, c.width, c.height, UC_COLOR_RGB565, 0),
                  RV_ERROR_FAILURE) << c.width << "x" << c.height;
        // Nothing is converted into the earlier picture's buffer afterwards.
        uint8_t* data = nullptr;
        int size = 0;
        EXPECT_EQ(zoom.ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &size),
                  RV_ERROR_FAILURE);
    }
    // Just at the limit: 2700 x 2000 x 5 = 27000000 bytes.
    Zoom565 atLimit;
    EXPECT_EQ(atLimit.Init(2700, 2000, UC_COLOR_I420, 2700, 2000, UC_COLOR_RGB565, 0), RV_OK);
    EXPECT_EQ(atLimit.GetBufferSize(), 27000000);

    IColorSpaceZoom* wrapper = CreateColorSpaceZoom();
    // The wrapper passes the refusal on to its caller; it does not turn to the scaler for a
    // picture the table converter finds too large.
    EXPECT_EQ(wrapper->Init(3000, 2000, UC_COLOR_I420, 3000, 2000, UC_COLOR_RGB565, 0), RV_ERROR_FAILURE);
    DestroyColorSpaceZoom(wrapper);
}

// An 8 x 4 picture needs 48 bytes, and 47 must be refused by both converters before anything is
// read past the end.
TEST(ColourTables, ShortInputIsRefused)
{
    const std::vector<uint8_t> picture = FlatI420(8, 4, 1, 2, 3);
    uint8_t* data = nullptr;
    int size = 0;
    Zoom565 table;
    ASSERT_EQ(table.Init(8, 4, UC_COLOR_I420, 8, 4, UC_COLOR_RGB565, 0), RV_OK);
    EXPECT_EQ(table.ConvertBuffer(picture.data(), static_cast<int>(picture.size()) - 1, &data, &size),
              RV_ERROR_FAILURE);
    CUcVideoColorZoom scaler;
    ASSERT_EQ(scaler.Init(8, 4, UC_COLOR_I420, 16, 8, UC_COLOR_RGBA, 0), RV_OK);
    EXPECT_EQ(scaler.ConvertBuffer(picture.data(), static_cast<int>(picture.size()) - 1, &data, &size),
              RV_ERROR_FAILURE);
    // The refused call has not spoiled the scaler: the full 48 bytes convert straight afterwards
    // without a new Init.
    EXPECT_EQ(scaler.ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &size), RV_OK);
    EXPECT_EQ(size, 16 * 8 * 4);
}

// One output to try. The height stays the source's, and the length is the bytes of the picture
// itself, without the slack ConvertInto asks for.
struct IntoCase {
    int dstWidth;
    int outColor;
    int flip;
    int length;
};

// ConvertInto must give the same bytes as ConvertToBuffer while leaving the converter's own buffer
// untouched. Marker bytes in both memories make any stray write visible.
TEST(ColourConverters, ConvertIntoWritesTheBufferConversionIntoTheCallersMemory)
{
    // A picture with a gradient and padded lines, as a decoder holds one.
    const int width = 32;
    const int height = 16;
    const int lumaLine = 48;
    const int chromaLine = 32;
    std::vector<uint8_t> luma(size_t(lumaLine) * height), u(size_t(chromaLine) * height / 2),
        v(size_t(chromaLine) * height / 2);
    // The remainder is taken before 16 is added, so luma runs from 16 to 235. The padding gets
    // gradient values too, so it cannot be told from picture data by its content.
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = uint8_t(16 + i * 7 % 220);
    // U stays within 64 to 191 and V within 51 to 200, so neither wraps around in its byte.
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = uint8_t(64 + i * 3 % 128);
        v[i] = uint8_t(200 - i * 5 % 150);
    }
    UcVideoPicture in = {{luma.data(), u.data(), v.data(), nullptr}, {lumaLine, chromaLine, chromaLine, 0}};
    const IntoCase cases[] = {
        {width, UC_COLOR_RGB565, 1, width * height * 2},      // the table converter
        {width, UC_COLOR_RGB24, 0, width * height * 3},       // libswscale
        {width, UC_COLOR_RGBA, 1, width * height * 4},
        {width * 2, UC_COLOR_YUYV, 0, width * 2 * height * 2},
    };
    for (const IntoCase& c : cases) {
        IColorSpaceZoom* zoom = CreateColorSpaceZoom();
        ASSERT_EQ(zoom->Init(width, height, UC_COLOR_I420, c.dstWidth, height, c.outColor, c.flip), RV_OK);
        EXPECT_EQ(zoom->GetOutputLength(), c.length) << c.outColor;
        uint8_t* own = nullptr;
        int ownSize = 0;
        ASSERT_EQ(zoom->ConvertToBuffer(&in, &own, &ownSize), RV_OK) << c.outColor;
        ASSERT_EQ(ownSize, c.length) << c.outColor;
        // The expected bytes must be saved before the converter's buffer is overwritten with the
        // marker.
        const std::vector<uint8_t> expected(own, own + ownSize);

        // The converter still owns this memory, which stays valid until the wrapper is destroyed.
        // Any byte that is no longer 0x5A at the end means ConvertInto wrote here.
        std::memset(own, 0x5A, size_t(ownSize));
        // The caller has to provide the slack on top of the output length, and the size is checked
        // exactly: one byte less is refused.
        std::vector<uint8_t> memory(size_t(c.length + IColorSpaceZoom::kOutputSlack), 0xA5);
        // Memory without the slack is refused and left alone.
        EXPECT_EQ(zoom->ConvertInto(&in, memory.data(), int(memory.size()) - 1), RV_ERROR_FAILURE) << c.outColor;
        EXPECT_EQ(std::count(memory.begin(), memory.end(), uint8_t(0xA5)), std::ptrdiff_t(memory.size()));
        ASSERT_EQ(zoom->ConvertInto(&in, memory.data(), int(memory.size())), RV_OK) << c.outColor;
        // Just the picture's bytes are compared. What ConvertInto leaves in the slack behind them
        // is not fixed by this test.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), memory.begin())) << c.outColor;
        // Nothing went through the converter's own buffer on the way.
        EXPECT_EQ(std::count(own, own + ownSize, uint8_t(0x5A)), std::ptrdiff_t(ownSize)) << c.outColor;
        DestroyColorSpaceZoom(zoom);
    }
    // Before any Init there is no output to measure or write: the length is 0 and the conversion
    // fails.
    IColorSpaceZoom* idle = CreateColorSpaceZoom();
    EXPECT_EQ(idle->GetOutputLength(), 0);
    uint8_t memory[128] = {};
    EXPECT_EQ(idle->ConvertInto(&in, memory, int(sizeof memory)), RV_ERROR_FAILURE);
    DestroyColorSpaceZoom(idle);
}

struct WrapperChoice {
    int dstWidth;
    int kind;
    const char* log;
};

// The two cases differ by 16 pixels of destination width and nothing else, so the width alone
// moves the choice from the table converter to the scaler.
TEST(ColourWrapper, PicksTheTableConverterOnlyForSameSizeI420ToRgb565)
{
    const WrapperChoice cases[] = {
        {640, CUcVideoColorZoomWrapper::KIND_420_TO_565, "CUcVideoColorZoomWrapper create 565 this="},
        {656, CUcVideoColorZoomWrapper::KIND_SWSCALE,
         "CUcVideoColorZoomWrapper create normal srcw 640 srch 480 neww 656 newh 480 inColor 12 outColur 3,m_pColorSpace="},
    };
    for (const WrapperChoice& c : cases) {
        // The capture starts before the wrapper is created, or the constructor's line would be
        // missed.
        LogCapture log;
        auto* wrapper = static_cast<CUcVideoColorZoomWrapper*>(CreateColorSpaceZoom());
        EXPECT_TRUE(log.Contains("CUcVideoColorZoomWrapper::CUcVideoColorZoomWrapper() this=" + LoggedAddress(wrapper)));
        EXPECT_EQ(wrapper->Init(640, 480, UC_COLOR_I420, c.dstWidth, 480, UC_COLOR_RGB565, 0), RV_OK);
        EXPECT_EQ(wrapper->GetKind(), c.kind);
        // The kind is only a number the wrapper reports; the cast checks that the object behind it
        // really has the matching type.
        if (c.kind == CUcVideoColorZoomWrapper::KIND_420_TO_565)
            EXPECT_NE(dynamic_cast<CUcVideoColorZoom420To565*>(wrapper->GetImplementation()), nullptr);
        else
            EXPECT_NE(dynamic_cast<CUcVideoColorZoom*>(wrapper->GetImplementation()), nullptr);
        EXPECT_TRUE(log.Contains(c.log)) << c.dstWidth;
        EXPECT_EQ(DestroyColorSpaceZoom(wrapper), RV_OK);
    }
    // Destroying null counts as success, so a caller needs no check of its own.
    EXPECT_EQ(DestroyColorSpaceZoom(nullptr), RV_OK);
}

// One wrapper is initialised three times, and each Init chooses anew from its own arguments. YV12
// goes to the scaler although its planes have the same sizes as I420's, and asking for a flip does
// not rule out the table converter.
TEST(ColourWrapper, AnotherLayoutOrFlipChoiceStillFollowsTheSizesAndCodes)
{
    auto* wrapper = static_cast<CUcVideoColorZoomWrapper*>(CreateColorSpaceZoom());
    EXPECT_EQ(wrapper->Init(640, 480, UC_COLOR_I420, 640, 480, UC_COLOR_RGBA, 0), RV_OK);
    EXPECT_EQ(wrapper->GetKind(), CUcVideoColorZoomWrapper::KIND_SWSCALE);
    EXPECT_EQ(wrapper->Init(640, 480, UC_COLOR_YV12, 640, 480, UC_COLOR_RGB565, 0), RV_OK);
    EXPECT_EQ(wrapper->GetKind(), CUcVideoColorZoomWrapper::KIND_SWSCALE);
    EXPECT_EQ(wrapper->Init(640, 480, UC_COLOR_I420, 640, 480, UC_COLOR_RGB565, 1), RV_OK);
    EXPECT_EQ(wrapper->GetKind(), CUcVideoColorZoomWrapper::KIND_420_TO_565);
    DestroyColorSpaceZoom(wrapper);
}

// Only Init gives the wrapper something to forward to. The arguments here are not null, so the
// failures come from the missing implementation.
TEST(ColourWrapper, WithoutAnImplementationEverySlotFails)
{
    IColorSpaceZoom* wrapper = CreateColorSpaceZoom();
    uint8_t byte = 0;
    UcVideoPicture in = {{&byte, &byte, &byte, nullptr}, {1, 1, 1, 0}};
    UcVideoPicture out = {};
    uint8_t* data = nullptr;
    int size = 0;
    wrapper->Reserved();
    EXPECT_EQ(wrapper->Convert(&in, &out), RV_ERROR_FAILURE);
    EXPECT_EQ(wrapper->ConvertToBuffer(&in, &data, &size), RV_ERROR_FAILURE);
    EXPECT_EQ(wrapper->ConvertBuffer(&byte, 1, &data, &size), RV_ERROR_FAILURE);
    EXPECT_EQ(wrapper->ConvertFrame(&in, &out), RV_ERROR_FAILURE);
    DestroyColorSpaceZoom(wrapper);
}

struct ScalerRefusal {
    const char* what;
    int srcW, srcH, inColor, dstW, dstH, outColor;
};

// After a refused Init, each of the four conversion calls must fail and log the missing context,
// not run without one.
TEST(ColourScaler, RefusedLayoutsAndSizesLeaveNoContext)
{
    // 70000 does not fit in 16 bits, whose largest value is 65535. 40000 x 40000 x 4 is 6400000000
    // bytes, above the 2147483647 an int can hold, although each side is within 16 bits.
    const ScalerRefusal cases[] = {
        {"output NV12", 64, 48, UC_COLOR_I420, 64, 48, UC_COLOR_NV12},
        {"input RGB 5-6-5", 64, 48, UC_COLOR_RGB565, 64, 48, UC_COLOR_I420},
        {"unknown codes", 64, 48, 99, 64, 48, 98},
        {"empty source", 0, 48, UC_COLOR_I420, 64, 48, UC_COLOR_RGBA},
        {"negative destination", 64, 48, UC_COLOR_I420, -64, 48, UC_COLOR_RGBA},
        {"wider than 16 bits", 70000, 48, UC_COLOR_I420, 64, 48, UC_COLOR_RGBA},
        {"buffer beyond an int", 64, 48, UC_COLOR_I420, 40000, 40000, UC_COLOR_RGBA},
    };
    std::vector<uint8_t> picture(64 * 48 * 4, 0x80);
    for (const ScalerRefusal& c : cases) {
        LogCapture log;
        IColorSpaceZoom* wrapper = CreateColorSpaceZoom();
        EXPECT_EQ(wrapper->Init(c.srcW, c.srcH, c.inColor, c.dstW, c.dstH, c.outColor, 0), RV_ERROR_FAILURE) << c.what;
        uint8_t* data = nullptr;
        int size = 0;
        UcVideoPicture in = {{picture.data(), picture.data(), picture.data(), nullptr}, {64, 32, 32, 0}};
        UcVideoPicture out = {};
        EXPECT_EQ(wrapper->ConvertBuffer(picture.data(), static_cast<int>(picture.size()), &data, &size),
                  RV_ERROR_FAILURE) << c.what;
        EXPECT_EQ(wrapper->Convert(&in, &out), RV_ERROR_FAILURE) << c.what;
        EXPECT_EQ(wrapper->ConvertFrame(&in, &out), RV_ERROR_FAILURE) << c.what;
        EXPECT_EQ(wrapper->ConvertToBuffer(&in, &data, &size), RV_ERROR_FAILURE) << c.what;
        // One line is expected for each of the four calls above. The capture is new for each case,
        // so lines do not add up across cases.
        EXPECT_EQ(log.Count("Assert failed: m_pSwscale"), 4) << c.what;
        DestroyColorSpaceZoom(wrapper);
    }
}

// An unknown code leaves the stored format as it was. On a fresh scaler nothing is stored and Init
// fails, as in the refusals above; here the formats of the first Init are used again and the
// second one succeeds.
TEST(ColourScaler, UnknownCodeKeepsTheEarlierFormat)
{
    CUcVideoColorZoom scaler;
    EXPECT_EQ(scaler.GetSrcPixelFormat(), CUcVideoColorZoom::kFormatNotSet);
    EXPECT_EQ(scaler.GetDstPixelFormat(), CUcVideoColorZoom::kFormatNotSet);
    ASSERT_EQ(scaler.Init(64, 48, UC_COLOR_NV12, 32, 24, UC_COLOR_RGB24, 0), RV_OK);
    const int src = scaler.GetSrcPixelFormat();
    const int dst = scaler.GetDstPixelFormat();
    EXPECT_TRUE(scaler.HasScratchBuffer());
    EXPECT_EQ(scaler.GetOutputSize(), 32 * 24 * 3);
    EXPECT_EQ(scaler.Init(64, 48, 99, 32, 24, 98, 0), RV_OK);
    EXPECT_EQ(scaler.GetSrcPixelFormat(), src);
    EXPECT_EQ(scaler.GetDstPixelFormat(), dst);
}

struct OutputSizeCase {
    int outColor;
    int size;
};

// The sizes count the picture alone, with no padding at line ends. 40 x 30 is 1200 pixels: 3600
// bytes at three a pixel, 4800 at four, 2400 at two and 1800 for the planar 4:2:0 layouts.
TEST(ColourScaler, OutputSizesFollowTheLayout)
{
    const int w = 40, h = 30;
    const OutputSizeCase cases[] = {
        {UC_COLOR_BGR24, w * h * 3}, {UC_COLOR_RGB24, w * h * 3}, {UC_COLOR_RGBA, w * 4 * h},
        {UC_COLOR_RGB565, w * h * 2}, {UC_COLOR_YUYV, w * h * 2}, {UC_COLOR_I420, w * h * 3 / 2},
        {UC_COLOR_YV12, w * h * 3 / 2},
    };
    for (const OutputSizeCase& c : cases) {
        CUcVideoColorZoom scaler;
        ASSERT_EQ(scaler.Init(64, 48, UC_COLOR_I420, w, h, c.outColor, 0), RV_OK) << c.outColor;
        EXPECT_EQ(scaler.GetOutputSize(), c.size) << c.outColor;
    }
}

TEST(ColourScaler, LoggingNamesTheObjects)
{
    // The capture lives outside the inner block, so it still records when the scaler and the table
    // converter are destroyed at the block's end.
    LogCapture log;
    {
        CUcVideoColorZoom scaler;
        EXPECT_TRUE(log.Contains("CUcVideoColorZoom::CUcVideoColorZoom this=" + LoggedAddress(&scaler)));
        ASSERT_EQ(scaler.Init(64, 48, UC_COLOR_I420, 32, 24, UC_COLOR_RGBA, 0), RV_OK);
        EXPECT_TRUE(log.Contains("CUcVideoColorZoom::Init m_wSrcWidth 64 m_wSrcHeight 48 m_srcPixelFormat = "));
        EXPECT_TRUE(log.Contains(",outColur=1,inColor=12 this=" + LoggedAddress(&scaler)));
        Zoom565 table;
        ASSERT_EQ(table.Init(64, 48, UC_COLOR_I420, 64, 48, UC_COLOR_RGB565, 0), RV_OK);
        // The logged buffer size is 64 x 48 x 5 = 15360, the same five bytes a pixel that the size
        // limit is counted in.
        EXPECT_TRUE(log.Contains("CUcVideoColorZoomWrapper CUcVideoColorZoom420To565 srcw 64 srch 48 outw 64 outh 48 "
                                 "m_iBufferSize 15360 this=" + LoggedAddress(&table)));
    }
    EXPECT_TRUE(log.Contains("CUcVideoColorZoom::~CUcVideoColorZoom this="));
    EXPECT_TRUE(log.Contains("CUcVideoColorZoomWrapper ~~~~CUcVideoColorZoom420To565 this="));
}

}  // namespace
