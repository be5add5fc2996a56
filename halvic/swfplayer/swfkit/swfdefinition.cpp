/*
 * Builds a CSwfMovieDef from the bytes of an SWF movie. Create unpacks the movie, reads its header
 * and lets a CSwfDefParser walk the tags once: definition tags become characters in a dictionary
 * keyed by id, while control tags gather in a frame until ShowFrame closes it. Sprites go through
 * the same walk with definitions skipped. A record found broken refuses the whole movie, and the
 * first message is the one reported. With a replacement picture, the shapes filled with it are
 * refitted after the walk, once the new frame is known.
 */
#include "swfdefinition.h"

#include "swfbitmapdecode.h"
#include "swfkitlog.h"
#include "swflimits.h"
#include "swfshapeparse.h"
#include "swfstream.h"
#include "swftagcodes.h"

#include <algorithm>

// The state of one parse. ReadTags has to run before FitReplacedPictures, which works from the
// dictionary and the list of replaced ids that the walk fills.
class CSwfDefParser {
public:
    CSwfDefParser(CSwfMovieDef& def, const std::vector<uint8_t>* replacement, std::string& error)
        : m_def(def), m_replacement(replacement), m_error(error) {}

    // Reads a tag list (the movie's, or a sprite's) into frames.
    bool ReadTags(const uint8_t* data, size_t size, bool inSprite, std::vector<SwfFrame>& frames)
    {
        SwfFrame frame;
        bool ok = true;
        const bool whole = SwfWalkTags(data, size, [&](const SwfTag& tag) {
            ok = ReadTag(tag, inSprite, frame, frames);
            return ok;
        });
        // ok separates a refused tag, which has set its own message, from a tag list that is
        // itself damaged.
        if (ok && !whole)
            Refuse("a tag runs past the data or End is missing");
        // Controls after the last ShowFrame still make a frame; a list that ends on ShowFrame adds
        // none.
        if (!frame.empty())
            frames.push_back(std::move(frame));
        return ok && whole;
    }

private:
    bool Refuse(const std::string& why)
    {
        // The first message names the actual cause, so a later one must not replace it. The
        // constant false lets callers return the call directly.
        if (m_error.empty())
            m_error = why;
        return false;
    }

    bool Define(uint16_t id, SwfCharacter character)
    {
        // A later definition of a taken id is ignored, as players do.
        m_def.m_dictionary.emplace(id, std::move(character));
        // An ignored duplicate is no error, so the walk goes on.
        return true;
    }

    // Works in two steps: control tags are handled for the movie and for sprites alike,
    // definitions only outside a sprite. Unknown codes succeed, so they never end the walk.
    bool ReadTag(const SwfTag& tag, bool inSprite, SwfFrame& frame, std::vector<SwfFrame>& frames)
    {
        CSwfStream s(tag.data, tag.size);
        using namespace swftag;
        switch (tag.code) {
        case kEnd:
            return true;
        case kShowFrame:
            // Pushed even when empty, since a ShowFrame without changes is still a frame. clear()
            // brings the moved-from vector back to a known state for the next one.
            frames.push_back(std::move(frame));
            frame.clear();
            return true;
        case kSetBackgroundColor: {
            SwfControl control;
            control.kind = SwfControl::Kind::Background;
            control.background = s.Rgb();
            if (!s.Ok())
                return Refuse("SetBackgroundColor cut short");
            frame.push_back(control);
            return true;
        }
        case kPlaceObject:
        case kPlaceObject2:
        case kPlaceObject3:
            return ReadPlace(s, tag.code, frame);
        case kRemoveObject:
        case kRemoveObject2: {
            // RemoveObject has a character id before the depth; it is read only to get past it.
            if (tag.code == kRemoveObject)
                s.U16();
            SwfControl control;
            control.kind = SwfControl::Kind::Remove;
            control.removeDepth = s.U16();
            if (!s.Ok())
                return Refuse("RemoveObject cut short");
            frame.push_back(control);
            return true;
        }
        case kDoAction:
        case kDoInitAction:
        case kDoAbc:
        case kDoAbcDefine:
            return true;  // scripts are never run
        default:
            break;
        }
        if (inSprite)
            return true;  // a sprite holds control tags only; anything else is read past
        switch (tag.code) {
        case kDefineShape:
            return ReadShape(s, 1);
        case kDefineShape2:
            return ReadShape(s, 2);
        case kDefineShape3:
            return ReadShape(s, 3);
        case kDefineShape4:
            return ReadShape(s, 4);
        case kJpegTables:
            // Kept raw for the DefineBits tags that follow, so tag order matters. A second
            // JPEGTables tag replaces the first.
            m_jpegTables.assign(tag.data, tag.data + tag.size);
            return true;
        case kDefineBits:
        case kDefineBitsJpeg2:
        case kDefineBitsJpeg3:
            return ReadJpeg(s, tag.code);
        case kDefineBitsLossless:
        case kDefineBitsLossless2:
            return ReadLossless(s, tag.code == kDefineBitsLossless2);
        case kDefineSprite:
            return ReadSprite(s);
        case kDefineFont:
            return ReadFont1(s);
        case kDefineFont2:
        case kDefineFont3:
            return ReadFont23(s, tag.code == kDefineFont3);
        case kDefineText:
        case kDefineText2:
            return ReadText(s, tag.code == kDefineText2);
        case kDefineEditText:
            return Undrawn(s, tag.code, "edit text");
        case kDefineMorphShape:
        case kDefineMorphShape2:
            return Undrawn(s, tag.code, "morph shape");
        case kDefineButton:
        case kDefineButton2:
            return Undrawn(s, tag.code, "button");
        case kDefineVideoStream:
            return Undrawn(s, tag.code, "video");
        case kDefineSound:
        case kStartSound:
        case kSoundStreamHead:
        case kSoundStreamHead2:
        case kSoundStreamBlock:
            // Unlike the undrawn characters above, sounds get no dictionary entry.
            SwfReportUndrawnOnce(tag.code, "sound");
            return true;
        default:
            return true;  // file attributes, labels, metadata, font info: nothing to draw
        }
    }

