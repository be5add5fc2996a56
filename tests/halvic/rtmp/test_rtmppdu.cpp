// Message bodies: protocol control messages, commands and data messages,
// encoded and decoded against bytes written by hand.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "rtmp_test_support.h"
#include "rtmppdu.h"

using namespace hvtest::rtmpwire;

namespace {

// Checks message bodies in both directions against expected bytes built with the wire helpers.
// Encoding tests pass a PDU through a stream sized by its own GetLength and compare the flattened
// bytes; decoding tests wrap handwritten bytes in a package and inspect the fields left in the
// PDU. The cases cover control messages, commands in both forms, refused bodies and data messages.
std::string EncodeBody(const CRtmpPduBase& inPdu)
{
    CFlashStream out(inPdu.GetLength());
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(0, inPdu.Encode(out));
    EXPECT_EQ(0u, out.GetSpace()) << "GetLength matches what Encode writes";
    return out.GetPackage()->FlattenPackage();
}

// The package and stream are gone when this returns, yet callers go on to read the decoded
// arguments, so a PDU must not depend on either after Decode.
int DecodeBody(CRtmpPduBase& ioPdu, const std::string& inBody)
{
    CDataPackage data(static_cast<uint32_t>(inBody.size()), inBody.data(), 0, static_cast<uint32_t>(inBody.size()));
    CFlashStream in(&data, false);
    return ioPdu.Decode(in);
}

TEST(RtmpPduTest, ControlMessagesHaveTheirBodies)
{
    EXPECT_EQ(Be32(4096), EncodeBody(CRtmpChunkSize(4096)));
    EXPECT_EQ(Be32(77), EncodeBody(CRtmpByteRead(77)));
    EXPECT_EQ(Be32(2500000), EncodeBody(CRtmpServerBandwidth(2500000)));
    EXPECT_EQ(Be32(2500000) + "\x02", EncodeBody(CRtmpClientBandwidth(2500000, 2)));
    EXPECT_EQ(6u, CRtmpPing(0, 1).GetLength());
    EXPECT_EQ(Be16(3) + Be32(1) + Be32(100), EncodeBody(CRtmpPing(3, 1, 100)));
    // Two bytes of event plus four for each value present: 2 + 4 = 6 with one value, 2 + 3 * 4 =
    // 14 with three.
    EXPECT_EQ(14u, CRtmpPing(3, 1, 2, 3).GetLength());

    CRtmpPing ping;
    ASSERT_EQ(0, DecodeBody(ping, Be16(6) + Be32(9)));
    EXPECT_EQ(6, ping.GetEvent());
    EXPECT_EQ(9u, ping.GetValue());
    // The body ended after one value, so the later ones read as kAbsent instead of zero, which
    // could be a real value.
    EXPECT_EQ(CRtmpPing::kAbsent, ping.GetValue2());
    CRtmpPing longer;
    ASSERT_EQ(0, DecodeBody(longer, Be16(3) + Be32(1) + Be32(500)));
    EXPECT_EQ(500u, longer.GetValue2());
    EXPECT_EQ(CRtmpPing::kAbsent, longer.GetValue3());
}

TEST(RtmpPduTest, CommandsEncodeInBothForms)
{
    CRtmpInvoke play("play", 3, false);
    CAmfNull null;
    CAmfString name("1.flv");
    play.PushArg(&null);
    play.PushArg(&name);
    EXPECT_EQ(17, play.GetType());
    // Type 17 puts one zero byte before the command, type 20 doesn't. The count constructor is
    // needed because a "\0" literal would convert to an empty string.
    EXPECT_EQ(std::string(1, '\0') + Command("play", 3, {Null(), String("1.flv")}), EncodeBody(play));

    CRtmpInvoke connect("connect", 1, true);
    CAmfSimpleObject object(true);
    object.AddString("app", "live");
    connect.PushArg(&object);
    EXPECT_EQ(20, connect.GetType());
    EXPECT_EQ(Command("connect", 1, {Object({{"app", String("live")}})}), EncodeBody(connect));
}

TEST(RtmpPduTest, NullCommandObjectLeavesNoArgument)
{
    CRtmpInvoke result(true);
    ASSERT_EQ(0, DecodeBody(result, Command("_result", 2, {Null(), Number(1)})));
    EXPECT_EQ("_result", result.GetName());
    EXPECT_EQ(2, result.GetTransactionId());
    // The null after the transaction id is dropped, so two encoded items leave one parameter and
    // the number sits at index 0.
    ASSERT_EQ(1u, result.GetParamNum());
    auto* number = dynamic_cast<CAmfNumber*>(result.GetParam(0));
    ASSERT_NE(nullptr, number);
    EXPECT_EQ(1, number->GetValue());

    CRtmpInvoke flex(false);
    ASSERT_EQ(0, DecodeBody(flex, std::string(1, '\0') + Command("onEms", 5, {Null(), Number(7), ByteArray("<m/>")})));
    ASSERT_EQ(2u, flex.GetParamNum());
    auto* bytes = dynamic_cast<CAmf3ByteArray*>(flex.GetParam(1));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ("<m/>", std::string(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetBufferLength()));
}

TEST(RtmpPduTest, CommandDecodeRefusals)
{
    struct Row {
        std::string body;
        int result;
        const char* log;
    };
    // The explicit lengths keep the embedded zero bytes. The refused markers 0x0a and 0x10 appear
    // in the log in decimal, as 10 and 16.
    const Row rows[] = {
        {String("x") + String("no number"), RV_ERROR_FAILURE, "Assert failed: byType == AMF_NUMBER"},
        {Command("x", 1, {std::string("\x0a\x00\x00\x00\x00", 5)}), RV_ERROR_NOT_IMPLEMENTED,
         "CRtmpInvoke::Decode,don't support type=10"},
        {Command("x", 1, {std::string("\x10\x00\x01\x43", 4)}), RV_ERROR_NOT_IMPLEMENTED,
         "CRtmpInvoke::Decode,don't support type=16"},
        {std::string("\x05", 1), RV_ERROR_FAILURE, nullptr},  // the name must be a string
    };
    for (const Row& row : rows) {
        // A fresh capture for each row, declared before the decode whose message it must hold.
        LogCapture log;
        CRtmpInvoke invoke(true);
        EXPECT_EQ(row.result, DecodeBody(invoke, row.body));
        if (row.log) {
            EXPECT_TRUE(log.Contains(row.log)) << row.log;
        }
    }
}

TEST(RtmpPduTest, DataMessageKeepsItsFirstEcmaArray)
{
    // The declared count is 0 although one property follows, so decoding has to run to the 00 00
    // 09 end marker rather than trust the count. Be16(8) is the length of "duration".
    std::string array = std::string("\x08", 1) + Be32(0) + Be16(8) + "duration" + Number(2) + std::string("\x00\x00\x09", 3);
    CRtmpNotify meta;
    ASSERT_EQ(0, DecodeBody(meta, Data("onMetaData", {array, Number(1)})));
    EXPECT_EQ("onMetaData", meta.GetName());
    // The array counts as a parameter as well as being reachable through GetArray, and the number
    // after it is still decoded.
    EXPECT_EQ(2u, meta.GetParamNum());
    ASSERT_NE(nullptr, meta.GetArray());
    EXPECT_NE(nullptr, meta.GetArray()->GetProperty("duration"));

    LogCapture log;
    CRtmpNotify bytes;
    // A byte array is refused here, although CRtmpInvoke accepts one as an argument.
    EXPECT_EQ(RV_ERROR_NOT_IMPLEMENTED, DecodeBody(bytes, Data("onEms", {ByteArray("x")})));
    EXPECT_TRUE(log.Contains("CRtmpNotify::Decode,don't support type=17"));

    CRtmpNotify built("onAnnoData", false);
    CAmfString text("pen");
    CAmfNumber number(2);
    built.AddParam(&text);
    built.AddParam(&number);
    EXPECT_EQ(Data("onAnnoData", {String("pen"), Number(2)}), EncodeBody(built));
}

}  // namespace
