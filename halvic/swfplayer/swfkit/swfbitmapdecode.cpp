/*
 * Turns the JPEG and zlib-packed bitmap data of SWF tags into SwfBitmap rows of four bytes a
 * pixel, R G B A. JPEG input is first joined with its tables into one stream and then run through
 * libjpeg, in full or just far enough to learn the size; a separate alpha plane can be laid over
 * the result afterwards. Lossless input is inflated to an exactly known length and unpacked pixel
 * by pixel. Both decoders check the picture's size against the limits before they allocate any
 * pixels.
 */
#include "swfbitmapdecode.h"

#include "swfinflate.h"
#include "swflimits.h"
#include "swfstream.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

void SetError(std::string* error, const char* text)
{
    if (error)
        *error = text;
}

// The sides are tested before the product, so width * height is computed only for sides already
// within kMaxBitmapSide. A zero side is refused too.
bool SizeAllowed(size_t width, size_t height)
{
    return width > 0 && height > 0 && width <= swflimits::kMaxBitmapSide && height <= swflimits::kMaxBitmapSide &&
        width * height <= swflimits::kMaxBitmapPixels;
}

// manager must stay the first member: info.err points at it, and OnJpegError casts that pointer
// back to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp branch of
// RunJpeg.
void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}

// A picture cut short would be padded grey by libjpeg: refuse it instead.
void OnJpegWarning(j_common_ptr info, int level)
{
    // libjpeg gives warnings a negative level and trace messages 0 or more. Other warnings are
    // ignored and decoding goes on.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        OnJpegError(info);
}

bool StartsWith(const uint8_t* data, size_t size, std::initializer_list<uint8_t> bytes)
{
    return size >= bytes.size() && std::memcmp(data, bytes.begin(), bytes.size()) == 0;
}

// The stream libjpeg reads: tables without their end marker, then the
// picture without its start marker.
std::vector<uint8_t> JoinStream(const uint8_t* data, size_t size, const std::vector<uint8_t>* tables)
{
    if (StartsWith(data, size, {0xff, 0xd9, 0xff, 0xd8})) {
        data += 4;
        size -= 4;
    }
    std::vector<uint8_t> stream;
    // Four bytes or fewer hold at most bare markers such as FF D8 FF D9, so the picture then keeps
    // its own start marker.
    if (tables && tables->size() > 4) {
        const uint8_t* t = tables->data();
        size_t tableSize = tables->size();
        if (StartsWith(t, tableSize, {0xff, 0xd9, 0xff, 0xd8})) {
            t += 4;
            tableSize -= 4;
        }
        // Tables FF D8 T FF D9 and picture FF D8 P FF D9 join to FF D8 T P FF D9. An end marker
        // left after T would end the stream before P.
        if (tableSize >= 2 && t[tableSize - 2] == 0xff && t[tableSize - 1] == 0xd9)
            tableSize -= 2;
        stream.assign(t, t + tableSize);
        if (StartsWith(data, size, {0xff, 0xd8})) {
            data += 2;
            size -= 2;
        }
    }
    stream.insert(stream.end(), data, data + size);
    return stream;
}

// Runs one libjpeg decompression; headerOnly stops after the header.
bool RunJpeg(const std::vector<uint8_t>& stream, bool headerOnly, SwfBitmap& out, std::string* error)
{
    if (stream.empty()) {
        SetError(error, "empty JPEG data");
        return false;
    }
    jpeg_decompress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = OnJpegError;
    jerr.manager.output_message = OnJpegMessage;
    jerr.manager.emit_message = OnJpegWarning;
    // Everything libjpeg allocates is its own, freed by jpeg_destroy_decompress
    // on both paths; the rows are written into out.rgba, sized before any jump.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        // Drops the rows decoded before the error, so no half-filled bitmap is left behind.
        out = {};
        SetError(error, "broken JPEG data");
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        SetError(error, "no JPEG picture");
        return false;
    }
    if (!SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        SetError(error, "JPEG picture too large");
        return false;
    }
    out.width = static_cast<int>(info.image_width);
    out.height = static_cast<int>(info.image_height);
    if (headerOnly) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // Four bytes a pixel, as rowBytes expects. libjpeg-turbo sets the fourth to 255, so a JPEG is
    // opaque until SwfApplyJpegAlpha overwrites it.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // Rows are added as they decode, so a header that only claims a large
    // picture allocates little before the data runs out.
    const size_t rowBytes = static_cast<size_t>(out.width) * 4;
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline. With width 3 a row is 12 bytes, so at
        // scanline 2 the vector grows to 36 and the row starts at 24. The pointer is taken anew
        // each time because resize may move the buffer.
        out.rgba.resize((static_cast<size_t>(info.output_scanline) + 1) * rowBytes);
        JSAMPROW row = out.rgba.data() + static_cast<size_t>(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool SwfDecodeJpeg(const uint8_t* data, size_t size, const std::vector<uint8_t>* tables, SwfBitmap& out,
    std::string* error)
{
    return RunJpeg(JoinStream(data, size, tables), false, out, error);
}

bool SwfJpegSize(const uint8_t* data, size_t size, int& width, int& height)
{
    SwfBitmap header;
    // On failure width and height keep the caller's values.
    if (!RunJpeg(JoinStream(data, size, nullptr), true, header, nullptr))
        return false;
    width = header.width;
    height = header.height;
    return true;
}

// Needs a bitmap that is already decoded, as rgba must hold width * height pixels. A plane of any
// other length is refused before a pixel is changed.
bool SwfApplyJpegAlpha(const uint8_t* data, size_t size, SwfBitmap& bitmap, std::string* error)
{
    const size_t pixels = static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height);
    std::vector<uint8_t> alpha;
    if (!SwfInflate(data, size, pixels, SwfInflateEnd::Exactly, alpha)) {
        SetError(error, "broken JPEG alpha plane");
        return false;
    }
    for (size_t i = 0; i < pixels; ++i)
        bitmap.rgba[i * 4 + 3] = alpha[i];
    return true;
}

