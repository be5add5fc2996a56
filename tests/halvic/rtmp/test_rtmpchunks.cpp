// Chunk assembly on both sides: how received bytes become messages, and
// which header each outgoing message gets and how it is cut and queued.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "rtmp_chunk_test_support.h"
#include "rtmp_test_support.h"
#include "rtmpchunkwriter.h"

using namespace hvtest;
using namespace hvtest::rtmpwire;

namespace {

// Hand-built wire bytes go into the chunk reader, and a recording handler keeps the messages that
// come out. The writer is tested the other way round: bodies are sent into a transport with a byte
// budget, and the bytes it took are compared or split into messages again. Reader and writer
// remember the last header of a channel, so within a test the order of headers matters, and cases
// that must not share this memory build an object of their own.
class ChunkReaderTest : public ::testing::Test {
protected:
    RecordingChunkHandler m_handler;
    CRtmpChunkReader m_reader{&m_handler, this};
};

// The body is cut into 128, 128 and 44 bytes, so two continuation bytes join the 12-byte header.
// Its bytes count upwards, so a lost or doubled piece would show.
TEST_F(ChunkReaderTest, MessageOfThreeChunksIsHandedOverOnceWhateverTheArrivalSizes)
{
    std::string body(300, 'x');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i);
    std::string bytes = Message(6, 9, 1234, 1, body);
    ASSERT_EQ(12u + 300u + 2u, bytes.size());
    // A step of 1 splits every header, 13 ends the first piece one byte into the body, and the
    // full size brings all three chunks at once.
    for (size_t step : {size_t(1), size_t(2), size_t(5), size_t(13), size_t(128), bytes.size()}) {
        RecordingChunkHandler handler;
        CRtmpChunkReader reader(&handler, this);
        // substr shortens the last piece to what is left. Partial data is the normal result even
        // when a message is complete: the input is used up and the reader waits for more.
        for (size_t offset = 0; offset < bytes.size(); offset += step)
            EXPECT_EQ(RV_ERROR_PARTIAL_DATA, Feed(reader, bytes.substr(offset, step))) << step;
        ASSERT_EQ(1u, handler.m_messages.size()) << step;
        const ReadMessage& message = handler.m_messages[0];
        EXPECT_EQ(body, message.body) << step;
        EXPECT_EQ(0, message.headerType);
        EXPECT_EQ(6u, message.channel);
        EXPECT_EQ(1234u, message.timestamp);
        EXPECT_EQ(1u, message.streamId);
        EXPECT_EQ(0u, reader.GetBufferedLength());
    }
}

// A basic header can take three bytes, so the reader leaves a remainder of two alone. Here these
// are 0xC6 (type 3, channel 6) and the last body byte.
TEST_F(ChunkReaderTest, TwoBufferedBytesWaitForAThird)
{
    // A 129-byte message: its last chunk is a type-3 basic header and one byte.
    std::string bytes = Message(6, 8, 0, 1, std::string(129, 'a'));
    Feed(m_reader, bytes);
    EXPECT_TRUE(m_handler.m_messages.empty());
    EXPECT_EQ(2u, m_reader.GetBufferedLength());
    // 0x46 is type 1 on channel 6. It brings the buffer to three bytes, which lets the waiting
    // chunk through.
    Feed(m_reader, std::string(1, '\x46'));  // the first byte of the next chunk
    ASSERT_EQ(1u, m_handler.m_messages.size());
    EXPECT_EQ(std::string(129, 'a'), m_handler.m_messages[0].body);
}

