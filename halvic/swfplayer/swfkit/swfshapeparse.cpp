/*
 * Turns bit-packed shape records into a SwfShape holding fills, lines and paths of edges.
 * ReadStyles fills the style lists first, then ReadRecords moves a pen through the edge records
 * and cuts a new path at each style change. Paths name their styles by one-based index into the
 * shape's lists, with 0 for no style. A false return leaves in the shape whatever had been
 * appended by then.
 */
#include "swfshapeparse.h"

#include "swflimits.h"

namespace {

// The type byte decides which fields follow, so an unknown type has to fail: its length can't be
// known and the rest of the stream could not be found.
bool ReadFillStyle(CSwfStream& s, int version, SwfFillStyle& fill)
{
    const uint8_t type = s.U8();
    switch (type) {
    case 0x00:
        fill.kind = SwfFillStyle::Kind::Solid;
        fill.color = version >= 3 ? s.Rgba() : s.Rgb();
        break;
    case 0x10:
    case 0x12:
    case 0x13: {
        fill.kind = type == 0x10 ? SwfFillStyle::Kind::LinearGradient : SwfFillStyle::Kind::RadialGradient;
        fill.matrix = s.Matrix();
        s.UB(2);  // spread mode: pad is drawn for every mode
        s.UB(2);  // interpolation mode: RGB
        // The two fields above and this count make up 4 + 4 bits, one whole byte, so the stops
        // begin on a byte boundary.
        const unsigned count = s.UB(4);
        for (unsigned i = 0; i < count; ++i) {
            SwfGradientStop stop;
            stop.ratio = s.U8();
            stop.color = version >= 3 ? s.Rgba() : s.Rgb();
            fill.stops.push_back(stop);
        }
        if (type == 0x13)
            s.S16();  // focal point: drawn as a centred radial gradient
        // Refusing a gradient without stops means that an empty stop list, where the line styles
        // test for it, comes only from a solid or bitmap fill.
        if (fill.stops.empty())
            return false;
        break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        fill.kind = SwfFillStyle::Kind::Bitmap;
        fill.bitmapId = s.U16();
        fill.matrix = s.Matrix();
        // The low two bits give four cases: 0x40 repeats and is smoothed, 0x41 is only smoothed,
        // 0x42 only repeats, 0x43 does neither.
        fill.repeat = type == 0x40 || type == 0x42;
        fill.smooth = type == 0x40 || type == 0x41;
        break;
    default:
        return false;
    }
    return s.Ok();
}

size_t ReadStyleCount(CSwfStream& s, int version)
{
    size_t count = s.U8();
    // From version 2 on, 0xff announces a 16-bit count. In version 1 it is simply 255 styles.
    if (count == 0xff && version >= 2)
        count = s.U16();
    return count;
}

bool ReadStyles(CSwfStream& s, int version, SwfShape& shape)
{
    const size_t fills = ReadStyleCount(s, version);
    // A count can reach 65535, so Ok() is tested on each round to stop a cut-off stream from
    // adding thousands of zeroed styles.
    for (size_t i = 0; i < fills && s.Ok(); ++i) {
        SwfFillStyle fill;
        if (!ReadFillStyle(s, version, fill))
            return false;
        shape.fills.push_back(std::move(fill));
    }
    const size_t lines = ReadStyleCount(s, version);
    for (size_t i = 0; i < lines && s.Ok(); ++i) {
        SwfLineStyle line;
        line.width = s.U16();
        if (version == 4) {
            // The seven flag fields add up to 16 bits and must all be read. Only join and hasFill
            // change what follows them.
            s.UB(2);  // start cap
            const unsigned join = s.UB(2);
            const bool hasFill = s.UB(1);
            s.UB(3);  // no h scale, no v scale, pixel hinting
            s.UB(5);
            s.UB(1);  // no close
            s.UB(2);  // end cap
            if (join == 2)
                s.U16();  // miter limit
            if (hasFill) {
                // A line filled with a gradient or bitmap is drawn in the fill's first colour.
                SwfFillStyle fill;
                if (!ReadFillStyle(s, version, fill))
                    return false;
                line.color = fill.kind == SwfFillStyle::Kind::Solid || fill.stops.empty() ? fill.color
                                                                                         : fill.stops.front().color;
            } else {
                line.color = s.Rgba();
            }
        } else {
            line.color = version >= 3 ? s.Rgba() : s.Rgb();
        }
        shape.lines.push_back(line);
    }
    return s.Ok();
}

// Reads the records after the style arrays. Style indexes of a path are
// made absolute into the shape's lists (new style arrays append to them).
bool ReadRecords(CSwfStream& s, int version, SwfShape& shape)
{
    unsigned fillBits = s.UB(4);
    unsigned lineBits = s.UB(4);
    size_t fillBase = 0;
    size_t lineBase = 0;
    size_t edges = 0;
    float x = 0, y = 0;
    SwfPath current;
    // Stores the finished path and starts the next one at the pen. The style indexes in current
    // stay, because a change record names only the styles it replaces.
    auto flush = [&] {
        if (!current.edges.empty())
            shape.paths.push_back(current);
        current.edges.clear();
        current.startX = x;
        current.startY = y;
    };
    // Maps a stored index into the whole list, or gives -1 beyond its end. With base 3 and count
    // 5, index 2 becomes 5, while index 3 would be 6 and is refused.
    auto absolute = [](unsigned index, size_t base, size_t count) -> long {
        if (index == 0)
            return 0;
        const size_t at = base + index;
        return at <= count ? static_cast<long>(at) : -1;
    };
    while (s.Ok()) {
        if (s.UB(1) == 0) {
            const unsigned flags = s.UB(5);
            if (flags == 0)
                break;  // end of shape
            // The edges read so far belong to the old styles, so they are stored before any field
            // of this record alters current.
            flush();
            if (flags & 1) {
                const unsigned bits = s.UB(5);
                // A move is measured from the shape's origin, not from the pen, so it assigns
                // where the edges add.
                x = static_cast<float>(s.SB(bits));
                y = static_cast<float>(s.SB(bits));
                current.startX = x;
                current.startY = y;
            }
            if (flags & 2) {
                const long at = absolute(s.UB(fillBits), fillBase, shape.fills.size());
                if (at < 0)
                    return false;
                current.fill0 = static_cast<unsigned>(at);
            }
            if (flags & 4) {
                const long at = absolute(s.UB(fillBits), fillBase, shape.fills.size());
                if (at < 0)
                    return false;
                current.fill1 = static_cast<unsigned>(at);
            }
            if (flags & 8) {
                const long at = absolute(s.UB(lineBits), lineBase, shape.lines.size());
                if (at < 0)
                    return false;
                current.line = static_cast<unsigned>(at);
            }
            if (flags & 16) {
                if (version < 2)
                    return false;
                // The bases are taken before ReadStyles appends, so that index 1 then means the
                // first new style. Paths already stored keep their absolute indexes.
                fillBase = shape.fills.size();
                lineBase = shape.lines.size();
                if (!ReadStyles(s, version, shape))
                    return false;
                fillBits = s.UB(4);
                lineBits = s.UB(4);
                // Drops styles chosen earlier in this same record too, since those were looked up
                // in the previous arrays.
                current.fill0 = current.fill1 = current.line = 0;
            }
            continue;
        }
        if (++edges > swflimits::kMaxShapeEdges)
            return false;
        SwfEdge edge;
        const bool straight = s.UB(1);
        // The width is stored less two, so the four bits cover 2 to 17 bits per delta.
        const unsigned bits = s.UB(4) + 2;
        if (straight) {
            float dx = 0, dy = 0;
            if (s.UB(1)) {
                dx = static_cast<float>(s.SB(bits));
                dy = static_cast<float>(s.SB(bits));
            } else if (s.UB(1)) {
                dy = static_cast<float>(s.SB(bits));
            } else {
                dx = static_cast<float>(s.SB(bits));
            }
            x += dx;
            y += dy;
        } else {
            edge.curve = true;
            // The control point is relative to the pen and the end point to the control point.
            // From (100, 100), deltas (20, 0) and (0, 20) give control (120, 100) and end (120,
            // 120).
            edge.controlX = x + static_cast<float>(s.SB(bits));
            edge.controlY = y + static_cast<float>(s.SB(bits));
            x = edge.controlX + static_cast<float>(s.SB(bits));
            y = edge.controlY + static_cast<float>(s.SB(bits));
        }
        edge.x = x;
        edge.y = y;
        current.edges.push_back(edge);
    }
    // The end record leaves the loop before the flush there, so the last path is stored here.
    flush();
    s.Align();
    return s.Ok();
}

} // namespace

bool SwfReadShapeWithStyle(CSwfStream& stream, int shapeVersion, SwfShape& shape)
{
    return ReadStyles(stream, shapeVersion, shape) && ReadRecords(stream, shapeVersion, shape);
}

bool SwfReadGlyphShape(CSwfStream& stream, SwfShape& shape)
{
    SwfFillStyle fill;  // the text's colour is set when drawn
    // This entry makes fill index 1 pass the range check. Passing version 1 below makes a glyph
    // that brings new style arrays fail.
    shape.fills.push_back(fill);
    return ReadRecords(stream, 1, shape);
}
