/*
 * Tests the page reader on small movies built in memory with the writer helpers. Header facts and
 * tag counts are read straight from the bytes, while whole definitions are parsed and their
 * characters and frames compared with the values that were written. Many refusal cases take a
 * valid page or tag and damage one thing, then expect zeros, -1, or a null definition with an
 * error text. Definitions are reference counted, and DefHolder gives the reference back even when
 * an assertion leaves a test early.
 */
#include "swf_writer.h"
#include "swfdefinition.h"
#include "swfheader.h"
#include "swfkit_test_support.h"
#include "swfkitlog.h"

#include <gtest/gtest.h>

#include <variant>

using namespace swfw;
using SwfBytes = swfw::Bytes;

namespace {

SwfBytes Page(std::vector<SwfBytes> tags, MovieOptions options = {})
{
    return Movie(tags, options);
}

// The square is 2000 twips, or 100 pixels, on a side. It defines character 1, the id that the
// Place records in these tests refer to.
SwfBytes RedSquareTags()
{
    return DefineShape(1, RectShape(0, 0, 2000, 2000, Solid({255, 0, 0, 255})));
}

// The tag count test relies on exactly four tags here: shape, place, ShowFrame and End.
SwfBytes FourTagPage(MovieOptions options = {})
{
    Place place;
    place.characterId = 1;
    return Page({RedSquareTags(), PlaceObject2(place), ShowFrame(), End()}, options);
}

// The length declared in the header stays as it was, so the result claims more bytes than it has.
// drop must not exceed the size, because the subtraction is unsigned and would wrap.
SwfBytes Cut(SwfBytes bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// Several tests pass a temporary page that is gone once the call's statement ends, and read the
// definition afterwards. The definition therefore must not keep pointers into the page.
CSwfMovieDef* Definition(const SwfBytes& page, std::string* error = nullptr)
{
    return CSwfMovieDef::Create(page.data(), page.size(), nullptr, error);
}

// Takes over the one reference that Create returns and accepts null. Copying a holder would drop
// the same reference twice, so it is only used as a local.
struct DefHolder {
    explicit DefHolder(CSwfMovieDef* d) : def(d) {}
    ~DefHolder() { if (def) def->DropRef(); }
    CSwfMovieDef* def;
};

// Gives null both for an unknown id and for a character of another type, so one ASSERT_NE in the
// caller covers both.
template <typename T>
const T* CharacterOf(const CSwfMovieDef& def, uint16_t id)
{
    const SwfCharacter* character = def.Find(id);
    return character ? std::get_if<T>(character) : nullptr;
}

} // namespace

struct FactsCase {
    const char* name;
    SwfBytes page;
    int version, width, height, frames;
    float rate;
};

TEST(SwfMovieFacts, AreReadFromPlainAndCompressedPagesOnly)
{
    MovieOptions compressed;
    compressed.kind = MovieOptions::Kind::Compressed;
    compressed.version = 10;
    compressed.width = 640;
    compressed.height = 480;
    compressed.frameRate = 0.25;
    compressed.frameCount = 3;
    MovieOptions lzma;
    lzma.kind = MovieOptions::Kind::Lzma;
    MovieOptions odd;
    odd.width = 0;
    // Bytes 4 to 7 hold the declared length, low byte first. They now say 4, less than the 8 bytes
    // that come before the body.
    SwfBytes badLength = FourTagPage();
    badLength[4] = 4;
    badLength[5] = badLength[6] = badLength[7] = 0;
    SwfBytes hugeLength = FourTagPage(compressed);
    hugeLength[7] = 0x40;  // a gigabyte declared
    // The compressed stream starts at byte 8, so byte 9 still belongs to the zlib header and
    // flipping it makes inflation fail.
    SwfBytes brokenStream = FourTagPage(compressed);
    brokenStream[9] ^= 0xff;
    // A refused page must leave every field zero. An empty frame is not refused: it keeps its
    // version, height and rate, and only the width is 0. The cut header keeps 10 bytes, which end
    // inside the frame rectangle.
    const std::vector<FactsCase> cases = {
        {"FWS", FourTagPage(), 9, 400, 300, 1, 12},
        {"CWS", FourTagPage(compressed), 10, 640, 480, 3, 0.25f},
        {"ZWS", FourTagPage(lzma), 0, 0, 0, 0, 0},
        {"header cut short", Cut(FourTagPage(), FourTagPage().size() - 10), 0, 0, 0, 0, 0},
        {"no SWF", SwfBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0},
        {"declared length below the header", badLength, 0, 0, 0, 0, 0},
        {"inflated size past the limit", hugeLength, 0, 0, 0, 0, 0},
        {"broken compressed stream", brokenStream, 0, 0, 0, 0, 0},
        {"empty frame", FourTagPage(odd), 9, 0, 300, 1, 12},
    };
    for (const FactsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SwfMovieInfo info = SwfReadMovieInfo(c.page.data(), c.page.size());
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.frameCount, c.frames);
        EXPECT_FLOAT_EQ(info.frameRate, c.rate);
    }
    EXPECT_EQ(SwfReadMovieInfo(nullptr, 0).version, 0);
}

