// The TP PDUs on the wire: one table over the sixteen types with their edge
// cases, encoded and decoded back; cut input leaves the fields unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tp_test_support.h"

using namespace hvtest;

namespace {

// One row of the table. encode returns the complete PDU with its type byte, while decodeAndCheck
// gets the rest without it, because the test strips that byte first.
struct PduCase {
    const char* name;
    uint8_t type;
    std::function<std::string()> encode;
    std::string wire;
    // Decodes the bytes after the type byte and checks the fields.
    std::function<void(CDataPackage&)> decodeAndCheck;
};

// Lets the constructor choose the type from the length: 255 bytes still give TP_PDU_DATA with a
// 2-byte header, 256 give TP_PDU_LARGE_DATA with a 5-byte one. The source package stays alive
// until the bytes have been collected.
std::string EncodeData(const std::string& inPayload)
{
    std::unique_ptr<CDataPackage> payload = Package(inPayload);
    CTPPduData pdu(*payload, static_cast<uint32_t>(inPayload.size()));
    return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, pdu.GetHeaderLength());
}

// Builds the rows. The lambdas run after this function has returned, so they capture the payloads
// by value; a reference to a local would dangle.
std::vector<PduCase> Cases()
{
    // 255 and 256 lie on either side of the largest length that fits in one byte, which is where
    // the data type changes.
    const std::string p255 = Payload(255);
    const std::string p256 = Payload(256);
    const std::string abc = "abc";
    std::vector<uint32_t> seqs300;
    for (uint32_t i = 0; i < 300; ++i)
        seqs300.push_back(1000 + i);
    // The expected tail of the long NACK: indexes 45 to 299 are 255 numbers, 1045 to 1299, and
    // take 1020 bytes.
    std::string last255;
    for (uint32_t i = 45; i < 300; ++i)
        last255 += Le32(1000 + i);

    return {
        {"conn req, empty id", TP_PDU_CONN_REQ,
         [] {
             // An empty id still sends its length byte, so the shortest request is two bytes long.
             CTPPduConnReq pdu("");
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, pdu.GetLength());
         },
         std::string("\x00\x00", 2),
         [](CDataPackage& in) {
             CTPPduConnReq pdu;
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_idLen, 0);
         }},
        {"conn req with id", TP_PDU_CONN_REQ,
         [] {
             CTPPduConnReq pdu("room-1");
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, pdu.GetLength());
         },
         std::string("\x00\x06room-1", 8),
         [](CDataPackage& in) {
             CTPPduConnReq pdu;
             pdu.Decode(in);
             // Decode reads only the length. The id itself stays in the package, which is why the
             // next check still finds its six characters there.
             EXPECT_EQ(pdu.m_idLen, 6);
             EXPECT_EQ(in.FlattenPackage(), "room-1");
         }},
        {"conn resp", TP_PDU_CONN_RESP,
         [] {
             // Four different bytes make the byte order visible: 0x01020304 goes out as 04 03 02
             // 01, lowest byte first.
             CTPPduConnResp pdu(0x01020304);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, 5);
         },
         std::string("\x01\x04\x03\x02\x01", 5),
         [](CDataPackage& in) {
             CTPPduConnResp pdu;
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_value, 0x01020304u);
         }},
        {"disconn 20004", TP_PDU_DISCONN_REQ,
         [] {
             // 20004 is 0x4E24, so the bytes after the type are 24 4E 00 00.
             CTPPduDisconnReq pdu(20004);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, 5);
         },
         std::string("\x02\x24\x4E\x00\x00", 5),
         [](CDataPackage& in) {
             CTPPduDisconnReq pdu;
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_reason, 20004u);
         }},
        {"keepalive", TP_PDU_KEEPALIVE,
         [] { return Encoded([](CDataPackage& p) { CTPPduKeepalive().Encode(p); }, 1); }, std::string("\x03", 1),
         [](CDataPackage& in) { EXPECT_EQ(in.GetPackageLength(), 0u); }},
        {"data 255 bytes", TP_PDU_DATA, [p255] { return EncodeData(p255); }, std::string("\x04\xFF", 2) + p255,
         [p255](CDataPackage& in) {
             // The type has to be passed in because the type byte is already gone, and it decides
             // whether the length is read as one byte or as four.
             CTPPduData pdu(TP_PDU_DATA);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_dwLen, 255u);
             EXPECT_EQ(in.FlattenPackage(), p255);
         }},
        {"large data 256 bytes", TP_PDU_LARGE_DATA, [p256] { return EncodeData(p256); },
         std::string("\x05\x00\x01\x00\x00", 5) + p256,
         [p256](CDataPackage& in) {
             CTPPduData pdu(TP_PDU_LARGE_DATA);
             // The four length bytes 00 01 00 00 are 256, lowest byte first. Decode stops there
             // and leaves the payload in the package.
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_dwLen, 256u);
             EXPECT_EQ(in.FlattenPackage(), p256);
         }},
        {"rtt at tick 1000", TP_PDU_RTT,
         [] { return Encoded([](CDataPackage& p) { CTPPduRTT(TP_PDU_RTT, 1000).Encode(p); }, 5); },
         std::string("\x06\xE8\x03\x00\x00", 5),
         [](CDataPackage& in) {
             CTPPduRTT pdu(TP_PDU_RTT);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_time, 1000u);
         }},
        {"rtt reply made from the request", TP_PDU_RTT_RESP,
         [] {
             // The reply reuses the request object and changes just its type, so the requester's
             // time of 1000 (0x03E8) comes back untouched.
             CTPPduRTT pdu(TP_PDU_RTT, 1000);
             pdu.SetType(TP_PDU_RTT_RESP);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, 5);
         },
         std::string("\x07\xE8\x03\x00\x00", 5),
         [](CDataPackage& in) {
             CTPPduRTT pdu(TP_PDU_RTT_RESP);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_time, 1000u);
         }},
        {"rudp data seq 1, 3 bytes", TP_PDU_RUDP_DATA,
         [abc] {
             std::unique_ptr<CDataPackage> payload = Package(abc);
             // The header is 7 bytes: type 1, sequence number 4, length 2. The length is taken
             // from the payload package.
             CTPPduRUDPData pdu(1, *payload);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, 7);
         },
         std::string("\x08\x01\x00\x00\x00\x03\x00", 7) + abc,
         [abc](CDataPackage& in) {
             CTPPduRUDPData pdu;
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_seq, 1u);
             EXPECT_EQ(pdu.m_len, 3);
             EXPECT_EQ(in.FlattenPackage(), abc);
         }},
        {"rudp split first", TP_PDU_RUDP_DATA_SPLIT_FIRST,
         [abc] {
             std::unique_ptr<CDataPackage> payload = Package(abc);
             // The arguments are total, then sequence number, but the wire has sequence number,
             // length, total. That makes 1 + 4 + 2 + 4 = 11 header bytes. The length 3 covers this
             // first piece and 3000 is the total field.
             CTPPduRUDPDataSplitFirst pdu(3000, 9, *payload);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, 11);
         },
         std::string("\x09", 1) + Le32(9) + Le16(3) + Le32(3000) + abc,
         [](CDataPackage& in) {
             CTPPduRUDPDataSplitFirst pdu;
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_seq, 9u);
             EXPECT_EQ(pdu.m_len, 3);
             EXPECT_EQ(pdu.m_total, 3000u);
         }},
        {"nack over 300 numbers keeps the last 255", TP_PDU_NACK,
         [seqs300] {
             TPSeqList list(seqs300.begin(), seqs300.end());
             // The count is a single byte, so 300 numbers can't all fit. The oldest 45 are left
             // out and the newest 255 remain.
             CTPPduNACK pdu(&list, 0, true);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, pdu.GetLength());
         },
         std::string("\x0A\x00\xFF", 3) + last255,
         [](CDataPackage& in) {
             CTPPduNACK pdu(TP_PDU_NACK);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_channel, 0);
             EXPECT_EQ(pdu.m_count, 255);
             // Decoding takes two steps: Decode reads channel and count, then DecodeSeqs reads
             // that many numbers into m_seqs. The order matters because the second step depends on
             // the count.
             pdu.DecodeSeqs(in);
             // Stops this lambda before the list is dereferenced if no list was made.
             ASSERT_TRUE(pdu.m_seqs);
             ASSERT_EQ(pdu.m_seqs->size(), 255u);
             EXPECT_EQ(pdu.m_seqs->front(), 1045u);
             EXPECT_EQ(pdu.m_seqs->back(), 1299u);
         }},
        {"nack over an empty list", TP_PDU_NACK,
         [] {
             TPSeqList list;
             // An empty list is valid and encodes as the bare 3-byte header with a count of 0.
             CTPPduNACK pdu(&list, 1, false);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, pdu.GetLength());
         },
         std::string("\x0A\x01\x00", 3),
         [](CDataPackage& in) {
             CTPPduNACK pdu(TP_PDU_NACK);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_channel, 1);
             EXPECT_EQ(pdu.m_count, 0);
         }},
        {"ack channel 0, seq 5, ack-only", TP_PDU_ACK,
         [] {
             // The same class serves as ACK. The arguments are sequence number, ack-only flag and
             // channel, while the wire order is channel, sequence number, flag.
             CTPPduNACK pdu(5, 1, 0);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, pdu.GetLength());
         },
         std::string("\x0B\x00\x05\x00\x00\x00\x01", 7),
         [](CDataPackage& in) {
             CTPPduNACK pdu(TP_PDU_ACK);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_channel, 0);
             EXPECT_EQ(pdu.m_ackSeq, 5u);
             EXPECT_EQ(pdu.m_ackOnly, 1);
         }},
        {"rtt2", TP_PDU_RTT2,
         [] { return Encoded([](CDataPackage& p) { CTPPduRTT2(TP_PDU_RTT2, 77, 10000).Encode(p); }, 9); },
         std::string("\x0C", 1) + Le32(77) + Le32(10000),
         [](CDataPackage& in) {
             // Two 32-bit fields follow the type byte, time first and then counter: 1 + 4 + 4 = 9
             // bytes.
             CTPPduRTT2 pdu(TP_PDU_RTT2);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_time, 77u);
             EXPECT_EQ(pdu.m_counter, 10000u);
         }},
        {"rtt2 reply", TP_PDU_RTT2_RESP,
         [] { return Encoded([](CDataPackage& p) { CTPPduRTT2(TP_PDU_RTT2_RESP, 77, 9000).Encode(p); }, 9); },
         std::string("\x0D", 1) + Le32(77) + Le32(9000),
         [](CDataPackage& in) {
             CTPPduRTT2 pdu(TP_PDU_RTT2_RESP);
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_counter, 9000u);
         }},
        {"channel data", TP_PDU_RUDP_CHANNEL_DATA,
         [abc] {
             std::unique_ptr<CDataPackage> payload = Package(abc);
             // Here the channel byte comes after the length, so the header is 4 + 2 + 1 bytes plus
             // the type, 8 in all. The number 513 is sent as 01 02 00 00.
             CTPPduRUDPChannelData pdu(513, 1, *payload);
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, 8);
         },
         std::string("\x0E", 1) + Le32(513) + Le16(3) + std::string("\x01", 1) + abc,
         [](CDataPackage& in) {
             CTPPduRUDPChannelData pdu;
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_seq, 513u);
             EXPECT_EQ(pdu.m_channel, 1);
         }},
        {"channel split first reads seq, len, channel, total", TP_PDU_RUDP_CHANNEL_DATA_SPLIT_FIRST,
         [] {
             // The fields are filled by hand, so m_len must be set to match the payload as well;
             // nothing here derives it.
             CTPPduRUDPChannelDataSplitFirst pdu;
             pdu.m_seq = 4;
             pdu.m_channel = 1;
             pdu.m_total = 5000;
             // The temporary package ends with this statement, so the PDU needs a duplicate that
             // lives on.
             pdu.m_payload = Package("xy")->DuplicatePackage();
             pdu.m_len = 2;
             // 1 + 4 + 2 + 1 + 4 = 12 header bytes, with the total placed after the channel.
             return Encoded([&](CDataPackage& p) { pdu.Encode(p); }, 12);
         },
         std::string("\x0F", 1) + Le32(4) + Le16(2) + std::string("\x01", 1) + Le32(5000) + "xy",
         [](CDataPackage& in) {
             CTPPduRUDPChannelDataSplitFirst pdu;
             pdu.Decode(in);
             EXPECT_EQ(pdu.m_seq, 4u);
             EXPECT_EQ(pdu.m_len, 2);
             EXPECT_EQ(pdu.m_channel, 1);
             EXPECT_EQ(pdu.m_total, 5000u);
             EXPECT_EQ(in.FlattenPackage(), "xy");
         }},
    };
}

} // namespace

