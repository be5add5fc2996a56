// Writes SWF movies byte by byte from the format, for the tests of the SWF
// kit, the page player and the SDK's document views. Nothing here uses the
// kit: the tests compare what the kit reads with what the format says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfw {

using Bytes = std::vector<uint8_t>;

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1;  // scale x, skew 0, skew 1, scale y
    int tx = 0, ty = 0;                 // twips
};

struct Cxform {
    int rMul = 256, gMul = 256, bMul = 256, aMul = 256;  // 8.8 fixed
    int rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
};

// Bits most significant first; byte writes align first.
class BitWriter {
public:
    void UB(uint32_t value, unsigned bits);
    void SB(int32_t value, unsigned bits);
    void Align();
    void U8(unsigned value);
    void U16(unsigned value);
    void U32(uint32_t value);
    void Append(const Bytes& bytes);
    void String(const std::string& text);
    void Rect(int xMin, int xMax, int yMin, int yMax);
    void WriteMatrix(const Matrix& m);
    void WriteCxform(const Cxform& cx, bool withAlpha);
    void Rgb(const Color& c);
    void Rgba(const Color& c);
    const Bytes& Data();

private:
    Bytes m_bytes;
    unsigned m_bitCount = 0;  // bits used in the last byte
};

// Signed bits needed for each value (at least 1).
unsigned SignedBits(std::initializer_list<int32_t> values);

Bytes Tag(unsigned code, const Bytes& body);
// A tag whose length is written in the long form even when short.
Bytes LongTag(unsigned code, const Bytes& body);

struct MovieOptions {
    int version = 9;
    int width = 400, height = 300;  // pixels
    double frameRate = 12;
    int frameCount = 1;
    enum class Kind { Plain, Compressed, Lzma } kind = Kind::Plain;
};
// Header, frame rectangle, rate, count and the tags (End is the caller's).
Bytes Movie(const std::vector<Bytes>& tags, const MovieOptions& options = {});

Bytes End();
Bytes ShowFrame();
Bytes SetBackgroundColor(Color c);

struct Fill {
    enum class Kind { Solid, Linear, Radial, Bitmap } kind = Kind::Solid;
    Color color;
    std::vector<std::pair<uint8_t, Color>> stops;
    unsigned bitmapId = 0;
    bool repeat = false;
    bool smooth = true;
    Matrix matrix;
};
struct Line {
    unsigned width = 20;
    Color color;
};
struct Segment {
    bool curve = false;
    int controlX = 0, controlY = 0;  // absolute twips
    int x = 0, y = 0;
};
struct Path {
    unsigned fill0 = 0, fill1 = 0, line = 0;  // 1-based style indexes, 0 none
    int startX = 0, startY = 0;
    std::vector<Segment> segments;
};
struct Shape {
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::vector<Fill> fills;
    std::vector<Line> lines;
    std::vector<Path> paths;
};
// version 1 to 4: DefineShape, DefineShape2, 3, 4.
Bytes DefineShape(unsigned id, const Shape& shape, int version = 3);
// A rectangle filled with one fill (twips).
Shape RectShape(int x0, int y0, int x1, int y1, const Fill& fill);
Fill Solid(Color c);

struct Place {
    unsigned depth = 1;
    bool move = false;
    int characterId = -1;  // -1: none
    bool hasMatrix = false;
    Matrix matrix;
    bool hasCxform = false;
    Cxform cxform;
    int ratio = -1;
    std::string name;
    int clipDepth = -1;
};
Bytes PlaceObject(unsigned id, unsigned depth, const Matrix& m);
Bytes PlaceObject2(const Place& p);
// With a blend mode and a filter list after the fields, which readers skip.
Bytes PlaceObject3(const Place& p);
Bytes RemoveObject2(unsigned depth);
Bytes DoAction(const Bytes& actions);

Bytes DefineBitsJpeg2(unsigned id, const Bytes& jpeg);
Bytes DefineBitsJpeg3(unsigned id, const Bytes& jpeg, const Bytes& alpha);
// Splits a JFIF file into the JPEGTables (quantisation and Huffman tables)
// and a DefineBits picture without them.
void SplitJpeg(const Bytes& jpeg, Bytes& tables, Bytes& picture);
Bytes JpegTables(const Bytes& tables);
Bytes DefineBits(unsigned id, const Bytes& picture);
// Format 5 from RGBA pixels (lossless 1: alpha dropped; 2: premultiplied).
Bytes DefineBitsLossless(unsigned id, int width, int height, const Bytes& rgba, bool withAlpha);
// Format 3: a colour table and one index per pixel.
Bytes DefineBitsLosslessMapped(unsigned id, int width, int height, const std::vector<Color>& table,
    const Bytes& indexes, bool withAlpha);
Bytes DefineSprite(unsigned id, unsigned frameCount, const std::vector<Bytes>& tags);

// Glyph outlines as closed polygons in the EM square (1024 units, y down);
// version 1 or 2 (DefineFont, DefineFont2) or 3 (DefineFont3: 20480 units).
struct Glyph {
    std::vector<std::vector<std::pair<int, int>>> contours;
};
Bytes DefineFont(unsigned id, const std::vector<Glyph>& glyphs, int version = 1);
struct TextRun {
    unsigned fontId = 1;
    Color color;
    int x = 0, y = 0;
    unsigned height = 240;  // twips
    std::vector<std::pair<unsigned, int>> glyphs;  // index, advance (twips)
};
Bytes DefineText(unsigned id, int xMin, int xMax, int yMin, int yMax, const std::vector<TextRun>& runs,
    bool withAlpha = false);

Bytes Deflate(const Bytes& data);

} // namespace swfw
