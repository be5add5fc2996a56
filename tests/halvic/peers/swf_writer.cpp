/*
 * Builds SWF data from the bottom up. BitWriter packs bit fields and little-endian integers, the
 * shape, font, text, picture and placement functions use it to fill a tag body, and Tag or LongTag
 * puts the code and length in front. Movie then joins finished tags behind a file header. Nothing
 * is kept between calls, so the caller chooses the ids, the order of the tags and where End goes,
 * both in a movie and inside a sprite.
 */
#include "swf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace swfw {

// Takes the bits from the highest of the requested ones down, so UB(5, 3) on an empty writer gives
// the byte 0xA0 with three bits used. A width of 0 writes nothing, which the callers rely on for
// absent values.
void BitWriter::UB(uint32_t value, unsigned bits)
{
    for (unsigned i = bits; i-- > 0;) {
        // A count of 8 means the last byte is full and 0 means the writer is aligned; both need a
        // fresh byte before the next bit.
        if (m_bitCount == 0 || m_bitCount == 8) {
            m_bytes.push_back(0);
            m_bitCount = 0;
        }
        if ((value >> i) & 1u)
            m_bytes.back() |= static_cast<uint8_t>(0x80u >> m_bitCount);
        ++m_bitCount;
    }
}

void BitWriter::SB(int32_t value, unsigned bits)
{
    // Keeps the low bits of the two's complement form: -3 in 4 bits becomes 1101. The full width
    // has its own mask because shifting a 32-bit value by 32 is undefined.
    UB(static_cast<uint32_t>(value) & (bits >= 32 ? 0xffffffffu : ((1u << bits) - 1)), bits);
}

void BitWriter::Align()
{
    // No padding has to be written: UB starts each byte as zero, so its unused bits are zero
    // already. Clearing the count just makes the next bit open a new byte.
    m_bitCount = 0;
}

void BitWriter::U8(unsigned value)
{
    Align();
    m_bytes.push_back(static_cast<uint8_t>(value));
}

void BitWriter::U16(unsigned value)
{
    // Low byte first, so 0x1234 is stored as 34 12; U32 builds on the same order.
    U8(value & 0xff);
    U8((value >> 8) & 0xff);
}

void BitWriter::U32(uint32_t value)
{
    U16(value & 0xffff);
    U16(value >> 16);
}