TEST(TPPdu, EveryTypeEncodesToItsBytesAndDecodesBack)
{
    // Records which types had a row, so that a type added to the enumeration without a case fails
    // in the last loop.
    std::vector<bool> seen(TP_PDU_TYPE_COUNT, false);
    for (const PduCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string wire = c.encode();
        EXPECT_EQ(wire, c.wire);
        // The next check reads the first byte, so an empty result must end the test here.
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(static_cast<uint8_t>(wire[0]), c.type);
        // The fixed fields are as long as the table says.
        EXPECT_GE(wire.size(), TPPduFixedSize(c.type));
        // Decode expects its input to begin after the type byte.
        std::unique_ptr<CDataPackage> in = Package(wire.substr(1));
        c.decodeAndCheck(*in);
        seen[c.type] = true;
    }
    for (uint8_t type = 0; type < TP_PDU_TYPE_COUNT; ++type)
        EXPECT_TRUE(seen[type]) << static_cast<int>(type);
}

TEST(TPPdu, FixedSizesFormOneTable)
{
    // Indexed by type and counted with the type byte, but without ids, lists or payloads. A
    // connect request is 2 (type and id length), and an ACK is 1 + 1 + 4 + 1 = 7.
    const std::vector<uint32_t> sizes = {2, 5, 5, 1, 2, 5, 5, 5, 7, 11, 3, 7, 9, 9, 8, 12};
    for (uint8_t type = 0; type < TP_PDU_TYPE_COUNT; ++type)
        EXPECT_EQ(TPPduFixedSize(type), sizes[type]) << static_cast<int>(type);
    // 16 is the first value past the table and 255 the largest a byte can hold; both give 0.
    EXPECT_EQ(TPPduFixedSize(16), 0u);
    EXPECT_EQ(TPPduFixedSize(255), 0u);
}