    bool Undrawn(CSwfStream& s, unsigned code, const char* what)
    {
        SwfReportUndrawnOnce(code, what);
        const uint16_t id = s.U16();
        if (!s.Ok())
            return Refuse("character id cut short");
        return Define(id, SwfUndrawn{code});
    }

    // PlaceObject has a fixed layout; the later versions open with flags that tell which fields
    // follow. Nothing marks a field in the data, so the reads must keep this order: flags 0x06
    // mean depth, then character id, then matrix. The has... members tell an absent field from one
    // that holds zero.
    bool ReadPlace(CSwfStream& s, unsigned code, SwfFrame& frame)
    {
        SwfControl control;
        SwfPlace& place = control.place;
        if (code == swftag::kPlaceObject) {
            place.hasCharacter = true;
            place.characterId = s.U16();
            place.depth = s.U16();
            place.hasMatrix = true;
            place.matrix = s.Matrix();
            // The colour transform has no flag here: bytes left after the matrix are the only sign
            // of it.
            if (s.Ok() && s.Remaining() > 0) {
                place.hasCxform = true;
                place.cxform = s.Cxform(false);
            }
        } else {
            const uint8_t flags = s.U8();
            uint8_t flags2 = 0;
            if (code == swftag::kPlaceObject3)
                flags2 = s.U8();
            place.move = flags & 0x01;
            place.hasCharacter = flags & 0x02;
            place.hasMatrix = flags & 0x04;
            place.hasCxform = flags & 0x08;
            place.hasRatio = flags & 0x10;
            place.hasName = flags & 0x20;
            place.hasClipDepth = flags & 0x40;
            place.depth = s.U16();
            // Lies between depth and character id. Left unread, its bytes would be taken for the
            // id.
            if ((flags2 & 0x08) || ((flags2 & 0x10) && place.hasCharacter))
                s.String();  // class name
            if (place.hasCharacter)
                place.characterId = s.U16();
            if (place.hasMatrix)
                place.matrix = s.Matrix();
            if (place.hasCxform)
                place.cxform = s.Cxform(true);
            if (place.hasRatio)
                place.ratio = s.U16();
            if (place.hasName)
                place.name = s.String();
            if (place.hasClipDepth)
                place.clipDepth = s.U16();
            // Filters, blend mode, cache flags and clip actions follow: read past.
        }
        if (!s.Ok())
            return Refuse("PlaceObject cut short");
        frame.push_back(std::move(control));
        return true;
    }

    bool ReadShape(CSwfStream& s, int version)
    {
        SwfShape shape;
        const uint16_t id = s.U16();
        shape.bounds = s.Rect();
        // Version 4 has these two extra fields ahead of the styles; they are dropped, but must be
        // consumed for the styles to be read from the right place.
        if (version == 4) {
            s.Rect();  // edge bounds
            s.U8();    // winding rule and stroke flags
        }
        if (!s.Ok() || !SwfReadShapeWithStyle(s, version, shape))
            return Refuse("DefineShape record broken");
        return Define(id, std::move(shape));
    }

