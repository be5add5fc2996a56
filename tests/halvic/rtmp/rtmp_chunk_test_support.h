// Helpers of the chunk reader and writer tests: a handler that records the
// messages the reader completes, and a transport that takes only as many
// bytes as the test allows.
#ifndef TESTS_HALVIC_RTMP_RTMP_CHUNK_TEST_SUPPORT_H
#define TESTS_HALVIC_RTMP_RTMP_CHUNK_TEST_SUPPORT_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "refctl.h"
#include "rtmpchunkreader.h"
#include "transport.h"

namespace hvtest {

struct ReadMessage {
    uint32_t channel = 0;
    uint8_t headerType = 0;  // of the message's first chunk
    uint8_t type = 0;
    uint32_t timestamp = 0;
    uint32_t streamId = 0;
    std::string body;        // audio and video
    std::string name;        // commands and data messages
    size_t params = 0;
};

class RecordingChunkHandler : public IRtmpChunkHandler {
public:
    int HandleData(CDataPackage& inBody, const CRtmpHeader& inHeader) override;
    int HandlePdu(CRtmpPduBase* inPdu, const CRtmpHeader& inHeader) override;
    bool IsClosed() const override { return false; }

    std::vector<ReadMessage> m_messages;
};

// Appends the bytes as one arrival and parses.
int Feed(CRtmpChunkReader& ioReader, const std::string& inBytes);

class ThrottledTransport : public ITransport, public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    uint32_t AddReference() override { return CReferenceControlT::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT::ReleaseReference(); }
    int OpenWithSink(ITransportSink*) override { return 0; }
    ITransportSink* GetSink() override { return nullptr; }
    // Takes at most m_budget bytes (then RV_ERROR_PARTIAL_DATA with the rest left unread).
    int SendData(CDataPackage& inData) override;
    int SendDataByUDP(CDataPackage& inData, int, int, uint8_t) override { return SendData(inData); }
    int SetOption(uint32_t, void*) override { return RV_ERROR_NOT_IMPLEMENTED; }
    int GetOption(uint32_t, void*) override { return RV_ERROR_NOT_IMPLEMENTED; }
    int Disconnect(int) override { return 0; }

    std::string m_sent;
    uint32_t m_budget = std::numeric_limits<uint32_t>::max();
};

}  // namespace hvtest

#endif
