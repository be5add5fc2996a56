/*
 * Gives the encoder tests their input and turns what the encoder returns into things they can
 * check. Drawn pictures go through EncodeAll, which copies the record and the frames into an
 * EncodedStream; from there a frame can be split into NAL units, or the whole stream written as an
 * FLV file for outside tools to decode and Psnr to compare. Bytes are held as std::string, so they
 * are cast to uint8_t before shifts and masks because char may be signed. CapturedStdout redirects
 * the output of the whole process while its function runs.
 */
#include "h264enc_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "colour_test_support.h"
#include "demo/live/ProgramRunner.h"
#include "ts_stream_support.h"

namespace h264enctest {

// Both sides must be even, so that the two chroma planes are a quarter of the luma each: 160 x 120
// gives 19200 + 4800 + 4800 bytes. U depends on the column and V on the row, so swapped planes
// show.
Bytes I420Picture(int aWidth, int aHeight, int aFrame) {
    const int luma = aWidth * aHeight;
    Bytes picture(static_cast<size_t>(luma + luma / 2), '\0');
    for (int y = 0; y < aHeight; ++y) {
        for (int x = 0; x < aWidth; ++x)
            picture[size_t(y) * aWidth + x] = static_cast<char>((x * 2 + y + aFrame * 3) & 0xFF);
    }
    const int cw = aWidth / 2;
    const int ch = aHeight / 2;
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            picture[size_t(luma) + size_t(y) * cw + x] = static_cast<char>(64 + ((x + aFrame) & 0x7F));
            picture[size_t(luma) + size_t(luma / 4) + size_t(y) * cw + x] = static_cast<char>(200 - ((y * 2) & 0x7F));
        }
    }
    return picture;
}

Bytes Yv12FromI420(const Bytes& aI420, int aWidth, int aHeight) {
    const size_t luma = size_t(aWidth) * aHeight;
    const size_t chroma = luma / 4;
    return aI420.substr(0, luma) + aI420.substr(luma + chroma, chroma) + aI420.substr(luma, chroma);
}

bool SplitLengthPrefixed(const Bytes& aFrame, std::vector<Nal>& aOut) {
    size_t at = 0;
    while (at < aFrame.size()) {
        if (aFrame.size() - at < 4)
            return false;
        const uint32_t length = uint32_t(uint8_t(aFrame[at])) << 24 | uint32_t(uint8_t(aFrame[at + 1])) << 16 |
                                uint32_t(uint8_t(aFrame[at + 2])) << 8 | uint32_t(uint8_t(aFrame[at + 3]));
        at += 4;
        // Comparing with the bytes left, not with at + length, cannot overflow. Units found before
        // a bad length stay in aOut.
        if (length == 0 || aFrame.size() - at < length)
            return false;
        Nal nal;
        nal.unit = aFrame.substr(at, length);
        nal.type = uint8_t(nal.unit[0]) & 0x1F;
        aOut.push_back(std::move(nal));
        at += length;
    }
    return !aOut.empty();
}

EncodedStream EncodeAll(IUniVideoEnecoder& aEncoder, const std::vector<Bytes>& aPictures, int aWidth, int aHeight,
                        const std::vector<int>& aForceKeyAt) {
    EncodedStream stream;
    uint8_t* record = nullptr;
    uint32_t recordLength = 0;
    aEncoder.GetAvgData(&record, &recordLength);
    if (record)
        stream.record.assign(reinterpret_cast<const char*>(record), recordLength);
    for (size_t i = 0; i < aPictures.size(); ++i) {
        for (int at : aForceKeyAt) {
            if (at == static_cast<int>(i))
                aEncoder.ForceKey();
        }
        uint8_t* out = nullptr;
        uint32_t outLength = 0;
        uint32_t timeStamp = static_cast<uint32_t>(i * 50);
        EncodedFrame frame;
        frame.type = aEncoder.EncodeFrame(reinterpret_cast<const uint8_t*>(aPictures[i].data()),
                                          static_cast<uint32_t>(aPictures[i].size()), aWidth, aHeight, &out, &outLength,
                                          &timeStamp);
        frame.timeStamp = timeStamp;
        // Copied at once, so the stream does not depend on the encoder's buffer lasting past the
        // next call.
        if (out)
            frame.data.assign(reinterpret_cast<const char*>(out), outLength);
        stream.frames.push_back(std::move(frame));
    }
    return stream;
}

bool WriteAvcFlv(const std::string& aPath, const EncodedStream& aStream) {
    std::vector<tstest::FlvTag> tags;
    tstest::FlvTag header;
    header.type = 9;
    // Key frame and AVC, packet type 0 for the sequence header, then three bytes of composition
    // time. The count of 5 is needed because the literal holds zero bytes.
    header.body = Bytes("\x17\x00\x00\x00\x00", 5) + aStream.record;
    tags.push_back(header);
    for (const EncodedFrame& frame : aStream.frames) {
        tstest::FlvTag tag;
        tag.type = 9;
        tag.timeStamp = frame.timeStamp;
        tag.body = Bytes(frame.type == H264_FRAME_IDR ? "\x17" : "\x27", 1) + Bytes("\x01\x00\x00\x00", 4) + frame.data;
        tags.push_back(std::move(tag));
    }
    return tstest::WriteFlv(aPath, false, true, tags);
}

double Psnr(const Bytes& aA, const Bytes& aB) {
    const auto samples = [](const Bytes& aBytes) {
        return colourtest::AsSamples(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
    };
    return colourtest::Psnr(samples(aA), samples(aB), 255);
}

std::string CapturedStdout(const std::function<void()>& aRun) {
    const std::string path = hvtest::MediaFixtureFolder() + "/stdout-" + std::to_string(getpid()) + ".txt";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || file < 0)
        return "cannot capture standard output";
    dup2(file, STDOUT_FILENO);
    close(file);
    aRun();
    // C library output still buffered must reach the file before descriptor 1 is switched back;
    // the flush before dup keeps earlier text out of the file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    Bytes written;
    tstest::ReadFile(path, written);
    unlink(path.c_str());
    return written;
}

}  // namespace h264enctest