    bool ReadJpeg(CSwfStream& s, unsigned code)
    {
        const uint16_t id = s.U16();
        // The picture takes the rest of the tag, except in DefineBitsJPEG3, which gives its length
        // first and has the alpha plane behind it. That length is checked before Bytes uses it.
        size_t jpegSize = s.Remaining();
        if (code == swftag::kDefineBitsJpeg3) {
            jpegSize = s.U32();
            if (jpegSize > s.Remaining())
                return Refuse("DefineBitsJPEG3 alpha offset past its tag");
        }
        const uint8_t* jpeg = s.Bytes(jpegSize);
        if (!s.Ok())
            return Refuse("DefineBits cut short");
        SwfBitmap bitmap;
        std::string why;
        bool decoded = false;
        // The tag's own picture is passed over and the id noted for FitReplacedPictures. The
        // replacement gets no tables, so it must be a complete JPEG.
        if (code == swftag::kDefineBitsJpeg2 && m_replacement) {
            decoded = SwfDecodeJpeg(m_replacement->data(), m_replacement->size(), nullptr, bitmap, &why);
            m_replaced.push_back(id);
        }
        else
            decoded = SwfDecodeJpeg(jpeg, jpegSize, code == swftag::kDefineBits ? &m_jpegTables : nullptr, bitmap, &why);
        if (!decoded)
            return Refuse(why);
        // Without bytes after the picture there is no alpha plane, and it stays opaque.
        if (code == swftag::kDefineBitsJpeg3 && s.Remaining() > 0 &&
            !SwfApplyJpegAlpha(s.Here(), s.Remaining(), bitmap, &why))
            return Refuse(why);
        return Define(id, std::move(bitmap));
    }

    bool ReadLossless(CSwfStream& s, bool withAlpha)
    {
        const uint16_t id = s.U16();
        SwfBitmap bitmap;
        std::string why;
        // why is empty only if s.Ok() failed first, as SwfDecodeLossless sets a message on each of
        // its failures.
        if (!s.Ok() || !SwfDecodeLossless(s.Here(), s.Remaining(), withAlpha, bitmap, &why))
            return Refuse(why.empty() ? "DefineBitsLossless cut short" : why);
        return Define(id, std::move(bitmap));
    }

    // Hands the rest of the tag back to ReadTags, which records its own message on failure. Since
    // inSprite skips DefineSprite, the recursion ends after one level.
    bool ReadSprite(CSwfStream& s)
    {
        SwfSprite sprite;
        const uint16_t id = s.U16();
        // The count the tag claims; it is not compared with the frames actually read.
        sprite.frameCount = s.U16();
        if (!s.Ok())
            return Refuse("DefineSprite cut short");
        // Control tags only: a sprite defined inside a sprite is read past.
        if (!ReadTags(s.Here(), s.Remaining(), true, sprite.frames))
            return false;
        return Define(id, std::move(sprite));
    }

    bool ReadFont1(CSwfStream& s)
    {
        SwfFont font;
        const uint16_t id = s.U16();
        const uint8_t* table = s.Here();
        const size_t tableSize = s.Remaining();
        // Offsets count from the start of the table, so the first one is also the table's length:
        // 6 means three 16-bit offsets and so three glyphs. An odd value cannot be such a length.
        // 0 gives a font without glyphs.
        const uint16_t first = s.U16();
        if (!s.Ok() || first % 2 != 0 || first > tableSize)
            return Refuse("DefineFont offset table broken");
        const size_t glyphs = first / 2;
        for (size_t i = 0; i < glyphs; ++i) {
            const size_t at = static_cast<size_t>(table[i * 2] | table[i * 2 + 1] << 8);
            // A glyph ends where the next one starts, the last at the end of the tag. The check
            // below keeps end - at from wrapping below zero.
            const size_t end = i + 1 < glyphs ? static_cast<size_t>(table[i * 2 + 2] | table[i * 2 + 3] << 8) : tableSize;
            if (at > end || end > tableSize)
                return Refuse("DefineFont glyph offset past its tag");
            CSwfStream glyph(table + at, end - at);
            SwfShape shape;
            if (!SwfReadGlyphShape(glyph, shape))
                return Refuse("DefineFont glyph broken");
            font.glyphs.push_back(std::move(shape));
        }
        return Define(id, std::move(font));
    }