TEST(TPPdu, CutInputLeavesTheFieldsAsTheyWere)
{
    LogLines logs;
    {
        CTPPduDisconnReq pdu(11);
        // Two of the four reason bytes are there. The temporary package lasts until the end of the
        // statement, so it is valid throughout Decode.
        pdu.Decode(*Package(std::string("\x01\x02", 2)));
        EXPECT_EQ(pdu.m_reason, 11u);
    }
    {
        CTPPduRTT2 pdu(TP_PDU_RTT2, 5, 6);
        // Five bytes hold the time completely and the counter only in part. The time must still
        // keep its old 5, so a PDU is taken over whole or not at all.
        pdu.Decode(*Package(std::string("\x01\x02\x03\x04\x05", 5)));
        EXPECT_EQ(pdu.m_time, 5u);
        EXPECT_EQ(pdu.m_counter, 6u);
    }
    {
        CTPPduRUDPDataSplitFirst pdu;
        pdu.m_seq = 3;
        pdu.m_total = 9;
        // The fields need 4 + 2 + 4 = 10 bytes, and nine cut the last one short. The filler would
        // show up as 0x7F7F7F7F if the sequence number had been stored.
        pdu.Decode(*Package(std::string(9, '\x7F')));
        EXPECT_EQ(pdu.m_seq, 3u);
        EXPECT_EQ(pdu.m_total, 9u);
    }
    {
        CTPPduNACK pdu(TP_PDU_ACK);
        pdu.m_ackSeq = 42;
        // The channel byte is complete, but the sequence number has two of its four bytes.
        pdu.Decode(*Package(std::string("\x00\x01\x02", 3)));
        EXPECT_EQ(pdu.m_ackSeq, 42u);
    }
    {
        CTPPduData pdu(TP_PDU_LARGE_DATA);
        pdu.m_dwLen = 8;
        // The large form reads a 4-byte length, so two bytes are too few and the 8 stays.
        pdu.Decode(*Package(std::string("\x01\x02", 2)));
        EXPECT_EQ(pdu.m_dwLen, 8u);
    }
    EXPECT_TRUE(logs.Contains("CByteStreamT::Read, can't read. m_ResultRead="));
}

