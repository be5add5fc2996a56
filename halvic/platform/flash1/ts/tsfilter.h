// The per-PID state of the transport stream reader: a section filter that
// assembles PSI sections, or a PES filter that reassembles PES packets.
#ifndef HALVIC_FLASH1_TS_TSFILTER_H
#define HALVIC_FLASH1_TS_TSFILTER_H

#include <cstdint>
#include <memory>

#include "tsstreamtypes.h"

constexpr int kTsPacketSize = 188;
constexpr int kTsMaxSectionSize = 4096;
constexpr int kTsPesStartSize = 6;
constexpr int kTsPesHeaderSize = 9;
constexpr int kTsMaxPesHeaderSize = 264;
// Payload limit of a PES packet whose length field is 0 (unbounded video).
constexpr int kTsMaxPesPayload = 0x200000;
constexpr int kTsPesPadding = 8;
constexpr int64_t kTsNoPts = 4294967295LL;

enum TsFilterKind { TS_FILTER_PES = 0, TS_FILTER_SECTION = 1 };

enum TsPesState {
    TS_PES_HEADER = 0,
    TS_PES_HEADER_START = 1,
    TS_PES_HEADER_FILL = 2,
    TS_PES_PAYLOAD = 3,
    TS_PES_SKIP = 4,
};

struct TsSectionFilter {
    uint8_t buffer[kTsMaxSectionSize];
    int length = 0;
    int expectedLength = -1;   // -1 until the section's length field arrived
    bool endOfSection = false;
    bool checkCrc = true;
};

struct TsPesFilter {
    int pid = 0;
    int pcrPid = -1;
    int streamType = -1;   // -1 until a program map names it
    TsStreamInfo info;
    int state = TS_PES_SKIP;
    int dataIndex = 0;
    int totalSize = 0;
    int headerSize = 0;
    uint8_t header[kTsMaxPesHeaderSize] = {};
    int64_t pts = kTsNoPts;
    int64_t dts = kTsNoPts;
    int streamIdExtension = -1;
    // The payload buffer; grown as bytes arrive and kept between packets,
    // "released" means empty (dataIndex 0, no packet under way).
    std::unique_ptr<uint8_t[]> buffer;
    int capacity = 0;
};

struct TsFilter {
    int pid = 0;
    TsFilterKind kind = TS_FILTER_PES;
    int lastCc = -1;
    std::unique_ptr<TsSectionFilter> section;
    std::unique_ptr<TsPesFilter> pes;
};

#endif