    bool ReadFont23(CSwfStream& s, bool font3)
    {
        SwfFont font;
        // DefineFont3 outlines are 20 times finer: 1024 * 20 = 20480.
        font.unitsPerEm = font3 ? 20480 : 1024;
        const uint16_t id = s.U16();
        const uint8_t flags = s.U8();
        s.U8();  // language
        // The inner read takes the length byte, the outer call skips that many bytes.
        s.Skip(s.U8());  // name
        const size_t glyphs = s.U16();
        const bool wideOffsets = flags & 0x08;
        const uint8_t* table = s.Here();
        const size_t tableSize = s.Remaining();
        std::vector<size_t> offsets;
        // Reading one offset more than there are glyphs lets glyph i run from offsets[i] to
        // offsets[i + 1]: with 6, 20 and 31, two glyphs of 14 and 11 bytes. The Ok() test stops an
        // overlarge count where the data ends.
        for (size_t i = 0; i <= glyphs && s.Ok(); ++i)  // the code table's offset closes the list
            offsets.push_back(wideOffsets ? s.U32() : s.U16());
        if (!s.Ok())
            return Refuse("DefineFont2 offset table cut short");
        if (glyphs == 0)
            return Define(id, std::move(font));
        for (size_t i = 0; i < glyphs; ++i) {
            // Offsets must not fall, or the size passed to the glyph stream would wrap to a huge
            // value.
            if (offsets[i] > offsets[i + 1] || offsets[i + 1] > tableSize)
                return Refuse("DefineFont2 glyph offset past its tag");
            CSwfStream glyph(table + offsets[i], offsets[i + 1] - offsets[i]);
            SwfShape shape;
            if (!SwfReadGlyphShape(glyph, shape))
                return Refuse("DefineFont2 glyph broken");
            font.glyphs.push_back(std::move(shape));
        }
        // Codes and layout are not needed: texts name glyphs by index.
        return Define(id, std::move(font));
    }

    // Reads text records until a zero flags byte. Each record stores only what changes, so style
    // carries font, colour, height and position from one to the next.
    bool ReadText(CSwfStream& s, bool withAlpha)
    {
        SwfText text;
        const uint16_t id = s.U16();
        text.bounds = s.Rect();
        text.matrix = s.Matrix();
        const unsigned glyphBits = s.U8();
        const unsigned advanceBits = s.U8();
        // Index and advance are 32-bit fields, so wider entries cannot be held.
        if (glyphBits > 32 || advanceBits > 32)
            return Refuse("DefineText field widths broken");
        SwfTextRecord style;
        while (s.Ok()) {
            const uint8_t flags = s.U8();
            if (flags == 0)
                break;
            if ((flags & 0x80) == 0)
                return Refuse("DefineText record type broken");
            SwfTextRecord record = style;
            // Glyphs are the one part not inherited; without this the previous run would be
            // repeated.
            record.glyphs.clear();
            if (flags & 0x08)
                record.fontId = s.U16();
            if (flags & 0x04)
                record.color = withAlpha ? s.Rgba() : s.Rgb();
            if (flags & 0x01)
                record.x = s.S16();
            if (flags & 0x02)
                record.y = s.S16();
            // Shares flag 0x08 with the font id but is stored after the colour and offsets, so the
            // two cannot be read together.
            if (flags & 0x08)
                record.height = s.U16();
            const unsigned count = s.U8();
            // record.x keeps the start while pen moves on: from 100, advances of 200 and 150 leave
            // it at 450, where the next record starts unless flag 0x01 gives it an x.
            float pen = record.x;
            for (unsigned i = 0; i < count && s.Ok(); ++i) {
                SwfGlyphEntry entry;
                entry.index = s.UB(glyphBits);
                entry.advance = s.SB(advanceBits);
                record.glyphs.push_back(entry);
                pen += static_cast<float>(entry.advance);
            }
            // Glyph entries are packed in bits, while the next flags byte starts on a whole byte.
            s.Align();
            text.records.push_back(record);
            style = record;
            style.x = pen;  // the next record goes on where this one ended
        }
        if (!s.Ok())
            return Refuse("DefineText cut short");
        return Define(id, std::move(text));
    }

public:
    // The shapes filled with a replaced picture are refitted so the picture
    // fills the frame at 8 twips a pixel.
    void FitReplacedPictures()
    {
        // Create has to set the new frame before this runs, as the rectangle is built from it.
        const SwfRect& frame = m_def.m_info.frame;
        for (auto& [id, character] : m_def.m_dictionary) {
            auto* shape = std::get_if<SwfShape>(&character);
            if (!shape)
                continue;
            for (size_t i = 0; i < shape->fills.size(); ++i) {
                SwfFillStyle& fill = shape->fills[i];
                if (fill.kind != SwfFillStyle::Kind::Bitmap ||
                    std::find(m_replaced.begin(), m_replaced.end(), fill.bitmapId) == m_replaced.end())
                    continue;
                // Pixel 100 lands on twip 800, in step with the frame that Create makes 8 twips
                // wide per pixel.
                fill.matrix = {8, 0, 0, 8, 0, 0};
                shape->bounds = frame;
                SwfPath path;
                // Paths count fills from 1, as 0 means none.
                path.fill1 = static_cast<unsigned>(i + 1);
                const float x0 = static_cast<float>(frame.xMin), y0 = static_cast<float>(frame.yMin);
                const float x1 = static_cast<float>(frame.xMax), y1 = static_cast<float>(frame.yMax);
                path.startX = x0;
                path.startY = y0;
                // Four straight edges round the frame, the last one back at the start to close the
                // outline. The zeros are control points, unused when curve is false.
                path.edges = {{false, 0, 0, x1, y0}, {false, 0, 0, x1, y1}, {false, 0, 0, x0, y1}, {false, 0, 0, x0, y0}};
                // Replaces the old outlines. The other fills stay in the list so that index i + 1
                // still holds, though no path uses them; a second match would only build the same
                // rectangle again, hence the break.
                shape->paths = {path};
                shape->lines.clear();
                break;
            }
        }
    }

private:
    CSwfMovieDef& m_def;
    // Ids of the DefineBitsJPEG2 characters that hold the replacement picture.
    std::vector<uint16_t> m_replaced;
    // Not owned; null when nothing is to be replaced.
    const std::vector<uint8_t>* m_replacement;
    std::string& m_error;
    // Empty until a JPEGTables tag is read; JoinStream passes over an empty list.
    std::vector<uint8_t> m_jpegTables;
};