TEST(SwfMovieFacts, WidthInPixelsIsRoundedUp)
{
    SwfBytes page = FourTagPage();
    // 401 x 300 pixels plus one twip: the frame rectangle written by hand.
    BitWriter body;
    // The width is 8021 twips, or 401.05 pixels, which must come out as 402. The height is 6000
    // twips, exactly 300 pixels, so it must not grow.
    body.Rect(0, 401 * 20 + 1, 0, 300 * 20);
    // The frame rate is 8.8 fixed point, so 12 * 256 means 12 frames a second.
    body.U16(12 * 256);
    body.U16(1);
    body.Append(End());
    BitWriter w;
    w.Append({'F', 'W', 'S', 8});
    w.U32(static_cast<uint32_t>(body.Data().size() + 8));
    w.Append(body.Data());
    const SwfMovieInfo info = SwfReadMovieInfo(w.Data().data(), w.Data().size());
    EXPECT_EQ(info.width, 402);
    EXPECT_EQ(info.height, 300);
}

struct CountCase {
    const char* name;
    SwfBytes page;
    int count;
};

// End itself is counted, so a page holding only End gives 1. A list that is cut, lacks End or goes
// on after it gives -1 rather than a partial count.
TEST(SwfTagCount, CountsTagsToEndAndRefusesBrokenLists)
{
    MovieOptions compressed;
    compressed.kind = MovieOptions::Kind::Compressed;
    Place place;
    place.characterId = 1;
    const SwfBytes five = Page({SetBackgroundColor({1, 2, 3}), RedSquareTags(), PlaceObject2(place), ShowFrame(), End()});
    SwfBytes trailing = FourTagPage();
    trailing.push_back(0);
    // The declared length must grow with the extra byte, or that byte would lie outside the movie
    // instead of after End. Writing only the low byte is enough while the page is shorter than 256
    // bytes.
    trailing[4] = static_cast<uint8_t>(trailing.size());
    // Dropping three bytes takes away End and half of the two-byte ShowFrame, so the last tag
    // header is incomplete.
    const std::vector<CountCase> cases = {
        {"five tags", five, 5},
        {"four tags", FourTagPage(), 4},
        {"four tags compressed", FourTagPage(compressed), 4},
        {"long tag header", Page({LongTag(9, {1, 2, 3}), End()}), 2},
        {"only End", Page({End()}), 1},
        {"a tag past the end", Cut(FourTagPage(), 3), -1},
        {"End missing", Page({RedSquareTags(), ShowFrame()}), -1},
        {"bytes after End", trailing, -1},
        {"not SWF", SwfBytes{'X', 'W', 'S', 9, 20, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"compressed and cut", Cut(FourTagPage(compressed), 6), -1},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SwfCountTags(c.page.data(), c.page.size()), c.count);
    }
}