bool SwfDecodeLossless(const uint8_t* data, size_t size, bool withAlpha, SwfBitmap& out, std::string* error)
{
    CSwfStream stream(data, size);
    const uint8_t format = stream.U8();
    const size_t width = stream.U16();
    const size_t height = stream.U16();
    // The count is stored less one: 0 means 1 colour, 255 means 256.
    const size_t colours = format == 3 ? stream.U8() + 1u : 0u;
    if (!stream.Ok() || (format != 3 && format != 5 && !(format == 4 && !withAlpha))) {
        SetError(error, "unknown lossless bitmap format");
        return false;
    }
    if (!SizeAllowed(width, height)) {
        SetError(error, "lossless bitmap size refused");
        return false;
    }
    const size_t entry = withAlpha ? 4 : 3;
    size_t rowBytes = 0;
    size_t tableBytes = 0;
    // Rows are padded to four bytes: width 5 takes 8 bytes in format 3, width 3 takes 6 and so 8
    // in format 4. The colour table lies before the rows in the same zlib data, hence the sum
    // given to SwfInflate.
    if (format == 3) {
        rowBytes = (width + 3) & ~size_t(3);
        tableBytes = colours * entry;
    } else if (format == 4) {
        rowBytes = (width * 2 + 3) & ~size_t(3);
    } else {
        rowBytes = width * 4;
    }
    std::vector<uint8_t> raw;
    if (!SwfInflate(stream.Here(), stream.Remaining(), tableBytes + rowBytes * height, SwfInflateEnd::Exactly, raw)) {
        SetError(error, "broken lossless bitmap data");
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.assign(width * height * 4, 0);
    const uint8_t* pixels = raw.data() + tableBytes;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + y * rowBytes;
        for (size_t x = 0; x < width; ++x) {
            uint8_t* px = &out.rgba[(y * width + x) * 4];
            if (format == 3) {
                const size_t index = row[x];
                // Such an index would read pixel rows as colours. The pixel becomes transparent
                // black, even without alpha.
                if (index >= colours) {
                    px[0] = px[1] = px[2] = px[3] = 0;
                    continue;
                }
                const uint8_t* c = raw.data() + index * entry;
                px[0] = c[0];
                px[1] = c[1];
                px[2] = c[2];
                px[3] = withAlpha ? c[3] : 255;
            } else if (format == 4) {
                // High byte first, five bits a channel: 31 scales to 255 and 16 to 131.
                const unsigned v = static_cast<unsigned>(row[x * 2] << 8 | row[x * 2 + 1]);
                px[0] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
                px[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
                px[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
                px[3] = 255;
            } else {
                const uint8_t* c = row + x * 4;  // A R G B (A reserved without alpha)
                px[3] = withAlpha ? c[0] : 255;
                px[0] = c[1];
                px[1] = c[2];
                px[2] = c[3];
            }
            // DefineBitsLossless2 stores premultiplied colour.
            if (withAlpha && px[3] > 0 && px[3] < 255) {
                for (int k = 0; k < 3; ++k)
                    px[k] = static_cast<uint8_t>(std::min(255, px[k] * 255 / px[3]));
            }
        }
    }
    return true;
}
