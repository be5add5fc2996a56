// MD5 message digest (RFC 1321).
#include <cstring>

#include "util.h"

namespace {

// Takes each bit from y where x has a 1 and from z where x has a 0. G does the same with z as the
// selector.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
// n must lie between 1 and 31, because a shift by 32 is undefined; kShift stays within 4 to 23.
constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One row per round of 16 steps, with four rotations repeating inside each row.
constexpr int kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Mixes one 64-byte block into the state in four rounds of 16 steps, which differ in their bit
// function and in the order they take the words.
void Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    // Words are read low byte first, whatever the host's byte order: 01 02 03 04 becomes
    // 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
               (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = F(b, c, d);
            g = i;
        } else if (i < 32) {
            f = G(b, c, d);
            // Steps 16, 17 and 18 take words 1, 6 and 11. The factors 5, 3 and 7 are odd, so each
            // round still uses all 16 words once.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = H(b, c, d);
            g = (3 * i + 5) % 16;
        } else {
            f = I(b, c, d);
            g = (7 * i) % 16;
        }
        // Sums wrap modulo 2^32 as the algorithm requires. The new value is computed first because
        // it needs a and b before they are shifted along.
        uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// The reverse of the byte order in Transform: 0x04030201 is written as 01 02 03 04. The output
// needs room for four bytes per word.
void Encode(unsigned char* out, const uint32_t* in, unsigned int words)
{
    for (unsigned int i = 0; i < words; ++i) {
        out[i * 4] = static_cast<unsigned char>(in[i]);
        out[i * 4 + 1] = static_cast<unsigned char>(in[i] >> 8);
        out[i * 4 + 2] = static_cast<unsigned char>(in[i] >> 16);
        out[i * 4 + 3] = static_cast<unsigned char>(in[i] >> 24);
    }
}

} // namespace

// Must run before the first MD5Update, and again before the context is used for another message.
void MD5Init(MD5Context* ctx)
{
    memset(ctx, 0, sizeof *ctx);
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

void MD5Update(MD5Context* ctx, const unsigned char* input, unsigned int length)
{
    if (!input || length == 0)
        return;
    // count holds the message length in bits, so the bytes waiting in the buffer follow from it:
    // after 70 bytes it is 560, and 70 & 0x3f is 6.
    unsigned int index = (ctx->count[0] >> 3) & 0x3f;
    uint32_t bitsLow = static_cast<uint32_t>(length) << 3;
    ctx->count[0] += bitsLow;
    // A sum smaller than what was added means that the low word wrapped, so one is carried into
    // the high word.
    if (ctx->count[0] < bitsLow)
        ++ctx->count[1];
    // The top three bits of length, lost in the shift by 3, belong in the high word.
    ctx->count[1] += static_cast<uint32_t>(length) >> 29;

    unsigned int partLen = 64 - index;
    unsigned int i = 0;
    // With 6 bytes waiting and 130 new ones, 58 complete the first block, 64 are hashed straight
    // from the input, and the last 8 stay in the buffer.
    if (length >= partLen) {
        memcpy(&ctx->buffer[index], input, partLen);
        Transform(ctx->state, ctx->buffer);
        for (i = partLen; i + 63 < length; i += 64)
            Transform(ctx->state, &input[i]);
        index = 0;
    }
    memcpy(&ctx->buffer[index], &input[i], length - i);
}

void MD5Final(MD5Context* ctx)
{
    static const unsigned char kPadding[64] = {0x80};
    unsigned char bits[8];
    // The length is saved before padding, because MD5Update counts the padding bytes as well.
    Encode(bits, ctx->count, 2);
    unsigned int index = (ctx->count[0] >> 3) & 0x3f;
    // Padding ends at byte 56 of a block, leaving 8 for the length. At least one byte is added:
    // index 55 gets 1, and index 56 gets 64, the full size of kPadding.
    unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    MD5Update(ctx, kPadding, padLen);
    // These 8 bytes complete the block, so this call runs the last Transform and the state is
    // final when it is copied into digest.
    MD5Update(ctx, bits, 8);
    Encode(ctx->digest, ctx->state, 4);
}
