/*
 * Turns what a chunk reader delivers into plain records and lets a test cut a writer off at a
 * chosen byte. Feed pushes bytes into the reader, whose callbacks append to m_messages in the
 * order messages complete. SendData moves bytes from the package to m_sent until m_budget is
 * spent.
 */
#include "rtmp_chunk_test_support.h"

#include <algorithm>

namespace hvtest {

int RecordingChunkHandler::HandleData(CDataPackage& inBody, const CRtmpHeader& inHeader)
{
    ReadMessage message;
    message.channel = inHeader.GetChannel();
    message.headerType = inHeader.GetHeaderType();
    message.type = inHeader.GetObjectType();
    message.timestamp = inHeader.GetTimestamp();
    message.streamId = inHeader.GetStreamId();
    message.body = inBody.FlattenPackage();
    m_messages.push_back(message);
    return RV_OK;
}

int RecordingChunkHandler::HandlePdu(CRtmpPduBase* inPdu, const CRtmpHeader& inHeader)
{
    ReadMessage message;
    message.channel = inHeader.GetChannel();
    message.headerType = inHeader.GetHeaderType();
    message.type = inHeader.GetObjectType();
    message.timestamp = inHeader.GetTimestamp();
    message.streamId = inHeader.GetStreamId();
    // Only these two PDU kinds fill name and params; for others the defaults, an empty name and 0,
    // remain.
    if (auto* invoke = dynamic_cast<CRtmpInvoke*>(inPdu)) {
        message.name = invoke->GetName();
        message.params = invoke->GetParamNum();
    } else if (auto* notify = dynamic_cast<CRtmpNotify*>(inPdu)) {
        message.name = notify->GetName();
        message.params = notify->GetParamNum();
    }
    m_messages.push_back(message);
    return RV_OK;
}

int Feed(CRtmpChunkReader& ioReader, const std::string& inBytes)
{
    CDataPackage data(static_cast<uint32_t>(inBytes.size()), inBytes.data(), 0, static_cast<uint32_t>(inBytes.size()));
    ioReader.AppendReceived(data);
    int rv = ioReader.ParsePackage();
    ioReader.ReleaseEmptyBuffer();
    return rv;
}

int ThrottledTransport::SendData(CDataPackage& inData)
{
    uint32_t length = inData.GetPackageLength();
    // With a budget of 5 and 8 bytes pending, 5 are taken, the budget drops to 0 and the caller
    // gets RV_ERROR_PARTIAL_DATA.
    uint32_t take = std::min(length, m_budget);
    std::string bytes(take, '\0');
    if (take > 0)
        inData.Read(bytes.data(), take);
    m_sent += bytes;
    m_budget -= take;
    return take == length ? RV_OK : RV_ERROR_PARTIAL_DATA;
}

}  // namespace hvtest
