/*
 * Turns an HTTP reply body into plain bytes with zlib. decodeContent() chooses the wrapper format
 * from the encoding's name, and inflateWhole() makes one pass over the whole body in memory.
 * Nothing is kept between calls, and a failed pass yields its status with an empty body, never
 * partial output.
 */
#include "os/net/ContentDecoding.h"

#include <zlib.h>

namespace os::net {

namespace {

using Status = DecodedContent::Status;

DecodedContent inflateWhole(const QByteArray& data, int windowBits, qint64 maxBytes) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) return {Status::Undecodable, {}};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    DecodedContent out;
    char piece[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        rc = inflate(&stream, Z_NO_FLUSH);
        // When input runs out just as a piece fills, the next call makes no progress and ends here
        // with Z_BUF_ERROR.
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.body.append(piece, static_cast<qsizetype>(sizeof piece - stream.avail_out));
        // Checked after each piece, so the body overshoots the limit by at most 64 KiB; exactly
        // maxBytes still passes.
        if (maxBytes >= 0 && out.body.size() > maxBytes) {
            inflateEnd(&stream);
            return {Status::TooLarge, {}};
        }
        // Input used up without the stream's end: the body was cut.
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) return {Status::Undecodable, {}};
    return out;
}

}  // namespace

DecodedContent decodeContent(const QByteArray& contentEncoding, const QByteArray& body, qint64 maxBytes) {
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    // maxBytes is not applied to a body passed through unchanged.
    if (encoding.isEmpty() || encoding == "identity" || body.isEmpty()) return {Status::Ok, body};
    // Adding 16 makes zlib expect a gzip wrapper.
    if (encoding == "gzip" || encoding == "x-gzip") return inflateWhole(body, MAX_WBITS + 16, maxBytes);
    if (encoding == "deflate") {
        DecodedContent zlibStream = inflateWhole(body, MAX_WBITS, maxBytes);
        if (zlibStream.status != Status::Undecodable) return zlibStream;
        // Negative window bits mean raw deflate, without header or checksum.
        return inflateWhole(body, -MAX_WBITS, maxBytes);
    }
    return {Status::Undecodable, {}};
}

}  // namespace os::net