// One page mixes definitions, a sprite, three kinds of place record, an action and a removal, so
// the test shows which tags become frame entries and which go to the dictionary or are passed
// over.
TEST(SwfDefinition, ReadsTheDictionaryAndTheFirstFrame)
{
    Place named;
    named.characterId = 1;
    named.depth = 2;
    named.hasMatrix = true;
    named.matrix.a = 2;
    named.matrix.d = 0.5;
    named.matrix.tx = 200;
    named.matrix.ty = -40;
    named.hasCxform = true;
    // Multipliers are written in 256ths and read back as a factor, so 128 becomes 0.5. The added
    // term rAdd is not scaled and stays 10.
    named.cxform.aMul = 128;
    named.cxform.rAdd = 10;
    named.name = "m1";
    named.ratio = 7;
    Place mask;
    mask.characterId = 1;
    mask.depth = 3;
    mask.clipDepth = 5;
    mask.name = "mask";
    Place spriteChild;
    spriteChild.characterId = 1;
    const SwfBytes page = Page({
        SetBackgroundColor({10, 20, 30}),
        RedSquareTags(),
        DefineSprite(4, 1, {PlaceObject2(spriteChild), ShowFrame(), End()}),
        PlaceObject(1, 1, {}),
        PlaceObject2(named),
        PlaceObject3(mask),
        DoAction({0x96, 0xff, 0xff, 0x00}),  // never run, so never read
        RemoveObject2(1),
        ShowFrame(),
        PlaceObject2(spriteChild),
        ShowFrame(),
        End(),
    });
    std::string error;
    DefHolder holder(Definition(page, &error));
    ASSERT_NE(holder.def, nullptr) << error;
    const CSwfMovieDef& def = *holder.def;
    EXPECT_EQ(def.Info().version, 9);
    EXPECT_EQ(def.Width(), 400);
    // The header declares one frame by default, yet two are expected: the list follows the
    // ShowFrame tags and not the declared count.
    ASSERT_EQ(def.Frames().size(), 2u);
    const SwfFrame& first = def.Frames()[0];
    // The five entries are the background, three places and one removal. The shape, the sprite and
    // the action add none, and the order is that of the tags.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].background.b, 30);
    const auto& p1 = first[1].place;
    EXPECT_EQ(p1.characterId, 1);
    EXPECT_EQ(p1.depth, 1);
    const auto& p2 = first[2].place;
    EXPECT_EQ(p2.name, "m1");
    EXPECT_FLOAT_EQ(p2.matrix.a, 2);
    EXPECT_FLOAT_EQ(p2.matrix.d, 0.5);
    EXPECT_FLOAT_EQ(p2.matrix.tx, 200);
    EXPECT_FLOAT_EQ(p2.matrix.ty, -40);
    EXPECT_FLOAT_EQ(p2.cxform.aMul, 0.5);
    EXPECT_FLOAT_EQ(p2.cxform.rAdd, 10);
    EXPECT_EQ(p2.ratio, 7);
    const auto& p3 = first[3].place;
    EXPECT_TRUE(p3.hasClipDepth);
    EXPECT_EQ(p3.clipDepth, 5);
    EXPECT_EQ(p3.name, "mask");
    EXPECT_EQ(first[4].kind, SwfControl::Kind::Remove);
    EXPECT_EQ(first[4].removeDepth, 1);
    const auto* sprite = CharacterOf<SwfSprite>(def, 4);
    ASSERT_NE(sprite, nullptr);
    // A sprite has its own frame list. Its single place record must end up there and not in the
    // movie's first frame.
    ASSERT_EQ(sprite->frames.size(), 1u);
    EXPECT_EQ(sprite->frames[0].size(), 1u);
}

