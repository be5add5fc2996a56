// The chunked body decoder on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ucbase/logcapture.h"
#include "httpparser.h"

namespace {

// Counts the completion callbacks, so a test can tell that the end was reported exactly once.
class Decoder : public CHttpChunkedDecoderBase {
public:
    int lastChunks = 0;

    // Feeds the pieces in order; false at the first refusal.
    bool Feed(const std::vector<std::string>& inPieces, std::string& ioBody)
    {
        for (const auto& piece : inPieces) {
            uint32_t consumed = 0;
            if (!HandleChunkedContent(piece.data(), static_cast<uint32_t>(piece.size()), ioBody, consumed))
                return false;
            // Bytes of an unfinished chunk count as consumed although they are not in the body
            // yet.
            EXPECT_EQ(consumed, piece.size());
        }
        return true;
    }

protected:
    void OnChunkedComplete() override { ++lastChunks; }
};

// The cuts fall inside the data and between CR and LF, so the decoder must carry its state from
// call to call.
TEST(Chunked, DecodesSplitsAlike)
{
    const std::vector<std::vector<std::string>> splits = {
        {"4\r\nWiki\r\n0\r\n\r\n"},
        {"4", "\r\nWi", "ki\r\n0\r\n\r\n"},
        {"4\r", "\nWiki\r", "\n0\r\n\r", "\n"},
    };
    for (const auto& pieces : splits) {
        CSmartPointer<Decoder> d(new Decoder());
        std::string body;
        ASSERT_TRUE(d->Feed(pieces, body));
        EXPECT_EQ(body, "Wiki");
        EXPECT_EQ(d->GetState(), CHttpChunkedDecoderBase::STATE_DONE);
        EXPECT_EQ(d->lastChunks, 1);
    }
}

// The size 1A is hexadecimal for the 26 letters, and the extension after ";" is skipped. Blanks
// before the second size are accepted. Bytes after the end are consumed but never reach the body.
TEST(Chunked, EveryByteSeparately)
{
    const std::string text = "1A;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n  3\r\nxyz\r\n0\r\nX-Trailer: 1\r\n\r\nignored";
    CSmartPointer<Decoder> d(new Decoder());
    std::string body;
    for (char c : text)
        ASSERT_TRUE(d->Feed({std::string(1, c)}, body));
    EXPECT_EQ(body, "abcdefghijklmnopqrstuvwxyzxyz");
    EXPECT_EQ(d->GetState(), CHttpChunkedDecoderBase::STATE_DONE);
    std::string trailer;
    EXPECT_TRUE(d->GetTrailers().GetHeader(HttpAtom("X-Trailer"), trailer));
    EXPECT_EQ(trailer, "1");
}

TEST(Chunked, ChunkReachesTheBodyOnlyWhole)
{
    CSmartPointer<Decoder> d(new Decoder());
    std::string body;
    // Three of six bytes have arrived, so the decoder holds them back and the body stays empty.
    ASSERT_TRUE(d->Feed({"6\r\nabc"}, body));
    EXPECT_EQ(body, "");
    ASSERT_TRUE(d->Feed({"def\r\n"}, body));
    EXPECT_EQ(body, "abcdef");
    EXPECT_EQ(d->GetState(), CHttpChunkedDecoderBase::STATE_SIZE);
}

TEST(Chunked, BareLineFeedsAndEmptySizeLine)
{
    CSmartPointer<Decoder> d(new Decoder());
    std::string body;
    // A bare LF ends a size line; an empty size line reads as the last chunk.
    ASSERT_TRUE(d->Feed({"2\nab\r\n\n\n"}, body));
    // Of the last two line feeds, the first is the empty size line and the second is the blank
    // line that ends the trailers.
    EXPECT_EQ(body, "ab");
    EXPECT_EQ(d->GetState(), CHttpChunkedDecoderBase::STATE_DONE);
}

// Chunk data must be followed by exactly CR and LF. The size 100000000 is 2^32 and does not fit 32
// bits; 4000001 is 67108865, one byte over 64 MiB, and is refused before any data arrives.
TEST(Chunked, FramingErrorsTable)
{
    struct Case {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        {"zz\r\n", "CHttpChunkedDataDecoder::HandleChunkedContent, sscanf() failed! str=zz"},
        {"3\r\nabcX\r\n", "CHttpChunkedDataDecoder::HandleChunkedContent,*inBuf != '\r', inBuf=X"},
        {"3\r\nabc\rX", "CHttpChunkedDataDecoder::HandleChunkedContent,*inBuf != '\n', inBuf=X"},
        {"100000000\r\n", "sscanf() failed"},
        {"4000001\r\n", "chunk too large. size=67108865"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        CSmartPointer<Decoder> d(new Decoder());
        std::string body;
        EXPECT_FALSE(d->Feed({c.text}, body)) << c.text;
        EXPECT_TRUE(log.Contains(c.log)) << c.text;
    }
}

// The line has no end, so the refusal must come from its length alone; this bounds what the
// decoder buffers.
TEST(Chunked, OverlongSizeLineIsRefused)
{
    CSmartPointer<Decoder> d(new Decoder());
    std::string body;
    std::string line = "1;" + std::string(CHttpChunkedDecoderBase::kMaxLineLength, 'e');
    EXPECT_FALSE(d->Feed({line}, body));
}

TEST(Chunked, EmptyAndNullInput)
{
    LogCapture log;
    CSmartPointer<Decoder> d(new Decoder());
    std::string body;
    // Starts at 7 so that the zero below shows that the call wrote it.
    uint32_t consumed = 7;
    EXPECT_TRUE(d->HandleChunkedContent(nullptr, 0, body, consumed));
    EXPECT_EQ(consumed, 0u);
    EXPECT_FALSE(d->HandleChunkedContent(nullptr, 3, body, consumed));
    // The text is matched with its number, so a change to that prefix in the decoder needs the
    // same change here.
    EXPECT_TRUE(log.Contains("httpchunkeddatadecoder:30 Assert failed: inBuf"));
}

TEST(Chunked, LargeChunkAcrossManyBlocks)
{
    CSmartPointer<Decoder> d(new Decoder());
    std::string payload(300000, 'q');
    // The pattern repeats every 26 bytes and 1460 is not a multiple of 26, so a lost or repeated
    // block would show in the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + i % 26);
    char size[16];
    snprintf(size, sizeof(size), "%zx", payload.size());
    std::string text = std::string(size) + "\r\n" + payload + "\r\n0\r\n\r\n";
    std::string body;
    for (size_t pos = 0; pos < text.size(); pos += 1460)
        ASSERT_TRUE(d->Feed({text.substr(pos, 1460)}, body));
    EXPECT_EQ(body, payload);
    EXPECT_EQ(d->GetState(), CHttpChunkedDecoderBase::STATE_DONE);
}

}  // namespace
