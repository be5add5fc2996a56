#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace os {

// XXTEA (corrected block TEA) in the form of the common XXTEA text
// libraries, which school servers use for password fields:
// - key: its bytes zero-padded or cut to 16 bytes, read as four
//   little-endian 32-bit words;
// - data: its bytes as little-endian 32-bit words (the last one
//   zero-padded) followed by one word holding the byte count;
// - text: UTF-8 bytes in, Base64 out.

using XxteaKey = std::array<std::uint32_t, 4>;

// The four key words of a key given as bytes (padded or cut to 16 bytes).
XxteaKey xxteaKeyFromBytes(const QByteArray& key);

// The block cipher on whole words, in place. Blocks of fewer than two words
// are left as they are.
void xxteaEncryptWords(std::span<std::uint32_t> words, const XxteaKey& key);
void xxteaDecryptWords(std::span<std::uint32_t> words, const XxteaKey& key);

// Bytes with their length word appended, encrypted. Empty data stays empty.
QByteArray xxteaEncrypt(const QByteArray& data, const QByteArray& key);
// The original bytes; nothing when the input is not a whole number of words
// (at least two), or its stored length does not fit (wrong key, damaged data).
std::optional<QByteArray> xxteaDecrypt(const QByteArray& data, const QByteArray& key);

// Text (UTF-8) encrypted with a text key (UTF-8), as Base64.
QString xxteaEncryptToBase64(const QString& text, const QString& key);
// The text back from Base64; nothing when the Base64 is malformed, the
// cipher text does not decrypt to a stored length that fits, or the result
// is not UTF-8. Empty input gives an empty text.
std::optional<QString> xxteaDecryptFromBase64(const QString& base64, const QString& key);

}  // namespace os