TEST_F(ChunkReaderTest, CompressedHeadersTakeWhatTheyLackFromTheChannel)
{
    // Type 1 brings a delta and the new length 6. Type 2 has a delta alone and type 3 nothing, so
    // both reuse length 6 and message type 8; the stream id comes from the first header.
    std::string bytes = Message(6, 8, 1000, 1, "aaaa") + Chunk(1, 6, 20, 8, "bbbbbb") + Chunk(2, 6, 30, 0, "cccccc") +
                        Chunk(3, 6, 0, 0, "dddddd");
    Feed(m_reader, bytes + std::string("\x46", 1));
    ASSERT_EQ(4u, m_handler.m_messages.size());
    const std::vector<ReadMessage>& m = m_handler.m_messages;
    EXPECT_EQ((std::vector<uint8_t>{m[0].headerType, m[1].headerType, m[2].headerType, m[3].headerType}),
              (std::vector<uint8_t>{0, 1, 2, 3}));
    // The reader does not add times up: 1000 is absolute, 20 and 30 are deltas, and type 3 repeats
    // the 30.
    EXPECT_EQ((std::vector<uint32_t>{m[0].timestamp, m[1].timestamp, m[2].timestamp, m[3].timestamp}),
              (std::vector<uint32_t>{1000, 20, 30, 30}));
    for (const ReadMessage& message : m)
        EXPECT_EQ(1u, message.streamId);
    EXPECT_EQ("dddddd", m[3].body);
}

TEST_F(ChunkReaderTest, ContinuationOnAnUnknownChannelFails)
{
    // Types 2 and 3 carry no body length, so without an earlier header on the channel the message
    // has no known end.
    EXPECT_EQ(RV_ERROR_WRONG_STATUS, Feed(m_reader, Chunk(3, 9, 0, 0, "abc")));
    CRtmpChunkReader other(&m_handler, this);
    EXPECT_EQ(RV_ERROR_WRONG_STATUS, Feed(other, Chunk(2, 9, 5, 0, "abc")));
}

TEST_F(ChunkReaderTest, UnsupportedAndUndecodableMessagesAreSkipped)
{
    LogCapture log;
    // The first three messages must be skipped by their exact length for the fourth to be found.
    // The third has a string where a command's transaction number belongs, so decoding it fails.
    std::string bytes = Message(2, 2, 0, 0, Be32(3)) +              // abort
                        Message(3, 22, 0, 1, std::string(11, 'g')) +  // aggregate
                        Message(3, 20, 0, 0, String("bad") + String("not a number")) +
                        Message(3, 20, 0, 0, Command("_result", 2, {Null(), Number(1)}));
    EXPECT_EQ(RV_ERROR_PARTIAL_DATA, Feed(m_reader, bytes));
    ASSERT_EQ(1u, m_handler.m_messages.size());
    EXPECT_EQ("_result", m_handler.m_messages[0].name);
    // The command carries a null and a number; the null in the command object's place is not
    // counted.
    EXPECT_EQ(1u, m_handler.m_messages[0].params);
    EXPECT_TRUE(log.Contains("CRtmpPacket::AddData, don't support the pdu, type =2"));
    EXPECT_TRUE(log.Contains("CRtmpPacket::AddData, don't support the pdu, type =22"));
    EXPECT_TRUE(log.Contains("CRtmpPacket::AddData, decode pdu wrong, rv=" + std::to_string(RV_ERROR_FAILURE)));
}

TEST_F(ChunkReaderTest, NewHeaderInTheMiddleOfAMessageDropsItsFirstPart)
{
    LogCapture log;
    // This keeps the header and 128 of the 300 body bytes. The next type-0 header on channel 6
    // starts afresh, and those 128 bytes must not end up in front of "whole".
    std::string unfinished = Message(6, 8, 0, 1, std::string(300, 'u')).substr(0, 12 + 128);
    Feed(m_reader, unfinished + Message(6, 8, 40, 1, "whole") + std::string("\x46", 1));
    ASSERT_EQ(1u, m_handler.m_messages.size());
    EXPECT_EQ("whole", m_handler.m_messages[0].body);
    EXPECT_TRUE(log.Contains("unfinished message dropped"));
}

