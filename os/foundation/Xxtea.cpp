/*
 * Encrypts bytes and text with XXTEA: bytes are packed into 32-bit words, the cipher runs over the
 * whole array in place, and the words are unpacked again. A length word appended before encryption
 * lets decryption cut off the zero padding and reject a length that cannot be right. Both
 * directions share mix and must keep the same round count and sequence of sums to undo each other.
 */
#include "os/foundation/Xxtea.h"

#include <QStringDecoder>

#include <vector>

namespace os {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;

std::uint32_t mix(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e,
                  const XxteaKey& key) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

std::vector<std::uint32_t> wordsFromBytes(const QByteArray& bytes, bool appendLength) {
    // Rounds up: 5 bytes take 2 words, or 3 with the length.
    const std::size_t count = (static_cast<std::size_t>(bytes.size()) + 3) / 4;
    std::vector<std::uint32_t> words(count + (appendLength ? 1 : 0), 0);
    // Without the unsigned char step, a byte such as 0xFF could be sign-extended over the higher
    // bytes of its word.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        words[static_cast<std::size_t>(i) >> 2] |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                                                   << ((i & 3) * 8);
    if (appendLength)
        words.back() = static_cast<std::uint32_t>(bytes.size());
    return words;
}

// byteCount must not exceed four times the number of words.
QByteArray bytesFromWords(const std::vector<std::uint32_t>& words, std::size_t byteCount) {
    QByteArray bytes(static_cast<qsizetype>(byteCount), Qt::Uninitialized);
    for (std::size_t i = 0; i < byteCount; ++i)
        bytes[static_cast<qsizetype>(i)] = static_cast<char>((words[i >> 2] >> ((i & 3) * 8)) & 0xFF);
    return bytes;
}

}  // namespace

XxteaKey xxteaKeyFromBytes(const QByteArray& key) {
    QByteArray fixed = key.left(16);
    fixed.append(QByteArray(16 - fixed.size(), '\0'));
    const std::vector<std::uint32_t> words = wordsFromBytes(fixed, false);
    return {words[0], words[1], words[2], words[3]};
}

void xxteaEncryptWords(std::span<std::uint32_t> v, const XxteaKey& key) {
    const std::size_t n = v.size();
    if (n < 2)
        return;
    // Short blocks get more rounds: 32 for 2 words, 19 for 4, and 6 from 53 words up.
    std::uint32_t rounds = 6 + 52 / static_cast<std::uint32_t>(n);
    std::uint32_t sum = 0;
    std::uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        for (std::size_t p = 0; p < n - 1; ++p) {
            const std::uint32_t y = v[p + 1];
            z = v[p] += mix(sum, y, z, p, e, key);
        }
        // The last word closes the ring with v[0], which this round has already changed.
        const std::uint32_t y = v[0];
        z = v[n - 1] += mix(sum, y, z, n - 1, e, key);
    }
}

void xxteaDecryptWords(std::span<std::uint32_t> v, const XxteaKey& key) {
    const std::size_t n = v.size();
    if (n < 2)
        return;
    std::uint32_t rounds = 6 + 52 / static_cast<std::uint32_t>(n);
    // The sum encryption ended on, modulo 2^32. The loop walks it back while undoing the words
    // from last to first.
    std::uint32_t sum = rounds * kDelta;
    std::uint32_t y = v[0];
    while (rounds-- > 0) {
        const std::uint32_t e = (sum >> 2) & 3;
        for (std::size_t p = n - 1; p > 0; --p) {
            const std::uint32_t z = v[p - 1];
            y = v[p] -= mix(sum, y, z, p, e, key);
        }
        const std::uint32_t z = v[n - 1];
        y = v[0] -= mix(sum, y, z, 0, e, key);
        sum -= kDelta;
    }
}

QByteArray xxteaEncrypt(const QByteArray& data, const QByteArray& key) {
    if (data.isEmpty())
        return QByteArray();
    // The length word guarantees the two words the cipher needs: 1 byte of data gives 8 bytes of
    // output.
    std::vector<std::uint32_t> words = wordsFromBytes(data, true);
    xxteaEncryptWords(words, xxteaKeyFromBytes(key));
    return bytesFromWords(words, words.size() * 4);
}

std::optional<QByteArray> xxteaDecrypt(const QByteArray& data, const QByteArray& key) {
    if (data.isEmpty())
        return QByteArray();
    if (data.size() % 4 != 0 || data.size() < 8)
        return std::nullopt;
    std::vector<std::uint32_t> words = wordsFromBytes(data, false);
    xxteaDecryptWords(words, xxteaKeyFromBytes(key));
    // The stored length must point into the last data word.
    const std::size_t room = (words.size() - 1) * 4;
    const std::uint32_t length = words.back();
    // With 3 words room is 8, so lengths 5 to 8 pass and 4 fails, as 4 + 3 < 8.
    if (length > room || length + 3 < room)
        return std::nullopt;
    return bytesFromWords(words, length);
}

QString xxteaEncryptToBase64(const QString& text, const QString& key) {
    return QString::fromLatin1(xxteaEncrypt(text.toUtf8(), key.toUtf8()).toBase64());
}

std::optional<QString> xxteaDecryptFromBase64(const QString& base64, const QString& key) {
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (decoded.decoded.isEmpty() && !base64.trimmed().isEmpty()))
        return std::nullopt;
    const std::optional<QByteArray> plain = xxteaDecrypt(decoded.decoded, key.toUtf8());
    if (!plain)
        return std::nullopt;
    // Stateless makes a character cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString does the decoding, so hasError() means something only after it.
    QString text = utf8.decode(*plain);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

}  // namespace os