TEST(TPPdu, PayloadsAreLinkedBehindAnExactHeader)
{
    const std::string payload = Payload(300);
    std::unique_ptr<CDataPackage> source = Package(payload);
    CTPPduData pdu(*source, 300);
    EXPECT_EQ(pdu.GetType(), TP_PDU_LARGE_DATA);
    EXPECT_EQ(pdu.GetHeaderLength(), 5u);
    // The block is exactly as long as the header, so the payload has no room in it and has to be
    // linked behind.
    CDataPackage* packet = TPNewPackage(pdu.GetHeaderLength());
    pdu.Encode(*packet);
    // The header block is full; the payload is a second block sharing the
    // caller's memory.
    EXPECT_EQ(packet->GetTopLevelLength(), 5u);
    EXPECT_EQ(packet->GetTopLevelSpace(), 0u);
    // Guards the dereference in the next check.
    ASSERT_NE(packet->GetNext(), nullptr);
    EXPECT_EQ(packet->GetNext()->GetReadPtr(), source->GetReadPtr());
    EXPECT_EQ(packet->GetPackageLength(), 305u);
    // The packet is held by a raw pointer, so the test has to destroy the chain itself.
    packet->DestroyPackage();
}

TEST(TPPdu, MisuseIsLogged)
{
    // text is the asserted condition as it appears in the log, so it must match the condition's
    // source spelling, spaces included.
    struct Row {
        const char* text;
        std::function<void()> act;
    };
    const std::vector<Row> rows = {
        {"m_multicastId.length()<=0xFF", [] { CTPPduConnReq pdu(std::string(256, 'a')); }},
        {"m_multicastId.at(0)>=0x20", [] { CTPPduConnReq pdu(std::string("\x01room", 5)); }},
        {"m_type == TP_PDU_DATA || m_type == TP_PDU_LARGE_DATA", [] { CTPPduData pdu(TP_PDU_RTT); }},
        {"m_dwLen > 0",
         [] {
             // A length of 0 is logged and gives a header length of 0; execution goes on after the
             // failed assert.
             CTPPduData pdu(TP_PDU_DATA);
             EXPECT_EQ(pdu.GetHeaderLength(), 0u);
         }},
        {"!m_seqs",
         [] {
             // The constructor has already set the list, and DecodeSeqs expects none, since it
             // makes its own.
             TPSeqList list{1};
             CTPPduNACK pdu(&list, 0, false);
             pdu.DecodeSeqs(*Package(std::string()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A new capture for each row, so a line logged by an earlier row can't satisfy this one.
        LogLines logs;
        row.act();
        EXPECT_TRUE(logs.Contains(std::string("Assert failed: ") + row.text));
    }
}
