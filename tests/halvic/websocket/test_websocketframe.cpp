// The frame codec alone: wire forms of every length class, masking with a
// random key, decoding from arbitrary pieces, and the refusals (reserved
// bits, oversized and fragmented control frames, lengths above the bound).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "resultcode.h"
#include "websocket_test_support.h"
#include "websocketframe.h"

using namespace hvtest;

namespace {

// Runs one frame through Encode and returns its wire bytes. An empty string means Encode returned
// null; it cannot be mistaken for a frame, because even an empty one has a two-byte head.
std::string EncodeToText(uint8_t inOpcode, const std::string& inPayload, bool inMask, bool inFin = true)
{
    CDataPackage payload(static_cast<uint32_t>(inPayload.size()), inPayload.data(), 0,
                         static_cast<uint32_t>(inPayload.size()));
    CWebSocketFrame frame(inOpcode, inMask, inPayload.empty() ? nullptr : &payload, inFin);
    CDataPackage* wire = frame.Encode();
    if (!wire)
        return std::string();
    // The bytes are copied out before the package is destroyed, which falls to the caller of
    // Encode.
    std::string text = wire->FlattenPackage();
    wire->DestroyPackage();
    EXPECT_EQ(frame.GetPayload(), nullptr) << "the frame gives up its payload";
    return text;
}

struct Decoded {
    uint8_t opcode;
    bool fin;
    std::string payload;
};

// Feeds the bytes in pieces of inStep and collects every complete frame.
int DecodeAll(const std::string& inBytes, size_t inStep, std::vector<Decoded>& outFrames)
{
    // One frame object takes all the pieces, so a head or payload cut by a piece boundary has to
    // be carried over from one Input to the next.
    CWebSocketFrame frame;
    int rv = RV_ERROR_PARTIAL_DATA;
    for (size_t pos = 0; pos < inBytes.size(); pos += inStep) {
        std::string piece = inBytes.substr(pos, inStep);
        CDataPackage data(static_cast<uint32_t>(piece.size()), piece.data(), 0, static_cast<uint32_t>(piece.size()));
        rv = frame.Input(data);
        // A piece can complete several frames. Input reports the first and DecodeNext each further
        // one, so the fields are copied out before DecodeNext moves on.
        while (rv == RV_OK) {
            outFrames.push_back({frame.GetOpcode(), frame.IsFin(),
                                 frame.GetPayload() ? frame.GetPayload()->FlattenPackage() : std::string()});
            rv = frame.DecodeNext();
        }
        // Partial data means the next piece is needed; any other code is a refusal and ends the
        // feeding with the frames collected so far.
        if (rv != RV_ERROR_PARTIAL_DATA)
            return rv;
    }
    return rv;
}

}  // namespace

TEST(WebSocketFrame, LengthClassesOnTheWire)
{
    // The lengths sit on both sides of each switch: 125 still fits the second byte, 126 needs two
    // more bytes (2 + 2 = 4), and 65536 needs eight (2 + 8 = 10).
    struct Case {
        size_t length;
        uint8_t lengthCode;
        size_t headerLength;
    } cases[] = {{0, 0, 2}, {100, 100, 2}, {125, 125, 2}, {126, 126, 4}, {300, 126, 4},
                 {65535, 126, 4}, {65536, 127, 10}, {70000, 127, 10}};
    for (const Case& c : cases) {
        std::string payload(c.length, 'p');
        std::string wire = EncodeToText(1, payload, false);
        ASSERT_EQ(wire.size(), c.headerLength + c.length) << c.length;
        // 0x81 is the final-frame bit 0x80 with opcode 1. The mask bit is clear, so the second
        // byte equals the length code.
        EXPECT_EQ(uint8_t(wire[0]), 0x81) << c.length;
        EXPECT_EQ(uint8_t(wire[1]), c.lengthCode) << c.length;
        // DecodeWsFrame erases what it decodes, so it works on a copy and wire stays whole for the
        // check of the length bytes below.
        std::string bytes = wire;
        WsWireFrame decoded;
        ASSERT_TRUE(DecodeWsFrame(bytes, decoded)) << c.length;
        EXPECT_EQ(decoded.length, c.length);
        EXPECT_EQ(decoded.payload, payload);
        if (c.lengthCode == 127) {
            EXPECT_EQ(std::string(wire.data() + 2, 4), std::string(4, '\0')) << "high four length bytes are zero";
        }
    }
}

TEST(WebSocketFrame, MaskedFramesCarryARandomKeyAndMaskedPayload)
{
    const std::string text = "masked text of some length: 0123456789";
    std::string first = EncodeToText(1, text, true);
    std::string second = EncodeToText(1, text, true);
    WsWireFrame a;
    WsWireFrame b;
    ASSERT_TRUE(DecodeWsFrame(first, a));
    ASSERT_TRUE(DecodeWsFrame(second, b));
    EXPECT_TRUE(a.masked);
    // The payload matches after unmasking with the key read from the wire, which shows that the
    // key sent is the key used.
    EXPECT_EQ(a.payload, text);
    EXPECT_EQ(b.payload, text);
    // Two draws of 32 random bits are equal with a chance of 2^-32.
    EXPECT_NE(std::string(reinterpret_cast<char*>(a.key), 4), std::string(reinterpret_cast<char*>(b.key), 4));

    // An empty masked frame still carries its key.
    std::string empty = EncodeToText(9, std::string(), true);
    // Two head bytes plus four key bytes make 6; the second byte holds the mask bit over a length
    // of 0.
    ASSERT_EQ(empty.size(), 6u);
    EXPECT_EQ(uint8_t(empty[1]), 0x80);
}