TEST_F(ChunkReaderTest, LongChannelNumbersAndTheLargestPlainTimestampAreRead)
{
    // Low six bits of 0 mean one more channel byte: 64 + 5 = 69. A value of 1 means two more, low
    // byte first: 64 + 5 + 1 * 256 = 325. The literals with zero bytes pass their length, as a
    // zero would end them early.
    std::string bytes = std::string("\x00\x05", 2) + Be24(0xFFFFFF) + Be24(2) + "\x08" + std::string(4, '\0') + "ab" +
                        std::string("\x01\x05\x01", 3) + Be24(7) + Be24(2) + "\x09" + std::string(4, '\0') + "cd" +
                        std::string(3, '\x46');
    Feed(m_reader, bytes);
    ASSERT_EQ(2u, m_handler.m_messages.size());
    EXPECT_EQ(69u, m_handler.m_messages[0].channel);
    EXPECT_EQ(16777215u, m_handler.m_messages[0].timestamp);
    EXPECT_EQ("ab", m_handler.m_messages[0].body);
    EXPECT_EQ(325u, m_handler.m_messages[1].channel);
    EXPECT_EQ("cd", m_handler.m_messages[1].body);
}

TEST_F(ChunkReaderTest, LargerChunkSizeReadsTheMessageInOneChunk)
{
    // Set before the bytes arrive: at 128 the reader would take the 129th body byte for a basic
    // header.
    m_reader.SetChunkSize(4096);
    Feed(m_reader, Message(6, 8, 0, 1, std::string(3000, 'z'), 4096) + std::string("\x46", 1));
    ASSERT_EQ(1u, m_handler.m_messages.size());
    EXPECT_EQ(std::string(3000, 'z'), m_handler.m_messages[0].body);
}

// ---- writer -----------------------------------------------------------------

class ChunkWriterTest : public ::testing::Test {
protected:
    void SetUp() override { m_writer.SetTransport(&m_transport); }

    int Send(uint32_t inChannel, uint32_t inTimestamp, const std::string& inBody, uint32_t inStreamId = 1,
             bool inMayQueue = false, uint8_t inType = 8)
    {
        CDataPackage data(static_cast<uint32_t>(inBody.size()), inBody.data(), 0, static_cast<uint32_t>(inBody.size()));
        return m_writer.SendChunks(inType, data, inChannel, inTimestamp, inStreamId, inMayQueue);
    }

    // Declared before the writer that points to it, so it is destroyed after it.
    ThrottledTransport m_transport;
    CRtmpChunkWriter m_writer{this};
};

TEST_F(ChunkWriterTest, HeaderTypeFollowsWhatChangedOnTheChannel)
{
    struct Row {
        uint32_t channel;
        uint32_t timestamp;
        uint32_t length;
        uint8_t type;
        uint32_t streamId;
        uint8_t expected;
    };
    // All rows go through one writer, so a row is judged against the one before it on its channel
    // and the order matters. A new length or type needs type 1; a new stream id needs type 0, the
    // one form that carries it.
    const Row rows[] = {
        {3, 0, 30, 20, 0, 0}, {3, 0, 30, 20, 0, 0},    // channels below 5: always complete
        {6, 0, 10, 8, 1, 0},  {6, 0, 10, 8, 1, 3},     // nothing changed
        {6, 40, 10, 8, 1, 2}, {6, 40, 10, 8, 1, 3},    // only the delta changed, then not
        {6, 40, 12, 8, 1, 1}, {6, 40, 12, 9, 1, 1},    // length, then type
        {6, 40, 12, 9, 2, 0},                          // another stream
    };
    for (const Row& row : rows) {
        const CRtmpHeader& header = m_writer.GetSendHeader(row.channel, row.timestamp, row.length, row.type, row.streamId);
        EXPECT_EQ(row.expected, header.GetHeaderType()) << row.channel << "/" << row.timestamp << "/" << row.length;
    }
}

