/*
 * Encodes an avatar as JPEG at most twice, the size of the first result setting the quality of the
 * second. The second result is returned whatever its size, and a failed first encoding comes back
 * as empty bytes.
 */
#include "Controllers/Web/TLAvatarJPEGEncoding.h"

#include <QBuffer>
#include <QtMath>

namespace TLAvatarJPEGEncoding {

namespace {
constexpr float kLimitKiB = 1000.0f;
constexpr double kTargetBytes = 1024000.0;
}  // namespace

std::optional<double> secondEncodingQuality(qint64 byteCount) {
    const float kib = static_cast<float>(byteCount) / 1024.0f;
    if (!(kib > kLimitKiB))
        return std::nullopt;
    // Below 1 here, as the count exceeds 1,024,000: 2,048,000 bytes give 0.5, which Qt's writer
    // gets as 50.
    return kTargetBytes / static_cast<double>(byteCount);
}

QByteArray encodedAvatar(const Encoder& encode) {
    QByteArray first = encode(1.0);
    if (const std::optional<double> quality = secondEncodingQuality(first.size()))
        return encode(*quality);
    return first;
}

QByteArray encodedAvatar(const QImage& image) {
    return encodedAvatar([&image](double quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", qBound(0, qRound(quality * 100.0), 100));
        return bytes;
    });
}

}  // namespace TLAvatarJPEGEncoding