TEST(SwfDefinition, ReadsShapesOfEveryVersionWithTheirEdges)
{
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        Shape shape = RectShape(100, 200, 1100, 1200, Solid({0, 128, 255, 200}));
        shape.lines.push_back({40, {1, 2, 3, 255}});
        // Style indexes count from 1, with 0 for no style, so 1 is the line style just added.
        shape.paths[0].line = 1;
        Path curve;
        curve.fill0 = 1;
        curve.startX = 0;
        curve.startY = 0;
        // The path curves from (0, 0) to (1000, 0) with its control point at (500, -300), then a
        // straight segment returns to the start. The control values of a straight segment are
        // unused.
        curve.segments = {{true, 500, -300, 1000, 0}, {false, 0, 0, 0, 0}};
        shape.paths.push_back(curve);
        DefHolder holder(Definition(Page({DefineShape(7, shape, version), End()})));
        ASSERT_NE(holder.def, nullptr);
        const auto* read = CharacterOf<SwfShape>(*holder.def, 7);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->bounds.xMax, 1100);
        ASSERT_EQ(read->fills.size(), 1u);
        EXPECT_EQ(read->fills[0].color.b, 255);
        // Shape versions 1 and 2 store colours without alpha, so the written 200 is lost and the
        // fill must read as opaque. From version 3 on it survives.
        EXPECT_EQ(read->fills[0].color.a, version >= 3 ? 200 : 255);
        ASSERT_EQ(read->lines.size(), 1u);
        EXPECT_EQ(read->lines[0].width, 40);
        ASSERT_EQ(read->paths.size(), 2u);
        EXPECT_EQ(read->paths[0].fill1, 1u);
        EXPECT_EQ(read->paths[0].line, 1u);
        // Each edge holds its end point. The second one ends at the corner opposite the start,
        // (1100, 1200), whichever way round the rectangle is drawn.
        ASSERT_EQ(read->paths[0].edges.size(), 4u);
        EXPECT_FLOAT_EQ(read->paths[0].edges[1].x, 1100);
        EXPECT_FLOAT_EQ(read->paths[0].edges[1].y, 1200);
        ASSERT_EQ(read->paths[1].edges.size(), 2u);
        EXPECT_TRUE(read->paths[1].edges[0].curve);
        EXPECT_FLOAT_EQ(read->paths[1].edges[0].controlY, -300);
        EXPECT_FLOAT_EQ(read->paths[1].edges[0].x, 1000);
    }
}

TEST(SwfDefinition, ReadsGradientAndBitmapFills)
{
    Fill gradient;
    gradient.kind = Fill::Kind::Linear;
    gradient.stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    gradient.matrix.a = 0.1;
    gradient.matrix.d = 0.1;
    Fill bitmap;
    bitmap.kind = Fill::Kind::Bitmap;
    // No character 3 exists in this page. The shape must still be read, with the id kept as
    // written.
    bitmap.bitmapId = 3;
    bitmap.matrix.a = 20;
    bitmap.matrix.d = 20;
    DefHolder holder(Definition(Page({DefineShape(1, RectShape(0, 0, 100, 100, gradient)),
        DefineShape(2, RectShape(0, 0, 100, 100, bitmap)), End()})));
    ASSERT_NE(holder.def, nullptr);
    const auto* g = CharacterOf<SwfShape>(*holder.def, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->fills[0].kind, SwfFillStyle::Kind::LinearGradient);
    ASSERT_EQ(g->fills[0].stops.size(), 2u);
    EXPECT_EQ(g->fills[0].stops[1].ratio, 255);
    // Scales are stored in 16.16 fixed point, which cannot hold 0.1 exactly, hence the tolerance.
    // The scale of 20 below is exact.
    EXPECT_NEAR(g->fills[0].matrix.a, 0.1, 1e-4);
    const auto* b = CharacterOf<SwfShape>(*holder.def, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->fills[0].kind, SwfFillStyle::Kind::Bitmap);
    EXPECT_EQ(b->fills[0].bitmapId, 3);
    EXPECT_FLOAT_EQ(b->fills[0].matrix.a, 20);
}