TEST_F(ChunkWriterTest, HeadersAndBasicHeadersHaveTheirWireForm)
{
    CRtmpHeader full(0, 3);
    full.SetTimestamp(0x01ABCDEF);
    full.SetBodyLength(300);
    full.SetObjectType(20);
    full.SetStreamId(0x01020304);
    CFlashStream out(64);
    ASSERT_EQ(0, full.Encode(out));
    // The length 300 is 00 01 2C and type 20 is 14, high byte first, while the stream id goes low
    // byte first.
    EXPECT_EQ(std::string("\x03\xAB\xCD\xEF\x00\x01\x2C\x14\x04\x03\x02\x01", 12), out.GetPackage()->FlattenPackage());
    EXPECT_EQ(12u, full.GetHeaderLength());
    CRtmpHeader continuation(3, 3);
    EXPECT_EQ(0xC3, continuation.GetFirstByte());
    EXPECT_EQ(1u, continuation.GetHeaderLength());
    CRtmpHeader far(3, 325);
    CFlashStream farOut(8);
    ASSERT_EQ(0, far.Encode(farOut));
    EXPECT_EQ(std::string("\xC1\x05\x01", 3), farOut.GetPackage()->FlattenPackage());
    CRtmpHeader near(0, 69);
    EXPECT_EQ(0x00, near.GetFirstByte());
    EXPECT_EQ(13u, near.GetHeaderLength());

    CDataPackage basic(3, "\x01\x05\x01", 0, 3);
    uint32_t channel = 0, count = 0;
    // Starts at a value no header type can have, so the 0 checked below must come from the parser.
    uint8_t type = 9;
    ASSERT_EQ(0, CRtmpHeader::ParseBasicHeader(basic, channel, type, count));
    EXPECT_EQ(325u, channel);
    EXPECT_EQ(0, type);
    EXPECT_EQ(3u, count);
}

TEST_F(ChunkWriterTest, LongCommandIsCutIntoChunksOfTheChunkSize)
{
    CRtmpInvoke invoke("x", 0, true);
    // The name takes 3 + 1 bytes, the transaction number 9 and the text's own marker and length 3,
    // which leaves 284 for the text.
    CAmfString text(std::string(300 - 3 - 1 - 9 - 3, 't'));
    invoke.PushArg(&text);
    ASSERT_EQ(300u, invoke.GetLength());
    ASSERT_EQ(0, m_writer.SendPduOnChannel(invoke, 3, 0, 0));
    const std::string& sent = m_transport.m_sent;
    ASSERT_EQ(12u + 128 + 1 + 128 + 1 + 44, sent.size());
    EXPECT_EQ('\xC3', sent[12 + 128]);
    EXPECT_EQ('\xC3', sent[12 + 128 + 1 + 128]);
    std::vector<WireMessage> messages = SplitMessages(sent, 0, 128);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(Command("x", 0, {String(std::string(284, 't'))}), messages[0].body);
}

TEST_F(ChunkWriterTest, BackedUpTransportDropsOneChunkMessagesAndQueuesLongOnes)
{
    m_transport.m_budget = 5;
    EXPECT_EQ(0, Send(6, 0, "first"));  // 12 + 5 bytes: the transport takes 5
    EXPECT_TRUE(m_writer.HasBacklog());
    // Nine bytes fit one chunk and may not be queued, so the message is refused. The next one
    // needs two chunks and may be queued, so it waits behind the rest of "first".
    EXPECT_EQ(RV_ERROR_PARTIAL_DATA, Send(6, 40, "dropped!!"));
    EXPECT_EQ(0, Send(3, 0, std::string(200, 'q'), 0, true, 20));
    m_transport.m_budget = std::numeric_limits<uint32_t>::max();
    m_writer.OnSendReady();
    EXPECT_FALSE(m_writer.HasBacklog());
    // The dropped message left no trace: the next one is compressed against
    // the first.
    EXPECT_EQ(0, Send(6, 0, "again"));
    std::vector<WireMessage> messages = SplitMessages(m_transport.m_sent, 0, 128);
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("first", messages[0].body);
    EXPECT_EQ(std::string(200, 'q'), messages[1].body);
    EXPECT_EQ("again", messages[2].body);
    // Length, type, stream and time equal those of "first", hence type 3. Had the dropped 9-byte
    // message been remembered, the changed length would have forced type 1.
    EXPECT_EQ(3, messages[2].headerType);

    m_writer.SetTransport(nullptr);
    EXPECT_EQ(RV_ERROR_WRONG_STATUS, Send(6, 0, "gone"));
}

}  // namespace
