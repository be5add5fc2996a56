#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>

// The JPEG bytes of a picked avatar as the upload sends them: the picture
// at full quality, or, when that is larger than 1000 KiB, encoded again at
// the quality that brings it near 1,000 KiB.
namespace TLAvatarJPEGEncoding {

// Encodes at a quality between 0 and 1.
using Encoder = std::function<QByteArray(double quality)>;

// The quality of the second encoding for a first encoding of `byteCount`
// bytes (1,024,000 / byteCount), or nothing when the first one is kept:
// its size in KiB, as a single-precision number, is not above 1000.
std::optional<double> secondEncodingQuality(qint64 byteCount);

// Runs the rule with `encode`: quality 1.0 first, then the second quality
// when the rule asks for it.
QByteArray encodedAvatar(const Encoder& encode);

// The rule on a real picture (Qt's JPEG writer; quality 1.0 is 100).
// Slow for large pictures: callers run it off the main thread.
QByteArray encodedAvatar(const QImage& image);

}  // namespace TLAvatarJPEGEncoding
