// What the encoder tests share: planar pictures drawn by the test, the walk
// over length-prefixed NAL units, and a whole encoded stream with the
// configuration record.
#ifndef TESTS_HALVIC_H264ENC_H264ENC_SUPPORT_H
#define TESTS_HALVIC_H264ENC_H264ENC_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ucvideocodec_uni.h"

namespace h264enctest {

using Bytes = std::string;

// An I420 picture (Y, U, V) of frame number aFrame: gradients that move a
// little from frame to frame, with U and V unlike each other.
Bytes I420Picture(int aWidth, int aHeight, int aFrame);
// The same picture laid out Y, V, U.
Bytes Yv12FromI420(const Bytes& aI420, int aWidth, int aHeight);

struct Nal {
    int type = 0;
    Bytes unit;  // without its length
};
// The units of a frame of 4-byte big-endian lengths each followed by a unit;
// false when the lengths do not cover the frame exactly.
bool SplitLengthPrefixed(const Bytes& aFrame, std::vector<Nal>& aOut);

struct EncodedFrame {
    int type = 0;  // EncodeFrame's answer
    uint32_t timeStamp = 0;
    Bytes data;
};
struct EncodedStream {
    Bytes record;  // GetAvgData's
    std::vector<EncodedFrame> frames;
};
// Encodes the pictures (in the encoder's input layout) with time stamps
// 50 ms apart; aForceKeyAt lists the frame numbers before which ForceKey is called.
EncodedStream EncodeAll(IUniVideoEnecoder& aEncoder, const std::vector<Bytes>& aPictures, int aWidth, int aHeight,
                        const std::vector<int>& aForceKeyAt = {});

// The FLV video tag bodies: the AVC sequence header, then one NAL unit
// packet per frame (key frames marked), written through the core's tag code.
bool WriteAvcFlv(const std::string& aPath, const EncodedStream& aStream);

// PSNR of two equally long 8-bit sample runs (the colour tests' measure).
double Psnr(const Bytes& aA, const Bytes& aB);

// Standard output written while aRun runs (the file descriptor, so that
// writes by C libraries count too).
std::string CapturedStdout(const std::function<void()>& aRun);

}  // namespace h264enctest

#endif