CSwfMovieDef* CSwfMovieDef::Create(const uint8_t* data, size_t size, const std::vector<uint8_t>* replacementJpeg,
    std::string* error)
{
    std::string why;
    SwfMovieBytes movie;
    size_t tagsAt = 0;
    SwfMovieInfo info;
    const char* refused = "not an SWF movie";
    if (SwfReadMovieBytes(data, size, movie))
        info = SwfReadMovieInfo(movie, &tagsAt, &refused);
    // Version 0 is the sign of failure for both steps above. If the bytes could not be read at
    // all, refused still holds its initial text.
    if (info.version == 0) {
        if (error)
            *error = refused;
        return nullptr;
    }
    // Passed on as it is, an empty replacement would get the movie refused at its first
    // DefineBitsJPEG2 tag.
    if (replacementJpeg && replacementJpeg->empty())
        replacementJpeg = nullptr;
    // Starts with one reference, which passes to the caller on success. On failure DropRef gives
    // it up and so deletes the object.
    auto* def = new CSwfMovieDef;
    def->m_info = info;
    CSwfDefParser parser(*def, replacementJpeg, why);
    if (!parser.ReadTags(movie.body.data() + tagsAt, movie.body.size() - tagsAt, false, def->m_frames)) {
        def->DropRef();
        if (error)
            *error = why;
        return nullptr;
    }
    int width = 0, height = 0;
    // Done after the walk, when all shapes are known. If the size cannot be read, the movie keeps
    // its own frame.
    if (replacementJpeg && SwfJpegSize(replacementJpeg->data(), replacementJpeg->size(), width, height)) {
        // The picture's pixels at 2.5 pixels a point: width * 20 / 2.5 twips.
        def->m_info.frame = {0, width * 8, 0, height * 8};
        // Twips to points, rounded up: 1001 pixels are 8008 twips, and (8008 + 19) / 20 gives 401.
        def->m_info.width = (width * 8 + 19) / 20;
        def->m_info.height = (height * 8 + 19) / 20;
        parser.FitReplacedPictures();
    }
    return def;
}

// The result points into the dictionary, so it is valid only as long as the caller keeps a
// reference to the definition. An unknown id gives null.
const SwfCharacter* CSwfMovieDef::Find(uint16_t id) const
{
    const auto found = m_dictionary.find(id);
    return found == m_dictionary.end() ? nullptr : &found->second;
}