void BitWriter::Append(const Bytes& bytes)
{
    Align();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void BitWriter::String(const std::string& text)
{
    // No length is written, so a reader stops at the first zero byte, even one inside the text.
    Align();
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
}

// A width of n holds -2^(n-1) to 2^(n-1)-1: 0 and -1 need 1 bit, 1 needs 2, and 8000 needs 14. The
// test for 32 comes first in the loop, so the shift never goes past 30.
unsigned SignedBits(std::initializer_list<int32_t> values)
{
    unsigned bits = 1;
    for (int32_t v : values) {
        unsigned need = 1;
        while (need < 32 && (v < -(1 << (need - 1)) || v >= (1 << (need - 1))))
            ++need;
        bits = std::max(bits, need);
    }
    return bits;
}

void BitWriter::Rect(int xMin, int xMax, int yMin, int yMax)
{
    Align();
    const unsigned bits = SignedBits({xMin, xMax, yMin, yMax});
    // The four values share one width, itself stored in 5 bits, so it can be 31 at most. The
    // default 400 by 300 movie has 8000 as its largest value: 5 + 4 * 14 = 61 bits, padded to 8
    // bytes.
    UB(bits, 5);
    SB(xMin, bits);
    SB(xMax, bits);
    SB(yMin, bits);
    SB(yMax, bits);
    Align();
}

void BitWriter::WriteMatrix(const Matrix& m)
{
    Align();
    // Scale and skew are 16.16 fixed point: 1.5 becomes 98304.
    auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
    // A pair is left out when it has its identity value, and its flag bit tells the reader so. If
    // either value of the pair differs, both are written.
    const bool scale = m.a != 1 || m.d != 1;
    UB(scale, 1);
    if (scale) {
        const unsigned bits = SignedBits({fixed(m.a), fixed(m.d)});
        UB(bits, 5);
        SB(fixed(m.a), bits);
        SB(fixed(m.d), bits);
    }
    const bool rotate = m.b != 0 || m.c != 0;
    UB(rotate, 1);
    if (rotate) {
        const unsigned bits = SignedBits({fixed(m.b), fixed(m.c)});
        UB(bits, 5);
        SB(fixed(m.b), bits);
        SB(fixed(m.c), bits);
    }
    // A zero translation gets width 0, for which SB writes nothing. The identity matrix is thus 1
    // + 1 + 5 zero bits, one byte after alignment.
    const unsigned bits = (m.tx == 0 && m.ty == 0) ? 0 : SignedBits({m.tx, m.ty});
    UB(bits, 5);
    SB(m.tx, bits);
    SB(m.ty, bits);
    Align();
}

void BitWriter::WriteCxform(const Cxform& cx, bool withAlpha)
{
    Align();
    UB(1, 1);  // add terms
    UB(1, 1);  // multiply terms
    // The width field has 4 bits, so no value may need more than 15. The default multiplier 256
    // (1.0) needs 10. The alpha values count towards the width even when they are not written;
    // that can only make the fields wider than needed.
    const unsigned bits = SignedBits({cx.rMul, cx.gMul, cx.bMul, cx.aMul, cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd});
    UB(bits, 4);
    SB(cx.rMul, bits);
    SB(cx.gMul, bits);
    SB(cx.bMul, bits);
    if (withAlpha)
        SB(cx.aMul, bits);
    // The add terms come after all the multiply terms, although their flag comes first.
    SB(cx.rAdd, bits);
    SB(cx.gAdd, bits);
    SB(cx.bAdd, bits);
    if (withAlpha)
        SB(cx.aAdd, bits);
    Align();
}

void BitWriter::Rgb(const Color& c)
{
    U8(c.r);
    U8(c.g);
    U8(c.b);
}

void BitWriter::Rgba(const Color& c)
{
    Rgb(c);
    U8(c.a);
}

// The reference is to the writer's own buffer: it lasts no longer than the writer and shows later
// writes. The tag functions return Bytes by value, so their result is a copy.
const Bytes& BitWriter::Data()
{
    Align();
    return m_bytes;
}

Bytes Tag(unsigned code, const Bytes& body)
{
    // The length sits in the low 6 bits of the header, where 0x3f announces the long form, so 62
    // bytes is the longest short body. A 3-byte body with code 9 gives 0x0243, stored as 43 02.
    if (body.size() >= 0x3f)
        return LongTag(code, body);
    BitWriter w;
    w.U16((code << 6) | static_cast<unsigned>(body.size()));
    w.Append(body);
    return w.Data();
}

Bytes LongTag(unsigned code, const Bytes& body)
{
    BitWriter w;
    // Code 39 gives 0x09ff, stored as ff 09, and the real length follows in 4 bytes.
    w.U16((code << 6) | 0x3f);
    w.U32(static_cast<uint32_t>(body.size()));
    w.Append(body);
    return w.Data();
}

Bytes Deflate(const Bytes& data)
{
    // compressBound gives the worst-case size, so the buffer is large enough. compress then
    // replaces size with the length really used, and the resize cuts the rest off.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

Bytes Movie(const std::vector<Bytes>& tags, const MovieOptions& options)
{
    // The part after the first 8 bytes is built first, because the header in front of it holds its
    // length.
    BitWriter body;
    body.Rect(0, options.width * 20, 0, options.height * 20);
    // The rate is 8.8 fixed point: 12 frames a second becomes 3072, stored as 00 0c.
    body.U16(static_cast<unsigned>(std::lround(options.frameRate * 256)));
    body.U16(static_cast<unsigned>(options.frameCount));
    for (const Bytes& tag : tags)
        body.Append(tag);
    const Bytes& plain = body.Data();
    BitWriter w;
    const char* signature = options.kind == MovieOptions::Kind::Plain ? "FWS"
        : options.kind == MovieOptions::Kind::Compressed             ? "CWS"
                                                                     : "ZWS";
    w.U8(static_cast<uint8_t>(signature[0]));
    w.U8(static_cast<uint8_t>(signature[1]));
    w.U8(static_cast<uint8_t>(signature[2]));
    w.U8(static_cast<unsigned>(options.version));
    // The length is that of the uncompressed movie including these 8 header bytes, also when the
    // body is deflated below.
    w.U32(static_cast<uint32_t>(plain.size() + 8));
    w.Append(options.kind == MovieOptions::Kind::Compressed ? Deflate(plain) : plain);
    return w.Data();
}

Bytes End()
{
    return Tag(0, {});
}

Bytes ShowFrame()
{
    return Tag(1, {});
}

Bytes SetBackgroundColor(Color c)
{
    BitWriter w;
    w.Rgb(c);
    return Tag(9, w.Data());
}

Fill Solid(Color c)
{
    Fill fill;
    fill.color = c;
    return fill;
}

Shape RectShape(int x0, int y0, int x1, int y1, const Fill& fill)
{
    Shape shape;
    shape.xMin = x0;
    shape.xMax = x1;
    shape.yMin = y0;
    shape.yMax = y1;
    shape.fills.push_back(fill);
    Path path;
    // The corners run clockwise on screen (y grows downwards) when x0 < x1 and y0 < y1. The inside
    // is then to the right of each edge, the side that fill1 paints. Swapping the order of the
    // corners would call for fill0.
    path.fill1 = 1;
    path.startX = x0;
    path.startY = y0;
    path.segments = {{false, 0, 0, x1, y0}, {false, 0, 0, x1, y1}, {false, 0, 0, x0, y1}, {false, 0, 0, x0, y0}};
    shape.paths.push_back(path);
    return shape;
}

namespace {

// Bits needed to store any index from 0 to value: 0 gives 0, 1 gives 1, 3 gives 2 and 4 gives 3.
unsigned UnsignedBits(size_t value)
{
    unsigned bits = 0;
    while ((size_t(1) << bits) <= value)
        ++bits;
    return bits;
}

void WriteFill(BitWriter& w, const Fill& fill, int version)
{
    switch (fill.kind) {
    case Fill::Kind::Solid:
        w.U8(0x00);
        // Colours carry alpha from version 3 on; the gradient stops and the line styles follow the
        // same rule.
        version >= 3 ? w.Rgba(fill.color) : w.Rgb(fill.color);
        break;
    case Fill::Kind::Linear:
    case Fill::Kind::Radial:
        w.U8(fill.kind == Fill::Kind::Linear ? 0x10 : 0x12);
        w.WriteMatrix(fill.matrix);
        // Two 2-bit modes and the 4-bit stop count share one byte, so a gradient can have at most
        // 15 stops.
        w.UB(0, 2);
        w.UB(0, 2);
        w.UB(static_cast<uint32_t>(fill.stops.size()), 4);
        for (const auto& [ratio, color] : fill.stops) {
            w.U8(ratio);
            version >= 3 ? w.Rgba(color) : w.Rgb(color);
        }
        break;
    case Fill::Kind::Bitmap:
        // 0x40 repeats the bitmap and 0x41 clips it; adding 0x02 turns smoothing off, so a
        // repeated, unsmoothed fill is 0x42.
        w.U8((fill.repeat ? 0x40u : 0x41u) | (fill.smooth ? 0u : 0x02u));
        w.U16(fill.bitmapId);
        w.WriteMatrix(fill.matrix);
        break;
    }
}

void WriteStyleCount(BitWriter& w, size_t count)
{
    // 0xff is the escape to a 16-bit count, so 254 is the largest count in one byte and 255 is
    // written as ff ff 00.
    if (count >= 0xff) {
        w.U8(0xff);
        w.U16(static_cast<unsigned>(count));
    } else {
        w.U8(static_cast<unsigned>(count));
    }
}

// The records of a shape whose styles are fills/lines (counts only matter).
void WriteRecords(BitWriter& w, size_t fills, size_t lines, const std::vector<Path>& paths)
{
    // Style indexes are 1-based with 0 for none, so the width must fit the count itself: one fill
    // needs 1 bit, two need 2.
    const unsigned fillBits = UnsignedBits(fills);
    const unsigned lineBits = UnsignedBits(lines);
    w.UB(fillBits, 4);
    w.UB(lineBits, 4);
    for (const Path& path : paths) {
        w.UB(0, 1);
        // Bit 1 is the move, 2 and 4 are fill0 and fill1, and 8 is the line. With one fill and no
        // lines the flags are 7. Every path sets all the styles the shape has, even to 0, so
        // nothing carries over from the path before.
        const unsigned flags = 1u | (fillBits ? 6u : 0u) | (lineBits ? 8u : 0u);
        w.UB(flags, 5);
        const unsigned moveBits = SignedBits({path.startX, path.startY});
        w.UB(moveBits, 5);
        w.SB(path.startX, moveBits);
        w.SB(path.startY, moveBits);
        if (fillBits) {
            w.UB(path.fill0, fillBits);
            w.UB(path.fill1, fillBits);
        }
        if (lineBits)
            w.UB(path.line, lineBits);
        int x = path.startX, y = path.startY;
        for (const Segment& s : path.segments) {
            w.UB(1, 1);
            if (s.curve) {
                // The control point is relative to the current point, and the end point is
                // relative to the control point. From (0,0) by (10,0) to (10,10) the deltas are
                // 10, 0, 0, 10.
                const int cdx = s.controlX - x, cdy = s.controlY - y, adx = s.x - s.controlX, ady = s.y - s.controlY;
                // The width is stored less 2 in 4 bits, so it must be 2 to 17 and a delta must lie
                // within -65536 to 65535. Hence the minimum of 2 here and for straight edges.
                const unsigned bits = std::max(2u, SignedBits({cdx, cdy, adx, ady}));
                w.UB(0, 1);
                w.UB(bits - 2, 4);
                w.SB(cdx, bits);
                w.SB(cdy, bits);
                w.SB(adx, bits);
                w.SB(ady, bits);
            } else {
                const int dx = s.x - x, dy = s.y - y;
                const unsigned bits = std::max(2u, SignedBits({dx, dy}));
                w.UB(1, 1);
                w.UB(bits - 2, 4);
                // A slanted edge has both deltas. Otherwise a second bit says whether the edge is
                // vertical and one delta follows; an edge of no length is written as a vertical
                // one with delta 0.
                if (dx != 0 && dy != 0) {
                    w.UB(1, 1);
                    w.SB(dx, bits);
                    w.SB(dy, bits);
                } else {
                    w.UB(0, 1);
                    w.UB(dx == 0, 1);
                    w.SB(dx == 0 ? dy : dx, bits);
                }
            }
            // Segments are absolute but their records are relative, so the current point must move
            // on after each one.
            x = s.x;
            y = s.y;
        }
    }
    // Six zero bits end the records. A move record can't be taken for this, as its move flag is
    // always set.
    w.UB(0, 1);
    w.UB(0, 5);
    w.Align();
}

} // namespace

Bytes DefineShape(unsigned id, const Shape& shape, int version)
{
    BitWriter w;
    w.U16(id);
    w.Rect(shape.xMin, shape.xMax, shape.yMin, shape.yMax);
    if (version == 4) {
        // Version 4 has a second rectangle for the edges without their strokes, here given the
        // same bounds, and then a flags byte.
        w.Rect(shape.xMin, shape.xMax, shape.yMin, shape.yMax);
        w.U8(0);
    }
    WriteStyleCount(w, shape.fills.size());
    for (const Fill& fill : shape.fills)
        WriteFill(w, fill, version);
    WriteStyleCount(w, shape.lines.size());
    for (const Line& line : shape.lines) {
        w.U16(line.width);
        if (version == 4) {
            w.U16(0);  // round caps and joins, no fill, no flags
            w.Rgba(line.color);
        } else {
            version >= 3 ? w.Rgba(line.color) : w.Rgb(line.color);
        }
    }
    WriteRecords(w, shape.fills.size(), shape.lines.size(), shape.paths);
    // Indexed by version, which must be 1 to 4; entry 0 only fills the place.
    const unsigned codes[] = {0, 2, 22, 32, 83};
    return Tag(codes[version], w.Data());
}

namespace {
// The fields have no markers of their own: a reader finds them from the flags alone. Each
// condition and the order here must therefore agree with PlaceFlags, and a new field has to be
// added to both.
void WritePlaceFields(BitWriter& w, const Place& p)
{
    if (p.characterId >= 0)
        w.U16(static_cast<unsigned>(p.characterId));
    if (p.hasMatrix)
        w.WriteMatrix(p.matrix);
    if (p.hasCxform)
        w.WriteCxform(p.cxform, true);
    if (p.ratio >= 0)
        w.U16(static_cast<unsigned>(p.ratio));
    if (!p.name.empty())
        w.String(p.name);
    if (p.clipDepth >= 0)
        w.U16(static_cast<unsigned>(p.clipDepth));
}

unsigned PlaceFlags(const Place& p)
{
    // A new character with a matrix gives 0x06; moving what is already at the depth by a new
    // matrix gives 0x05.
    return (p.move ? 0x01u : 0u) | (p.characterId >= 0 ? 0x02u : 0u) | (p.hasMatrix ? 0x04u : 0u) |
        (p.hasCxform ? 0x08u : 0u) | (p.ratio >= 0 ? 0x10u : 0u) | (!p.name.empty() ? 0x20u : 0u) |
        (p.clipDepth >= 0 ? 0x40u : 0u);
}
} // namespace

Bytes PlaceObject(unsigned id, unsigned depth, const Matrix& m)
{
    BitWriter w;
    w.U16(id);
    w.U16(depth);
    w.WriteMatrix(m);
    return Tag(4, w.Data());
}

Bytes PlaceObject2(const Place& p)
{
    BitWriter w;
    w.U8(PlaceFlags(p));
    w.U16(p.depth);
    WritePlaceFields(w, p);
    return Tag(26, w.Data());
}

Bytes PlaceObject3(const Place& p)
{
    BitWriter w;
    w.U8(PlaceFlags(p));
    w.U8(0x01 | 0x02);  // a filter list and a blend mode follow the fields
    w.U16(p.depth);
    WritePlaceFields(w, p);
    w.U8(1);  // one filter: a drop shadow (23 bytes)
    w.U8(0);
    for (int i = 0; i < 23; ++i)
        w.U8(0);
    w.U8(2);  // blend mode: layer
    return Tag(70, w.Data());
}

Bytes RemoveObject2(unsigned depth)
{
    BitWriter w;
    w.U16(depth);
    return Tag(28, w.Data());
}

Bytes DoAction(const Bytes& actions)
{
    // The actions go in unchanged, so the caller supplies the zero byte that ends them.
    return Tag(12, actions);
}

Bytes DefineBitsJpeg2(unsigned id, const Bytes& jpeg)
{
    BitWriter w;
    w.U16(id);
    w.Append(jpeg);
    return Tag(21, w.Data());
}

Bytes DefineBitsJpeg3(unsigned id, const Bytes& jpeg, const Bytes& alpha)
{
    BitWriter w;
    w.U16(id);
    // The picture's length tells the reader where the deflated alpha plane starts.
    w.U32(static_cast<uint32_t>(jpeg.size()));
    w.Append(jpeg);
    w.Append(Deflate(alpha));
    return Tag(35, w.Data());
}

void SplitJpeg(const Bytes& jpeg, Bytes& tables, Bytes& picture)
{
    // Both outputs are replaced before the input is read, so neither may be the same vector as
    // jpeg. Each starts with its own start-of-image marker, and the walk begins after the input's.
    tables = {0xff, 0xd8};
    picture = {0xff, 0xd8};
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff) {
        const uint8_t marker = jpeg[at + 1];
        // From the start of scan on there is compressed data without segment lengths, so the rest
        // is copied whole. It brings the end marker along, which is why only the tables get one
        // appended below.
        if (marker == 0xda) {
            picture.insert(picture.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
            break;
        }
        // The length counts its own two bytes but not the marker: a length of 67 means 69 bytes to
        // copy and step over.
        const size_t length = static_cast<size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        Bytes& into = (marker == 0xdb || marker == 0xc4) ? tables : picture;
        into.insert(into.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    tables.push_back(0xff);
    tables.push_back(0xd9);
}

Bytes JpegTables(const Bytes& tables)
{
    return Tag(8, tables);
}

Bytes DefineBits(unsigned id, const Bytes& picture)
{
    BitWriter w;
    w.U16(id);
    w.Append(picture);
    return Tag(6, w.Data());
}

Bytes DefineBitsLossless(unsigned id, int width, int height, const Bytes& rgba, bool withAlpha)
{
    Bytes pixels;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Each pixel becomes four bytes with alpha, or 0 when it is dropped, in front of red,
        // green and blue. Premultiplying rounds down: 200 at alpha 128 gives 100.
        const unsigned a = withAlpha ? rgba[i + 3] : 255;
        pixels.push_back(static_cast<uint8_t>(withAlpha ? a : 0));
        for (int k = 0; k < 3; ++k)
            pixels.push_back(static_cast<uint8_t>(withAlpha ? rgba[i + k] * a / 255 : rgba[i + k]));
    }
    BitWriter w;
    w.U16(id);
    w.U8(5);
    w.U16(static_cast<unsigned>(width));
    w.U16(static_cast<unsigned>(height));
    w.Append(Deflate(pixels));
    return Tag(withAlpha ? 36 : 20, w.Data());
}

Bytes DefineBitsLosslessMapped(unsigned id, int width, int height, const std::vector<Color>& table,
    const Bytes& indexes, bool withAlpha)
{
    Bytes raw;
    for (const Color& c : table) {
        raw.push_back(c.r);
        raw.push_back(c.g);
        raw.push_back(c.b);
        if (withAlpha)
            raw.push_back(c.a);
    }
    // Rows are padded with zeros to a multiple of 4 bytes: a width of 5 takes 8. The indexes
    // passed in have no padding, so they need width * height entries.
    const size_t row = (static_cast<size_t>(width) + 3) & ~size_t(3);
    for (int y = 0; y < height; ++y) {
        for (size_t x = 0; x < row; ++x)
            raw.push_back(x < static_cast<size_t>(width) ? indexes[static_cast<size_t>(y * width) + x] : 0);
    }
    BitWriter w;
    w.U16(id);
    w.U8(3);
    w.U16(static_cast<unsigned>(width));
    w.U16(static_cast<unsigned>(height));
    // The count is stored less one in a byte, so the table must have 1 to 256 colours.
    w.U8(static_cast<unsigned>(table.size() - 1));
    w.Append(Deflate(raw));
    return Tag(withAlpha ? 36 : 20, w.Data());
}

Bytes DefineSprite(unsigned id, unsigned frameCount, const std::vector<Bytes>& tags)
{
    BitWriter w;
    w.U16(id);
    w.U16(frameCount);
    for (const Bytes& tag : tags)
        w.Append(tag);
    return LongTag(39, w.Data());
}

namespace {
Bytes GlyphShape(const Glyph& glyph, int scale)
{
    std::vector<Path> paths;
    for (const auto& contour : glyph.contours) {
        if (contour.empty())
            continue;
        Path path;
        path.fill1 = 1;
        path.startX = contour.front().first * scale;
        path.startY = contour.front().second * scale;
        // The index wraps round, so the last segment returns to the first point: a triangle visits
        // points 1, 2 and 0. A glyph with no contours still yields two bytes, the style widths and
        // the end record.
        for (size_t i = 1; i <= contour.size(); ++i) {
            const auto& p = contour[i % contour.size()];
            path.segments.push_back({false, 0, 0, p.first * scale, p.second * scale});
        }
        paths.push_back(path);
    }
    BitWriter w;
    WriteRecords(w, 1, 0, paths);
    return w.Data();
}
} // namespace

Bytes DefineFont(unsigned id, const std::vector<Glyph>& glyphs, int version)
{
    const int scale = version == 3 ? 20 : 1;
    std::vector<Bytes> shapes;
    for (const Glyph& glyph : glyphs)
        shapes.push_back(GlyphShape(glyph, scale));
    BitWriter w;
    w.U16(id);
    if (version == 1) {
        // Offsets count from the start of the offset table, so the first one is also the table's
        // size: with 3 glyphs it is 6, from which a reader gets the number of glyphs.
        size_t offset = shapes.size() * 2;
        for (const Bytes& shape : shapes) {
            w.U16(static_cast<unsigned>(offset));
            offset += shape.size();
        }
        for (const Bytes& shape : shapes)
            w.Append(shape);
        return Tag(10, w.Data());
    }
    w.U8(0x08);  // wide offsets
    w.U8(0);
    w.U8(4);
    w.Append({'T', 'e', 's', 't'});
    w.U16(static_cast<unsigned>(shapes.size()));
    // The table has one more entry than there are glyphs, for the code table: with 2 glyphs the
    // first shape is at 12. After the loop the offset is the end of the last shape, where the
    // codes begin.
    size_t offset = (shapes.size() + 1) * 4;
    for (const Bytes& shape : shapes) {
        w.U32(static_cast<uint32_t>(offset));
        offset += shape.size();
    }
    w.U32(static_cast<uint32_t>(offset));  // the code table
    for (const Bytes& shape : shapes)
        w.Append(shape);
    // Glyphs get the codes A, B, C and so on in the order given, one byte each.
    for (size_t i = 0; i < shapes.size(); ++i)
        w.U8(static_cast<unsigned>('A' + i));
    return Tag(version == 3 ? 75 : 48, w.Data());
}

Bytes DefineText(unsigned id, int xMin, int xMax, int yMin, int yMax, const std::vector<TextRun>& runs, bool withAlpha)
{
    // The tag has one glyph width and one advance width for all runs, so every run is measured
    // before the first is written. An advance of 240 needs 9 bits.
    unsigned glyphBits = 1, advanceBits = 1;
    for (const TextRun& run : runs) {
        for (const auto& [index, advance] : run.glyphs) {
            glyphBits = std::max(glyphBits, UnsignedBits(index));
            advanceBits = std::max(advanceBits, SignedBits({advance}));
        }
    }
    BitWriter w;
    w.U16(id);
    w.Rect(xMin, xMax, yMin, yMax);
    w.WriteMatrix({});
    w.U8(glyphBits);
    w.U8(advanceBits);
    for (const TextRun& run : runs) {
        // Marks a text record that has a font, a colour and both offsets, so no run inherits
        // anything from the one before it.
        w.U8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
        w.U16(run.fontId);
        withAlpha ? w.Rgba(run.color) : w.Rgb(run.color);
        // Offsets are signed 16-bit values: -20 is stored as 0xffec.
        w.U16(static_cast<unsigned>(static_cast<int16_t>(run.x)) & 0xffff);
        w.U16(static_cast<unsigned>(static_cast<int16_t>(run.y)) & 0xffff);
        w.U16(run.height);
        // The count is one byte, so a run can hold at most 255 glyphs.
        w.U8(static_cast<unsigned>(run.glyphs.size()));
        for (const auto& [index, advance] : run.glyphs) {
            w.UB(index, glyphBits);
            w.SB(advance, advanceBits);
        }
        w.Align();
    }
    // A zero byte where a record's flags would be ends the list.
    w.U8(0);
    return Tag(withAlpha ? 33 : 11, w.Data());
}

} // namespace swfw
