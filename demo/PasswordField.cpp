/*
 * Recovers the text of an enciphered form field in three steps: Base64 to bytes, bytes to
 * little-endian words, and XXTEA over those words with a key made from the host. The last
 * deciphered word is the length of the text, and checking it is how a wrong key or damaged input
 * is noticed. No state is kept between calls.
 */
#include "demo/PasswordField.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace demo {

namespace {

using Word = std::uint32_t;
constexpr Word kDelta = 0x9E3779B9u;

std::array<Word, 4> keyWords(const std::string& host) {
    // Starts at zero, so a short host leaves zero bytes at the end. For "ab" the first word is
    // 0x6261. The unsigned char cast keeps bytes above 127 from spreading their sign over the
    // word.
    std::array<Word, 4> key{};
    for (size_t i = 0; i < host.size() && i < 16; ++i)
        key[i / 4] |= Word(static_cast<unsigned char>(host[i])) << (8 * (i % 4));
    return key;
}

// Corrected block TEA, deciphering n >= 2 words in place.
void decipher(std::vector<Word>& v, const std::array<Word, 4>& key) {
    const size_t n = v.size();
    auto mixed = [&key](Word sum, Word y, Word z, size_t p, Word e) {
        // (p & 3) ^ e stays within 0 to 3, so it indexes the four key words.
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    };
    // Short data gets more rounds: 3 words give 6 + 17 = 23, more than 52 words give 6. The sum
    // starts at its final enciphering value, modulo 2^32, and goes down to zero.
    Word rounds = 6 + 52 / Word(n);
    Word sum = rounds * kDelta;
    Word y = v[0];
    for (; rounds > 0; --rounds, sum -= kDelta) {
        const Word e = (sum >> 2) & 3;
        // Runs from the last word to the first, the reverse of enciphering. y is the neighbour on
        // the right, already restored in this round, and v[p - 1] the one on the left, still
        // enciphered; another direction would mix in the wrong values.
        for (size_t p = n - 1; p > 0; --p) {
            v[p] -= mixed(sum, y, v[p - 1], p, e);
            y = v[p];
        }
        // The words form a ring: the left neighbour of the first is the last.
        v[0] -= mixed(sum, y, v[n - 1], 0, e);
        y = v[0];
    }
}

}  // namespace

std::optional<std::string> decryptPasswordField(const std::string& base64, const std::string& host) {
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& bytes = decoded.decoded;
    // decipher() needs two words or more, one of data and the count.
    if (bytes.size() < 8 || bytes.size() % 4 != 0) return std::nullopt;

    std::vector<Word> words(size_t(bytes.size()) / 4, 0);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        words[size_t(i) / 4] |= Word(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4));
    decipher(words, keyWords(host));

    // The count must end inside the last data word.
    const size_t room = (words.size() - 1) * 4;
    // Six plain bytes take two data words, so room is 8 and counts from 5 to 8 fit. A count of
    // zero is refused as well, since even one data word must be partly used. The check also bounds
    // the reads below.
    const size_t count = words.back();
    if (count > room || count + 4 <= room) return std::nullopt;
    std::string plain(count, '\0');
    for (size_t i = 0; i < count; ++i) plain[i] = char((words[i / 4] >> (8 * (i % 4))) & 0xFF);
    return plain;
}

}  // namespace demo
