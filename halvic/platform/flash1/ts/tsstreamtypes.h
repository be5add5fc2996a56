// What a program map's stream types and descriptors say an elementary stream
// carries.
#ifndef HALVIC_FLASH1_TS_TSSTREAMTYPES_H
#define HALVIC_FLASH1_TS_TSSTREAMTYPES_H

#include <cstdint>

enum class TsCodecKind { None, Video, Audio, Subtitle };

enum class TsCodec {
    None,
    Mpeg2Video,
    Mp3,
    Aac,
    Mpeg4Video,
    AacLatm,
    H264,
    Dirac,
    Vc1,
    PcmBluray,
    Ac3,
    Dts,
    TrueHd,
    Eac3,
    HdmvPgs,
    Teletext,
    DvbSubtitle,
    S302m,
};

struct TsStreamInfo {
    TsCodecKind kind = TsCodecKind::None;
    TsCodec codec = TsCodec::None;
};

// Registration format identifiers as their four bytes read big-endian.
constexpr uint32_t TsFourCc(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// By stream type: the ISO types, then the Blu-ray types when the program is
// registered as "HDMV", then the remaining private types. None when unknown.
TsStreamInfo TsStreamInfoForType(int inStreamType, uint32_t inProgramRegistration);

// For private data (stream type 6): by a descriptor tag, or by the format
// identifier of a registration descriptor. None when unknown.
TsStreamInfo TsStreamInfoForDescriptor(int inTag);
TsStreamInfo TsStreamInfoForRegistration(uint32_t inFormatId);

#endif
