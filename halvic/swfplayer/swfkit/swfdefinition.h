// A parsed page: its dictionary of characters and the control tags of its
// frames. Built once from the page bytes; the drawing side reads it only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "swfheader.h"
#include "swftypes.h"

struct SwfGradientStop {
    uint8_t ratio = 0;
    SwfColor color;
};

struct SwfFillStyle {
    enum class Kind { Solid, LinearGradient, RadialGradient, Bitmap };
    Kind kind = Kind::Solid;
    SwfColor color;
    SwfMatrix matrix;  // gradient square (-16384..16384) or bitmap pixels (20 twips) to shape space
    std::vector<SwfGradientStop> stops;
    uint16_t bitmapId = 0;
    bool repeat = true;
    bool smooth = true;
};

struct SwfLineStyle {
    uint16_t width = 0;  // twips
    SwfColor color;
};

struct SwfEdge {
    bool curve = false;
    float controlX = 0, controlY = 0;
    float x = 0, y = 0;  // the end point
};

// One run of edges drawn with the same styles (indexes into the shape's
// style lists, 0 = none).
struct SwfPath {
    unsigned fill0 = 0, fill1 = 0, line = 0;
    float startX = 0, startY = 0;
    std::vector<SwfEdge> edges;
};

struct SwfShape {
    SwfRect bounds;
    std::vector<SwfFillStyle> fills;  // index i + 1 in the paths
    std::vector<SwfLineStyle> lines;
    std::vector<SwfPath> paths;
};

struct SwfBitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top-down rows, straight (not premultiplied) alpha
};

struct SwfFont {
    std::vector<SwfShape> glyphs;  // outlines in the EM square of 1024 units
    float unitsPerEm = 1024;       // 20480 for DefineFont3
};

struct SwfGlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;  // twips
};

struct SwfTextRecord {
    uint16_t fontId = 0;
    SwfColor color;
    float x = 0, y = 0;  // twips in the text's space
    uint16_t height = 0;
    std::vector<SwfGlyphEntry> glyphs;
};

struct SwfText {
    SwfRect bounds;
    SwfMatrix matrix;
    std::vector<SwfTextRecord> records;
};

// The display-list changes of one frame, in tag order.
struct SwfPlace {
    uint16_t depth = 0;
    bool move = false;
    bool hasCharacter = false;
    uint16_t characterId = 0;
    bool hasMatrix = false;
    SwfMatrix matrix;
    bool hasCxform = false;
    SwfCxform cxform;
    bool hasRatio = false;
    uint16_t ratio = 0;
    bool hasName = false;
    std::string name;
    bool hasClipDepth = false;
    uint16_t clipDepth = 0;
};

// One display-list change: a place, a removal at a depth or a new
// background colour.
struct SwfControl {
    enum class Kind { Place, Remove, Background };
    Kind kind = Kind::Place;
    SwfPlace place;
    uint16_t removeDepth = 0;
    SwfColor background;
};
using SwfFrame = std::vector<SwfControl>;

struct SwfSprite {
    int frameCount = 0;
    std::vector<SwfFrame> frames;
};

// Characters the kit keeps but does not draw (edit text, morphs, buttons,
// video): placed and named like any other, shown empty.
struct SwfUndrawn {
    unsigned tagCode = 0;
};

using SwfCharacter = std::variant<SwfShape, SwfBitmap, SwfSprite, SwfFont, SwfText, SwfUndrawn>;

class CSwfMovieDef {
public:
    // Null when the page is refused: not SWF, a record broken or past its
    // tag, a limit passed. replacementJpeg, when given, replaces the picture
    // of every DefineBitsJPEG2 tag and sets the frame from its size.
    static CSwfMovieDef* Create(const uint8_t* data, size_t size,
        const std::vector<uint8_t>* replacementJpeg = nullptr, std::string* error = nullptr);

    void AddRef() { ++m_refs; }
    void DropRef() { if (--m_refs == 0) delete this; }

    const SwfMovieInfo& Info() const { return m_info; }
    int Width() const { return m_info.width; }
    int Height() const { return m_info.height; }
    const SwfRect& Frame() const { return m_info.frame; }
    const std::vector<SwfFrame>& Frames() const { return m_frames; }
    const SwfCharacter* Find(uint16_t id) const;
    size_t CharacterCount() const { return m_dictionary.size(); }

private:
    friend class CSwfDefParser;
    CSwfMovieDef() = default;
    ~CSwfMovieDef() = default;

    int m_refs = 1;
    SwfMovieInfo m_info;
    std::map<uint16_t, SwfCharacter> m_dictionary;
    std::vector<SwfFrame> m_frames;
};