TEST(SwfDefinition, DecodesEveryBitmapKind)
{
    const SwfBytes jpeg = TestJpeg(64, 48);
    ASSERT_FALSE(jpeg.empty());
    SwfBytes tables, picture;
    SplitJpeg(jpeg, tables, picture);
    SwfBytes rgba;
    // Twelve pixels with red rising by 20 from 0 to 220. Alpha is 51 on even pixels and 255 on odd
    // ones, so pixel 0 is translucent.
    for (int i = 0; i < 4 * 3; ++i)
        rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 20), 7, 200, static_cast<uint8_t>(i % 2 ? 255 : 51)});
    const SwfBytes alpha(64 * 48, 99);
    DefHolder holder(Definition(Page({
        DefineBitsJpeg2(1, jpeg),
        JpegTables(tables),
        DefineBits(2, picture),
        DefineBitsJpeg3(3, jpeg, alpha),
        DefineBitsLossless(4, 4, 3, rgba, false),
        DefineBitsLossless(5, 4, 3, rgba, true),
        DefineBitsLosslessMapped(6, 3, 2, {{9, 8, 7, 255}, {1, 2, 3, 128}}, {0, 1, 0, 1, 1, 0}, true),
        End(),
    })));
    ASSERT_NE(holder.def, nullptr);
    const CSwfMovieDef& def = *holder.def;
    // The assertions in this loop also guard the unchecked dereferences of characters 1 to 3 below
    // it.
    for (uint16_t id : {1, 2, 3}) {
        const auto* b = CharacterOf<SwfBitmap>(def, id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->width, 64);
        EXPECT_EQ(b->height, 48);
    }
    // The picture read through the tables is the picture read whole.
    EXPECT_EQ(CharacterOf<SwfBitmap>(def, 1)->rgba, CharacterOf<SwfBitmap>(def, 2)->rgba);
    EXPECT_EQ(CharacterOf<SwfBitmap>(def, 3)->rgba[3], 99);
    const auto* opaque = CharacterOf<SwfBitmap>(def, 4);
    ASSERT_NE(opaque, nullptr);
    // Pixel 2 starts at byte 8 and its red is 2 * 20 = 40. Pixel 0 was given alpha 51, but this
    // tag was written without alpha, so it must read 255.
    EXPECT_EQ(opaque->rgba[4 * 2 + 0], 40);
    EXPECT_EQ(opaque->rgba[3], 255);
    const auto* translucent = CharacterOf<SwfBitmap>(def, 5);
    ASSERT_NE(translucent, nullptr);
    // At alpha 51 the blue of 200 is stored as 200 * 51 / 255 = 40. One step in the stored value
    // is worth 255 / 51 = 5 after division, which is the tolerance allowed on blue.
    EXPECT_EQ(translucent->rgba[3], 51);
    EXPECT_NEAR(translucent->rgba[2], 200, 5);  // premultiplied on the wire, straight in the kit
    const auto* mapped = CharacterOf<SwfBitmap>(def, 6);
    ASSERT_NE(mapped, nullptr);
    // The second index is 1, so pixel 1 takes the second palette entry with its alpha of 128.
    // Pixel 0 takes the first entry, whose red is 9.
    EXPECT_EQ(mapped->rgba[4 * 1 + 3], 128);
    EXPECT_EQ(mapped->rgba[0], 9);
}

TEST(SwfDefinition, AReplacementPictureReplacesJpeg2AndSetsTheFrame)
{
    const SwfBytes placeholder = TestJpeg(16, 16);
    const SwfBytes replacement = TestJpeg(100, 50);
    const SwfBytes page = Page({DefineBitsJpeg2(1, placeholder), End()});
    DefHolder holder(CSwfMovieDef::Create(page.data(), page.size(), &replacement));
    ASSERT_NE(holder.def, nullptr);
    const auto* b = CharacterOf<SwfBitmap>(*holder.def, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 100);
    // The picture sets the frame at 8 twips a pixel: 100 * 20 * 2 / 5 = 800 twips, which Width
    // gives as 40 pixels. The 400 pixels in the page's own header no longer count.
    EXPECT_EQ(holder.def->Frame().xMax, 100 * 20 * 2 / 5);
    EXPECT_EQ(holder.def->Frame().yMax, 50 * 20 * 2 / 5);
    EXPECT_EQ(holder.def->Width(), 40);
}

TEST(SwfDefinition, ReadsFontsAndTexts)
{
    // Glyph points are in font units with y pointing down, so -800 lies above the baseline.
    const Glyph square{{{{0, -800}, {600, -800}, {600, 0}, {0, 0}}}};
    const Glyph bar{{{{0, -800}, {100, -800}, {100, 0}, {0, 0}}}};
    TextRun run;
    run.color = {0, 0, 0, 255};
    run.x = 100;
    run.y = 400;
    // Each pair is a glyph index and its advance. The second glyph differs in both, so a mix-up of
    // order or fields would show.
    run.glyphs = {{0, 300}, {1, 200}, {0, 300}};
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        DefHolder holder(Definition(Page({DefineFont(1, {square, bar}, version),
            DefineText(2, 0, 2000, 0, 500, {run}, version == 3), End()})));
        ASSERT_NE(holder.def, nullptr);
        const auto* font = CharacterOf<SwfFont>(*holder.def, 1);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(font->glyphs.size(), 2u);
        // Version 3 fonts use 20 times finer units: 1024 * 20 = 20480 to the em.
        EXPECT_FLOAT_EQ(font->unitsPerEm, version == 3 ? 20480 : 1024);
        EXPECT_EQ(font->glyphs[0].paths.size(), 1u);
        const auto* text = CharacterOf<SwfText>(*holder.def, 2);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->records.size(), 1u);
        EXPECT_EQ(text->records[0].glyphs.size(), 3u);
        EXPECT_EQ(text->records[0].glyphs[1].index, 1u);
        EXPECT_EQ(text->records[0].glyphs[1].advance, 200);
        EXPECT_EQ(text->records[0].height, 240);
    }
}