TEST(WebSocketFrame, MaskWorksWordsThenTheTail)
{
    CWebSocketFrame frame(1, true, nullptr, true);
    const uint8_t* key = frame.GetMaskKey();
    // Lengths 0 to 11 give zero, one and two full groups of four with each remainder from 0 to 3.
    // The expected bytes restart at key[0] for each length, so Mask must not carry a key position
    // between calls.
    for (uint32_t length = 0; length <= 11; ++length) {
        std::string bytes;
        for (uint32_t i = 0; i < length; ++i)
            bytes += static_cast<char>(i * 37 + 1);
        std::string expected = bytes;
        for (uint32_t i = 0; i < length; ++i)
            expected[i] = static_cast<char>(expected[i] ^ key[i % 4]);
        frame.Mask(bytes.data(), length);
        EXPECT_EQ(bytes, expected) << length;
    }
}

TEST(WebSocketFrame, DecodesFromAnyPiecesAndSeveralFramesAtOnce)
{
    std::string big(70000, 'x');
    big[0] = 'a';
    big[69999] = 'z';
    std::string stream = EncodeWsFrame(1, "hello") + EncodeWsFrame(2, std::string(300, 'b')) +
                         EncodeWsFrame(1, big) + EncodeWsFrame(9, "") + EncodeWsFrame(1, "masked", true, true) +
                         EncodeWsFrame(0, "", false);
    // Step 1 splits each head and length field, 4096 spreads the 70000-byte payload over many
    // pieces, and the full size delivers six frames in a single Input.
    for (size_t step : {size_t(1), size_t(3), size_t(7), size_t(4096), stream.size()}) {
        std::vector<Decoded> frames;
        EXPECT_EQ(DecodeAll(stream, step, frames), RV_ERROR_PARTIAL_DATA) << step;
        ASSERT_EQ(frames.size(), 6u) << step;
        EXPECT_EQ(frames[0].payload, "hello");
        EXPECT_EQ(frames[1].opcode, 2);
        EXPECT_EQ(frames[1].payload, std::string(300, 'b'));
        EXPECT_EQ(frames[2].payload, big);
        EXPECT_EQ(frames[3].opcode, 9);
        EXPECT_EQ(frames[3].payload, "");
        EXPECT_EQ(frames[4].payload, "masked") << "a masked frame is unmasked";
        EXPECT_EQ(frames[5].opcode, 0);
        EXPECT_FALSE(frames[5].fin);
    }
}

TEST(WebSocketFrame, RefusesBrokenFrames)
{
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        const char* log;
    } cases[] = {
        {"RSV1", EncodeWsFrame(1, "x", true, false, 4), WS_STATUS_PROTOCOL_ERROR, nullptr},
        {"RSV2", EncodeWsFrame(1, "x", true, false, 2), WS_STATUS_PROTOCOL_ERROR, nullptr},
        {"RSV3", EncodeWsFrame(1, "x", true, false, 1), WS_STATUS_PROTOCOL_ERROR, nullptr},
        {"long ping", WsFrameHead(0x89, 126) + std::string(126, 'p'), WS_STATUS_PROTOCOL_ERROR,
         "CWebSocketFrame::Decode,illegal control frame longer than 125 bytes"},
        {"fragmented close", EncodeWsFrame(8, "", false), WS_STATUS_PROTOCOL_ERROR,
         "CWebSocketFrame::Decode,Control frames must not be fragmented."},
        // Refused on its length alone: none of the announced bytes follow.
        {"16 MiB + 1", WsFrameHead(0x82, CWebSocketFrame::kMaxPayloadLength + 1), WS_STATUS_MESSAGE_TOO_BIG,
         "CWebSocketFrame::Decode,frame too long, len=16777217"},
        {"2^63", WsFrameHead(0x82, 1ull << 63), WS_STATUS_MESSAGE_TOO_BIG, "frame too long"},
        {"all ones", WsFrameHead(0x81, ~0ull), WS_STATUS_MESSAGE_TOO_BIG, "frame too long"},
    };
    for (const Case& c : cases) {
        // A capture per case keeps a line logged by an earlier case from satisfying this one.
        LogCapture logs;
        std::vector<Decoded> frames;
        EXPECT_EQ(DecodeAll(c.bytes, c.bytes.size(), frames), c.result) << c.what;
        EXPECT_TRUE(frames.empty()) << c.what;
        if (c.log) {
            EXPECT_TRUE(logs.Contains(c.log)) << c.what;
        }
    }
    // The bound itself is accepted.
    std::vector<Decoded> frames;
    // The head comes without any payload, so a request for more data instead of a status code
    // shows that the length passed.
    std::string head = WsFrameHead(0x82, CWebSocketFrame::kMaxPayloadLength);
    EXPECT_EQ(DecodeAll(head, head.size(), frames), RV_ERROR_PARTIAL_DATA);
}

TEST(WebSocketFrame, CompleteFrameStaysUntilDecodeNext)
{
    CWebSocketFrame frame;
    std::string bytes = EncodeWsFrame(1, "one") + EncodeWsFrame(1, "two");
    CDataPackage data(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(frame.Input(data), RV_OK);
    // Decode on a completed frame reports it again without moving on to the second one, although
    // both arrived in the same Input.
    EXPECT_EQ(frame.Decode(), RV_OK);
    EXPECT_EQ(frame.GetPayload()->FlattenPackage(), "one");
    ASSERT_EQ(frame.DecodeNext(), RV_OK);
    EXPECT_EQ(frame.GetPayload()->FlattenPackage(), "two");
    EXPECT_EQ(frame.DecodeNext(), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(frame.GetPendingLength(), 0u);
}
