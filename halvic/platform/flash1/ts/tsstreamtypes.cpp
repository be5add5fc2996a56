/*
 * Turns the numbers found in a program map into a codec kind and codec by linear search through
 * small constant tables. The three public lookups are independent and keep no state: each starts
 * from an info set to None and fills it only on a match. An unknown number is therefore no error,
 * and callers recognise it by the None values.
 */
#include "tsstreamtypes.h"

#include "logwrapper.h"

namespace {

struct TypeEntry {
    int type;
    TsCodecKind kind;
    TsCodec codec;
};

constexpr TypeEntry kIsoTypes[] = {
    {0x01, TsCodecKind::Video, TsCodec::Mpeg2Video}, {0x02, TsCodecKind::Video, TsCodec::Mpeg2Video},
    {0x03, TsCodecKind::Audio, TsCodec::Mp3},        {0x04, TsCodecKind::Audio, TsCodec::Mp3},
    {0x0F, TsCodecKind::Audio, TsCodec::Aac},        {0x10, TsCodecKind::Video, TsCodec::Mpeg4Video},
    {0x11, TsCodecKind::Audio, TsCodec::AacLatm},    {0x1B, TsCodecKind::Video, TsCodec::H264},
    {0xD1, TsCodecKind::Video, TsCodec::Dirac},      {0xEA, TsCodecKind::Video, TsCodec::Vc1},
};

// Consulted only for programs registered as HDMV. There 0x82 means Dts, while without that
// registration the same number stays None.
constexpr TypeEntry kHdmvTypes[] = {
    {0x80, TsCodecKind::Audio, TsCodec::PcmBluray}, {0x81, TsCodecKind::Audio, TsCodec::Ac3},
    {0x82, TsCodecKind::Audio, TsCodec::Dts},       {0x83, TsCodecKind::Audio, TsCodec::TrueHd},
    {0x84, TsCodecKind::Audio, TsCodec::Eac3},      {0x90, TsCodecKind::Subtitle, TsCodec::HdmvPgs},
};

constexpr TypeEntry kMiscTypes[] = {
    {0x81, TsCodecKind::Audio, TsCodec::Ac3},
    {0x8A, TsCodecKind::Audio, TsCodec::Dts},
};

constexpr TypeEntry kDescriptorTypes[] = {
    {0x6A, TsCodecKind::Audio, TsCodec::Ac3},         {0x7A, TsCodecKind::Audio, TsCodec::Eac3},
    {0x7B, TsCodecKind::Audio, TsCodec::Dts},         {0x56, TsCodecKind::Subtitle, TsCodec::Teletext},
    {0x59, TsCodecKind::Subtitle, TsCodec::DvbSubtitle},
};

// The table size is deduced from the argument, so a new row needs no other change. On a miss
// outInfo is left as it was, which the callers rely on for their None result.
template <size_t N>
bool Find(const TypeEntry (&inTable)[N], int inType, TsStreamInfo& outInfo)
{
    for (const TypeEntry& entry : inTable) {
        if (entry.type == inType) {
            outInfo.kind = entry.kind;
            outInfo.codec = entry.codec;
            return true;
        }
    }
    return false;
}

}  // namespace

TsStreamInfo TsStreamInfoForType(int inStreamType, uint32_t inProgramRegistration)
{
    TsStreamInfo info;
    if (Find(kIsoTypes, inStreamType, info))
        return info;
    if (inProgramRegistration == TsFourCc('H', 'D', 'M', 'V') && Find(kHdmvTypes, inStreamType, info)) {
        // TrueHD is not expected in lecture streams.
        if (info.codec == TsCodec::TrueHd)
            UC_ASSERTE(FALSE);
        return info;
    }
    // An HDMV program also gets here when its own table has no match, so 0x8A gives Dts with or
    // without the registration. The result of Find can be ignored because a miss leaves info at
    // None.
    Find(kMiscTypes, inStreamType, info);
    return info;
}

TsStreamInfo TsStreamInfoForDescriptor(int inTag)
{
    TsStreamInfo info;
    Find(kDescriptorTypes, inTag, info);
    return info;
}

TsStreamInfo TsStreamInfoForRegistration(uint32_t inFormatId)
{
    TsStreamInfo info;
    if (inFormatId == TsFourCc('d', 'r', 'a', 'c')) {
        info = {TsCodecKind::Video, TsCodec::Dirac};
    } else if (inFormatId == TsFourCc('A', 'C', '-', '3')) {
        info = {TsCodecKind::Audio, TsCodec::Ac3};
    } else if (inFormatId == TsFourCc('B', 'S', 'S', 'D')) {
        info = {TsCodecKind::Audio, TsCodec::S302m};
    }
    return info;
}