TEST(SwfDefinition, ReportsEachUndrawnKindOnce)
{
    std::vector<std::string> messages;
    // What has been reported is remembered beyond a single definition, so an earlier test could
    // otherwise have used up the one message expected here.
    SwfResetReportedKinds();
    SwfSetMessageCallback([&](const std::string& text, bool) { messages.push_back(text); });
    const SwfBytes editText = Tag(37, {5, 0, 0, 0});
    DefHolder holder(Definition(Page({editText, Tag(37, {6, 0, 0, 0}), End()})));
    // The callback holds a reference to the local messages. It is removed before the first ASSERT,
    // which could leave the test and let that reference dangle.
    SwfSetMessageCallback(nullptr);
    ASSERT_NE(holder.def, nullptr);
    // Two tags of the same kind, with ids 5 and 6, give one message, and the second is still
    // entered in the dictionary.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(holder.def->Find(6), nullptr);
}

struct RefusedCase {
    const char* name;
    SwfBytes page;
};

TEST(SwfDefinition, RefusesBrokenAndOversizedRecords)
{
    const SwfBytes jpeg = TestJpeg(32, 32);
    ASSERT_FALSE(jpeg.empty());
    SwfBytes hugeJpeg = jpeg;
    // Looks for the JPEG frame header, marker 0xc0 or 0xc2. After the marker come two bytes of
    // length and one of precision, so height and width sit at i + 5 to i + 8. The bound keeps
    // those writes inside the data.
    for (size_t i = 2; i + 8 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xff && (hugeJpeg[i + 1] == 0xc0 || hugeJpeg[i + 1] == 0xc2)) {
            hugeJpeg[i + 5] = hugeJpeg[i + 6] = hugeJpeg[i + 7] = hugeJpeg[i + 8] = 0xff;  // 65535 x 65535
            break;
        }
    }
    SwfBytes brokenJpeg(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 3));
    Shape badIndex = RectShape(0, 0, 100, 100, Solid({1, 1, 1, 255}));
    badIndex.paths[0].fill1 = 3;  // two bits of index, one fill
    // A second fill is needed while writing, so that the index fields are two bits wide and can
    // hold 3.
    badIndex.fills.push_back(Solid({2, 2, 2, 255}));
    SwfBytes badIndexTag = DefineShape(1, badIndex);
    // Cut the fill list to one by rewriting its count (after id and bounds).
    BitWriter prefix;
    prefix.U16(1);
    prefix.Rect(0, 100, 0, 100);
    const size_t countAt = 2 + prefix.Data().size();
    badIndexTag[countAt] = 1;
    // The one-byte count is followed by five bytes for each solid fill, its kind and RGBA. The
    // second fill therefore lies at countAt + 6 to countAt + 10.
    badIndexTag.erase(badIndexTag.begin() + static_cast<long>(countAt) + 1 + 5,
        badIndexTag.begin() + static_cast<long>(countAt) + 1 + 10);
    // The low six bits of the first byte are the body length. It has to match again, or the tag
    // would be refused for its length and not for the index. This short form only serves bodies
    // under 63 bytes.
    badIndexTag[0] = static_cast<uint8_t>((badIndexTag[0] & 0xc0) | ((badIndexTag.size() - 2) & 0x3f));
    Shape many;
    many.xMax = many.yMax = 100;
    many.fills.push_back(Solid({1, 1, 1, 255}));
    Path zigzag;
    zigzag.fill1 = 1;
    // The end points alternate between x = 10 and x = 0, inside the bounds, so only the number of
    // edges can be at fault.
    for (int i = 0; i < 270000; ++i)
        zigzag.segments.push_back({false, 0, 0, (i + 1) % 2 ? 10 : 0, 0});
    many.paths.push_back(zigzag);
    // 16000 x 16000 pixels at four bytes each would need 1,024,000,000 bytes, while the stream
    // inflates to 16.
    BitWriter hugeLossless;
    hugeLossless.U16(1);
    hugeLossless.U8(5);
    hugeLossless.U16(16000);
    hugeLossless.U16(16000);
    hugeLossless.Append(Deflate(SwfBytes(16, 0)));
    // A 4 x 4 picture needs 64 bytes and the stream inflates to 63, so the check has to be exact.
    BitWriter shortLossless;
    shortLossless.U16(1);
    shortLossless.U8(5);
    shortLossless.U16(4);
    shortLossless.U16(4);
    shortLossless.Append(Deflate(SwfBytes(4 * 4 * 4 - 1, 0)));
    BitWriter wideGlyphs;
    wideGlyphs.U16(2);
    wideGlyphs.Rect(0, 10, 0, 10);
    wideGlyphs.WriteMatrix({});
    // Glyph index width of 40 bits, then advance width of 8, then the end of the records. With no
    // text record present, the width itself has to be refused.
    wideGlyphs.U8(40);
    wideGlyphs.U8(8);
    wideGlyphs.U8(0);
    Place place;
    place.characterId = 1;
    place.name = "clip";
    SwfBytes cutPlace = PlaceObject2(place);
    cutPlace.pop_back();  // the name's terminator
    // The length is lowered with the removed byte. Otherwise the first byte of End, a zero, would
    // fall inside this tag and pass for the terminator.
    cutPlace[0] = static_cast<uint8_t>((cutPlace[0] & 0xc0) | ((cutPlace.size() - 2) & 0x3f));
    // The first two bytes make 0x067f: tag 25 with length 63, which means a four-byte length
    // follows. That takes 1, 2 and the two zeros of End, giving 513 bytes that the sprite does not
    // have.
    const SwfBytes innerPastSprite = DefineSprite(3, 1, {SwfBytes{0x3f << 0 | 0x40, 0x06, 1, 2}, End()});
    BitWriter badFont;
    badFont.U16(1);
    badFont.U16(8);  // four glyphs' offsets claimed in a 4-byte table
    badFont.U16(2);
    const std::vector<RefusedCase> cases = {
        {"fill index past the styles", Page({badIndexTag, End()})},
        {"too many shape edges", Page({DefineShape(1, many), End()})},
        {"JPEG past the bitmap limit", Page({DefineBitsJpeg2(1, hugeJpeg), End()})},
        {"JPEG cut short", Page({DefineBitsJpeg2(1, brokenJpeg), End()})},
        {"JPEG3 alpha offset past its tag", Page({Tag(35, {1, 0, 0xff, 0xff, 0, 0}), End()})},
        {"JPEG3 alpha plane short", Page({DefineBitsJpeg3(1, jpeg, SwfBytes(10, 1)), End()})},
        {"lossless past the bitmap limit", Page({Tag(20, hugeLossless.Data()), End()})},
        {"lossless data short", Page({Tag(20, shortLossless.Data()), End()})},
        {"lossless unknown format", Page({Tag(36, {1, 0, 4, 2, 0, 2, 0}), End()})},
        {"text glyph bits past 32", Page({Tag(11, wideGlyphs.Data()), End()})},
        {"place name without terminator", Page({RedSquareTags(), cutPlace, End()})},
        {"sprite tag past the sprite", Page({innerPastSprite, End()})},
        {"font offsets past its tag", Page({Tag(10, badFont.Data()), End()})},
        {"End missing", Page({RedSquareTags()})},
        {"not SWF", SwfBytes{'Z', 'W', 'S', 9, 20, 0, 0, 0, 1, 2, 3, 4}},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        DefHolder holder(Definition(c.page, &error));
        // The holder is there for the failing case: a definition accepted by mistake is still
        // released before the next row.
        EXPECT_EQ(holder.def, nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(SwfDefinition, IsReferenceCounted)
{
    const SwfBytes page = FourTagPage();
    // Held as a bare pointer because the test balances the count by hand: 1 from Create, 2 after
    // AddRef, 1 after the first DropRef.
    CSwfMovieDef* def = Definition(page);
    ASSERT_NE(def, nullptr);
    def->AddRef();
    def->DropRef();
    EXPECT_EQ(def->Width(), 400);  // still held once
    def->DropRef();
}
