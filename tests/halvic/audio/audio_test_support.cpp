/*
 * Gives the codec tests their input files, their reference samples and the numbers to judge
 * decoded sound by. Media files are made once and found again by name, then handed on as byte
 * strings or 16-bit samples. The ADTS splitter and the Ogg reader walk their input by its own
 * length fields and check each length against the bytes left before using it. The Ogg writer
 * builds a page around each packet and computes its checksum last, and the reader joins the
 * segments back into packets.
 */
#include "audio_test_support.h"

#include <speex/speex.h>
#include <speex/speex_header.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "demo/live/PeerProcess.h"
#include "demo/live/ProgramRunner.h"

namespace audiotest {

std::string MakeMedia(const std::string& inName, const std::vector<std::string>& inArgs, std::string* outError) {
    const std::string path = hvtest::MediaFixtureFolder() + "/" + inName;
    // A file that already has content is returned without looking at the arguments, so different
    // arguments need a different name. An empty file counts as absent and is made again.
    if (!hvtest::ReadWholeFile(path).empty())
        return path;
    std::vector<std::string> args = inArgs;
    args.push_back(path);
    if (!hvtest::RunFfmpeg(args, outError))
        return std::string();
    return path;
}

// An odd last byte is dropped: 5 bytes give 2 samples. A length of zero or less gives no samples
// and leaves the pointer unread. The bytes are copied in host order.
std::vector<int16_t> AsSamples(const uint8_t* inBytes, int inLength) {
    std::vector<int16_t> samples(inLength > 0 ? static_cast<size_t>(inLength) / 2 : 0);
    if (!samples.empty())
        std::memcpy(samples.data(), inBytes, samples.size() * 2);
    return samples;
}

std::vector<int16_t> ReadPcm(const std::string& inPath) {
    const Bytes bytes = hvtest::ReadWholeFile(inPath);
    return AsSamples(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::vector<Bytes> SplitAdts(const Bytes& inStream) {
    std::vector<Bytes> frames;
    size_t pos = 0;
    while (pos + 7 <= inStream.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(inStream.data() + pos);
        // The mask tests the sync bits and the two layer bits but ignores the version and CRC
        // bits, so a second byte of F0, F1, F8 or F9 passes.
        if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
            return {};
        // The 13-bit length is spread over three bytes and includes the header. Bytes 80 2E 5F
        // give 0 + 368 + 2 = 370.
        const size_t length = ((p[3] & 0x03u) << 11) | (p[4] << 3) | (p[5] >> 5);
        // Refusing lengths below the 7-byte header also guarantees that the loop moves forward.
        if (length < 7 || pos + length > inStream.size())
            return {};
        frames.push_back(inStream.substr(pos, length));
        pos += length;
    }
    // Leftover bytes, even fewer than a header, discard all the frames found, so a caller never
    // gets a partial list.
    return pos == inStream.size() ? frames : std::vector<Bytes>();
}

double SnrDb(const int16_t* inReference, const int16_t* inTest, size_t inCount) {
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < inCount; ++i) {
        const double d = static_cast<double>(inReference[i]) - inTest[i];
        signal += static_cast<double>(inReference[i]) * inReference[i];
        noise += d * d;
    }
    // Identical input would divide by zero, so 200 stands for a perfect match; a count of 0 gives
    // it too. For scale, a constant 1000 against 999 gives 60 dB.
    if (noise == 0)
        return 200;
    return 10 * std::log10(signal / noise);
}

double ToneSnrDb(const std::vector<int16_t>& inSamples, double inFrequency, double inSampleRate, size_t inSkip) {
    // Least squares over the basis sin, cos (nearly orthogonal over many periods).
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = inSkip; i < inSamples.size(); ++i) {
        const double w = 2 * M_PI * inFrequency * static_cast<double>(i) / inSampleRate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += inSamples[i] * s;
        yc += inSamples[i] * c;
    }
    // Solves the two normal equations for the sine and cosine weights, so neither phase nor
    // amplitude has to be known. The determinant is 0 when inSkip leaves no samples, and -200 then
    // fails any sensible minimum.
    const double det = ss * cc - sc * sc;
    if (det == 0)
        return -200;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double signal = 0;
    double noise = 0;
    for (size_t i = inSkip; i < inSamples.size(); ++i) {
        const double w = 2 * M_PI * inFrequency * static_cast<double>(i) / inSampleRate;
        const double fit = a * std::sin(w) + b * std::cos(w);
        signal += fit * fit;
        noise += (inSamples[i] - fit) * (inSamples[i] - fit);
    }
    if (noise == 0)
        return 200;
    return 10 * std::log10(signal / noise);
}

// The amplitude must stay within the 16-bit range, since the rounded value is narrowed without
// clamping.
std::vector<int16_t> Tone(double inFrequency, double inSampleRate, size_t inCount, double inAmplitude) {
    std::vector<int16_t> samples(inCount);
    for (size_t i = 0; i < inCount; ++i)
        samples[i] = static_cast<int16_t>(
            std::lround(inAmplitude * std::sin(2 * M_PI * inFrequency * static_cast<double>(i) / inSampleRate)));
    return samples;
}

namespace {

// The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, 0 start.
uint32_t OggCrc(const Bytes& inPage) {
    uint32_t crc = 0;
    for (unsigned char byte : inPage) {
        // Each byte enters at the top and is shifted out high bit first. A lone byte 01 reaches
        // the top bit after seven shifts, and the eighth leaves 0x04C11DB7.
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Lowest byte first: 0x5eed in 4 bytes becomes ED 5E 00 00.
void PutLe(Bytes& ioOut, uint64_t inValue, int inBytes) {
    for (int i = 0; i < inBytes; ++i)
        ioOut.push_back(static_cast<char>((inValue >> (8 * i)) & 0xFF));
}

constexpr uint32_t kSerial = 0x5eed;

// One page holding exactly one packet (shorter than 255 x 255 bytes).
Bytes OggPage(const Bytes& inPacket, int inHeaderType, uint64_t inGranule, uint32_t inSequence) {
    Bytes page = "OggS";
    page.push_back(0);
    page.push_back(static_cast<char>(inHeaderType));
    PutLe(page, inGranule, 8);
    PutLe(page, kSerial, 4);
    PutLe(page, inSequence, 4);
    PutLe(page, 0, 4);  // checksum, filled in below
    // A packet ends at the first lacing value below 255, so the remainder is added even when it is
    // 0: 600 bytes give 255, 255, 90 and 510 give 255, 255, 0.
    Bytes lacing(inPacket.size() / 255, static_cast<char>(255));
    lacing.push_back(static_cast<char>(inPacket.size() % 255));
    page.push_back(static_cast<char>(lacing.size()));
    page += lacing;
    page += inPacket;
    // The checksum covers the whole page with its own field still zero, so it comes after
    // everything is appended. The field starts at 4+1+1+8+4+4 = 22.
    const uint32_t crc = OggCrc(page);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    return page;
}

}  // namespace

Bytes OggSpeexFile(const std::vector<Bytes>& inPackets, int inFramesPerPacket) {
    SpeexHeader header;
    speex_init_header(&header, 16000, 1, speex_lib_get_mode(SPEEX_MODEID_WB));
    header.frames_per_packet = inFramesPerPacket;
    int headerSize = 0;
    char* headerPacket = speex_header_to_packet(&header, &headerSize);
    const Bytes headerBytes(headerPacket, static_cast<size_t>(headerSize));
    speex_header_free(headerPacket);

    // The comment packet is a length-prefixed vendor string followed by a count of zero comments.
    Bytes comments;
    const std::string vendor = "halvic tests";
    PutLe(comments, vendor.size(), 4);
    comments += vendor;
    PutLe(comments, 0, 4);

    uint32_t sequence = 0;
    Bytes file = OggPage(headerBytes, 0x02, 0, sequence++);
    file += OggPage(comments, 0x00, 0, sequence++);
    uint64_t granule = 0;
    for (size_t i = 0; i < inPackets.size(); ++i) {
        // The granule position is the running sample count at the end of the packet. Wideband
        // frames have 320 samples, so two frames per packet give 640, 1280 and so on.
        granule += static_cast<uint64_t>(inFramesPerPacket) * header.frame_size;
        // Flag 0x04 marks the last page of the stream, as 0x02 marks the first.
        file += OggPage(inPackets[i], i + 1 == inPackets.size() ? 0x04 : 0x00, granule, sequence++);
    }
    return file;
}

bool OggPackets(const Bytes& inFile, std::vector<Bytes>& outPackets) {
    outPackets.clear();
    Bytes packet;
    size_t pos = 0;
    while (pos < inFile.size()) {
        if (pos + 27 > inFile.size() || inFile.compare(pos, 4, "OggS") != 0)
            return false;
        const size_t segments = static_cast<unsigned char>(inFile[pos + 26]);
        if (pos + 27 + segments > inFile.size())
            return false;
        size_t data = pos + 27 + segments;
        for (size_t s = 0; s < segments; ++s) {
            const size_t lace = static_cast<unsigned char>(inFile[pos + 27 + s]);
            if (data + lace > inFile.size())
                return false;
            // The packet is kept outside the page loop, so one that ends a page on a 255 segment
            // continues in the next page.
            packet.append(inFile, data, lace);
            data += lace;
            if (lace < 255) {
                outPackets.push_back(packet);
                packet.clear();
            }
        }
        pos = data;
    }
    // An unfinished packet at the end makes the result false, though the packets completed before
    // it stay in outPackets. An empty file gives true and no packets.
    return packet.empty();
}

}  // namespace audiotest
