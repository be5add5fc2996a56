// H.264 between the Annex-B byte stream of transport streams and the
// length-prefixed AVC payload of FLV and RTMP video tags.
#ifndef HALVIC_FLASH1_TS_TSVIDEOFLV_H
#define HALVIC_FLASH1_TS_TSVIDEOFLV_H

#include <cstdint>
#include <memory>
#include <string>

#include "datapackage.h"

// Frame kinds of an FLV AVC video payload.
enum {
    AVC_SEQUENCE_HEADER = 0,
    AVC_KEY_FRAME = 1,
    AVC_INTER_FRAME = 2,
};

// NAL units from the transport stream reader into FLV AVC payloads: slices
// become length-prefixed frames, SPS and PPS become a sequence header once
// both are known. The caller adds the FLV video tag header.
class CTs2FlvH264 {
public:
    // Largest sequence header built; SPS and PPS together take at most
    // kMaxSequenceHeader - 11 bytes.
    static constexpr uint32_t kMaxSequenceHeader = 1024;

    // A new package (the caller destroys it with DestroyPackage) and its
    // frame kind in outFrameKind; 0 with a package, RV_ERROR_FAILURE without output.
    int Transfer(int inNalType, const CDataPackage* inUnit, int& outFrameKind, CDataPackage*& outPackage);

    const std::string& GetSps() const { return m_strSPS; }
    const std::string& GetPps() const { return m_strPPS; }

private:
    CDataPackage* MakeSequenceHeader();

    std::string m_strSPS;
    std::string m_strPPS;
};

// FLV AVC payloads into Annex-B access units for the decoder: a key frame
// gets the parameter sets in front; only slice NAL units are kept.
class CFlv2TsH264 {
public:
    static constexpr uint32_t MAX_BUF_SIZE = 0x400000;
    static constexpr size_t kMaxPrefix = 128;
    static constexpr uint32_t kMaxSps = 127;
    static constexpr uint32_t kMaxPps = 64;

    CFlv2TsH264();
    ~CFlv2TsH264();
    CFlv2TsH264(const CFlv2TsH264&) = delete;
    CFlv2TsH264& operator=(const CFlv2TsH264&) = delete;

    // inKind as read from the video tag (AVC_*); the payload starts after the
    // tag's 5 header bytes. A sequence header gives no output; a frame gives
    // the access unit in the reader's buffer (valid until the next call), or
    // null and 0.
    void PackNalus(int inKind, const uint8_t* inPayload, uint32_t inLength, uint8_t*& outData, uint32_t& outLength);
    void PackPackage(int inKind, const CDataPackage& inPackage, uint8_t*& outData, uint32_t& outLength);

    // 00 00 00 01 SPS 00 00 00 01 PPS 00 00 00 01, or empty before a sequence header.
    const std::string& GetPrefix() const { return m_strPPS_SPS; }

private:
    void ParseAvcConfig(const uint8_t* inRecord, uint32_t inLength);
    void PackOneNalu(int inKind, const uint8_t* inData, uint32_t inLength, uint32_t& ioWritten,
                     const uint8_t*& outRest, uint32_t& outRestLength);

    std::unique_ptr<uint8_t[]> m_buffer;
    std::string m_strPPS_SPS;
};

#endif
