// The response parser fed with blocks the way a connection delivers them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ucbase/logcapture.h"
#include "httpparser.h"

namespace {

// Stands in for the object that the parser notifies. Counting the calls shows that a response is
// completed exactly once, however its bytes were split.
struct Owner {
    int completions = 0;
    void OnResponseComplete() { ++completions; }
};

// One parser with the header manager it fills and the owner it notifies. The tests push blocks in
// with Feed and take the body out with Content.
class ParserFixture {
public:
    ParserFixture() : parser(header, &owner) {}

    // Feeds one block; what the parser left unread is returned in ioRest.
    int Feed(const std::string& inBlock, std::string* outRest = nullptr)
    {
        CDataPackage data(static_cast<uint32_t>(inBlock.size()), inBlock.data(), 0, static_cast<uint32_t>(inBlock.size()));
        int rv = parser.Parse(data);
        // Parse consumes the package as it reads, so flattening it afterwards yields just the
        // bytes the parser did not use.
        if (outRest)
            *outRest = data.FlattenPackage();
        return rv;
    }

    std::string Content()
    {
        // GetContent can succeed and still leave the pointer null when there is no body, which
        // becomes an empty string here. A package that is handed out belongs to the caller and
        // must be destroyed after its text is copied.
        CDataPackage* content = nullptr;
        EXPECT_EQ(parser.GetContent(content), 0);
        if (!content)
            return std::string();
        std::string text = content->FlattenPackage();
        content->DestroyPackage();
        return text;
    }

    // The parser is given the owner and the header, so both are declared before it: they are built
    // earlier and destroyed later.
    Owner owner;
    CHttpResponseHeaderMgr header;
    CHttpParserT<CHttpResponseHeaderMgr, Owner> parser;
};

TEST(HttpParser, WholeResponseInOneBlock)
{
    ParserFixture f;
    EXPECT_EQ(f.Feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), 0);
    EXPECT_TRUE(f.parser.IsFinished());
    EXPECT_EQ(f.owner.completions, 1);
    EXPECT_EQ(f.header.GetStatus(), 200);
    EXPECT_EQ(f.Content(), "hello");
}

// Every split point, also between CR and LF, parses as one block does.
TEST(HttpParser, AnySplitParsesLikeOneBlock)
{
    // One body is framed by length, the other by chunks, with a chunk extension (";x=y") and a
    // trailer ("T: 1") that must not reach the body: 4 bytes "Wiki" and 5 bytes "pedia" give
    // "Wikipedia".
    const std::vector<std::string> responses = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A: 1\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;x=y\r\npedia\r\n0\r\nT: 1\r\n\r\n",
    };
    for (const auto& text : responses) {
        // The cut leaves at least one byte on each side, so the first block is never complete and
        // must report partial data.
        for (size_t cut = 1; cut < text.size(); ++cut) {
            ParserFixture f;
            int first = f.Feed(text.substr(0, cut));
            EXPECT_EQ(first, RV_ERROR_PARTIAL_DATA) << "cut " << cut;
            EXPECT_EQ(f.Feed(text.substr(cut)), 0) << "cut " << cut;
            ASSERT_TRUE(f.parser.IsFinished()) << "cut " << cut;
            EXPECT_EQ(f.Content(), text.find("chunked") != std::string::npos ? "Wikipedia" : "hello") << "cut " << cut;
            EXPECT_EQ(f.owner.completions, 1) << "cut " << cut;
        }
    }
}

TEST(HttpParser, ByteByByte)
{
    const std::string text = "HTTP/1.1 206 Partial\r\nContent-Length: 3\r\n\r\nabc";
    ParserFixture f;
    // Stops before the last byte: only that byte may turn the result from partial data to 0.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        ASSERT_EQ(f.Feed(text.substr(i, 1)), RV_ERROR_PARTIAL_DATA) << i;
    EXPECT_EQ(f.Feed(text.substr(text.size() - 1)), 0);
    EXPECT_EQ(f.header.GetStatus(), 206);
    EXPECT_EQ(f.Content(), "abc");
}

TEST(HttpParser, LineFeedWithoutCarriageReturnFails)
{
    LogCapture log;
    ParserFixture f;
    // The parser is stricter than the header manager, whose ParseLine takes "X-Bare: 1" with a
    // lone line feed. Here such a line end fails the whole response.
    EXPECT_EQ(f.Feed("HTTP/1.1 200 OK\nContent-Length: 0\r\n\r\n"), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("CHttpParserT::ParseHead, not \"\\r\\n\"!,pszBuf=HTTP/1.1 200 OK"));
}

TEST(HttpParser, SurplusAfterContentLengthStaysInThePackage)
{
    LogCapture log;
    ParserFixture f;
    std::string rest;
    // Eight body bytes arrive for a length of 5: the first five become the content, and "678"
    // stays in the package for the caller.
    EXPECT_EQ(f.Feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n12345678", &rest), 0);
    EXPECT_EQ(f.Content(), "12345");
    EXPECT_EQ(rest, "678");
    EXPECT_TRUE(log.Contains("CHttpParserT::HandleContent, m_contentRead=8 > m_contentLength=5"));
}

TEST(HttpParser, BodylessStatusesCompleteAtTheHead)
{
    // No body follows these statuses, so the parser has to finish at the blank line. If it trusted
    // the length of 10, it would wait for bytes that never come.
    for (const char* status : {"204 No Content", "304 Not Modified", "205 Reset Content"}) {
        ParserFixture f;
        std::string rest;
        EXPECT_EQ(f.Feed(std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 10\r\n\r\n", &rest), 0) << status;
        EXPECT_TRUE(f.parser.IsFinished()) << status;
        EXPECT_EQ(f.Content(), "") << status;
    }
}

TEST(HttpParser, NoContentOptionIgnoresTheLength)
{
    ParserFixture f;
    // Fits answers such as the one to a HEAD request, whose Content-Length describes a body that
    // is not sent. The bytes "xy" therefore stay unread.
    f.parser.SetNoContent(true);
    std::string rest;
    EXPECT_EQ(f.Feed("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nxy", &rest), 0);
    EXPECT_TRUE(f.parser.IsFinished());
    EXPECT_EQ(rest, "xy");
    // Reset clears the state of a response but keeps this option, so it must be switched off
    // explicitly when the next answer has a body.
    f.parser.Reset();
    EXPECT_TRUE(f.parser.GetNoContent());
}

// Neither Content-Length nor chunked: the body runs to the end of the
// connection, however many blocks it takes.
TEST(HttpParser, CloseDelimitedBodyIsReadUntilClose)
{
    ParserFixture f;
    // Without a length or chunks no block can be known to be the last, so each one reports partial
    // data until the caller announces the close.
    EXPECT_EQ(f.Feed("HTTP/1.0 200 OK\r\n\r\nfirst "), RV_ERROR_PARTIAL_DATA);
    EXPECT_TRUE(f.parser.IsUntilClose());
    EXPECT_EQ(f.Feed("second "), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(f.Feed("third"), RV_ERROR_PARTIAL_DATA);
    EXPECT_FALSE(f.parser.IsFinished());
    // Only the caller knows that the connection has ended. This call completes the response and
    // notifies the owner, and a second call returns false because nothing is left to finish.
    EXPECT_TRUE(f.parser.FinishAtClose());
    EXPECT_TRUE(f.parser.IsFinished());
    EXPECT_EQ(f.owner.completions, 1);
    EXPECT_EQ(f.Content(), "first second third");
    EXPECT_FALSE(f.parser.FinishAtClose());
}

TEST(HttpParser, UpgradeAnswerLeavesTheFollowingBytesUnread)
{
    ParserFixture f;
    std::string rest;
    // Unlike the other 1xx answers, 101 is final: what follows belongs to the new protocol and
    // must be left for it. In the literal, the hex escape ends at the "h" because that is not a
    // hex digit.
    EXPECT_EQ(f.Feed("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n\x81\x02hi", &rest), 0);
    EXPECT_TRUE(f.parser.IsFinished());
    EXPECT_FALSE(f.parser.IsUntilClose());
    EXPECT_EQ(rest, "\x81\x02hi");
}

// Interim answers are read and dropped wherever the blocks split them: the
// response is the final one, with its own headers only.
TEST(HttpParser, InterimAnswersAreSkippedForTheFinalOne)
{
    struct Case {
        std::string interim;
        std::string final;
        int status;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n", 404, "no"},
        // Headers an interim answer may carry, even a length, frame nothing.
        {"HTTP/1.1 199 Whatever\r\nContent-Length: 3\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
    };
    for (const Case& c : cases) {
        const std::string text = c.interim + c.final;
        // Here the cut may equal the whole size, so the last round feeds everything in one block
        // and has no second part.
        for (size_t cut = 1; cut <= text.size(); ++cut) {
            ParserFixture f;
            std::string rest;
            int first = f.Feed(text.substr(0, cut), &rest);
            if (cut < text.size()) {
                EXPECT_EQ(first, RV_ERROR_PARTIAL_DATA) << "cut " << cut;
                EXPECT_EQ(f.Feed(text.substr(cut), &rest), 0) << "cut " << cut;
            } else {
                EXPECT_EQ(first, 0);
            }
            ASSERT_TRUE(f.parser.IsFinished()) << text << " cut " << cut;
            EXPECT_EQ(f.header.GetStatus(), c.status) << "cut " << cut;
            EXPECT_EQ(f.Content(), c.body) << "cut " << cut;
            EXPECT_EQ(rest, "") << "cut " << cut;
            std::string value;
            // Link came only with the 103 answer, so finding it here would mean that interim
            // headers leak into the final response.
            EXPECT_FALSE(f.header.GetHeader(HttpAtom("Link"), value)) << "cut " << cut;
            // Interim answers do not notify the owner, so even three of them before the final
            // answer give one completion.
            EXPECT_EQ(f.owner.completions, 1) << "cut " << cut;
        }
    }
}

TEST(HttpParser, PartCallbackHandsOutOnlyNewBytes)
{
    ParserFixture f;
    // In this mode Parse returns 0 for a block that brings body bytes, even if the response is not
    // finished, and GetContent may be called early. Each call takes out what has come since the
    // last one, so the 9 bytes arrive as three parts and a further call gives nothing.
    f.parser.SetPartCallback(true);
    EXPECT_EQ(f.Feed("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"), 0);
    EXPECT_EQ(f.Content(), "abc");
    EXPECT_EQ(f.Feed("def"), 0);
    EXPECT_EQ(f.Content(), "def");
    EXPECT_FALSE(f.parser.IsFinished());
    EXPECT_EQ(f.Feed("ghi"), 0);
    EXPECT_TRUE(f.parser.IsFinished());
    EXPECT_EQ(f.Content(), "ghi");
    EXPECT_EQ(f.Content(), "");
}

TEST(HttpParser, ContentBeforeCompletionIsRefused)
{
    LogCapture log;
    ParserFixture f;
    // Without the part callback, three of nine bytes are not handed out: GetContent logs the
    // assertion, returns RV_ERROR_NOT_READY and leaves the pointer null.
    EXPECT_EQ(f.Feed("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"), RV_ERROR_PARTIAL_DATA);
    CDataPackage* content = nullptr;
    EXPECT_EQ(f.parser.GetContent(content), RV_ERROR_NOT_READY);
    EXPECT_EQ(content, nullptr);
    EXPECT_TRUE(log.Contains("parsehttpheader:64 Assert failed: m_finished || m_bPartCallback"));
}

TEST(HttpParser, ResetStartsTheNextResponse)
{
    ParserFixture f;
    ASSERT_EQ(f.Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"), 0);
    EXPECT_EQ(f.Content(), "abc");
    // Reset drops the chunked decoder, the headers and the old body, so the next answer can use a
    // length instead. The owner's count is not touched and therefore reaches 2.
    f.parser.Reset();
    EXPECT_EQ(f.parser.GetChunkedDecoder(), nullptr);
    EXPECT_EQ(f.header.GetStatus(), -1);
    ASSERT_EQ(f.Feed("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"), 0);
    EXPECT_EQ(f.header.GetStatus(), 404);
    EXPECT_EQ(f.Content(), "no");
    EXPECT_EQ(f.owner.completions, 2);
}

TEST(HttpParser, OverlongHeadLineFailsBeforeItIsKept)
{
    ParserFixture f;
    // This line never gets its end, so the parser must check the length while it is still
    // collecting.
    ASSERT_EQ(f.Feed("HTTP/1.1 200 OK\r\nX-Long: "), RV_ERROR_PARTIAL_DATA);
    std::string piece(4096, 'a');
    int rv = RV_ERROR_PARTIAL_DATA;
    size_t fed = 0;
    // The factor of 10 only stops the loop if the parser never refuses the line.
    while (rv == RV_ERROR_PARTIAL_DATA && fed < 10 * CHttpHeaderMgr::kMaxLineLength) {
        rv = f.Feed(piece);
        fed += piece.size();
    }
    EXPECT_EQ(rv, RV_ERROR_FAILURE);
    // The refusal must come at the latest with the block that crosses the limit, so at most one
    // piece more than the limit is ever fed.
    EXPECT_LE(fed, CHttpHeaderMgr::kMaxLineLength + piece.size());
}

TEST(HttpParser, ChainedBlocksAreWalkedInOrder)
{
    ParserFixture f;
    // The blocks split a header name ("Content-Le" and "ngth") and the body ("ab" and "cd"), so
    // the parser has to carry its state from one block of the chain to the next.
    std::string a = "HTTP/1.1 200 OK\r\nContent-Le";
    std::string b = "ngth: 4\r\n\r\nab";
    std::string c = "cdEXTRA";
    CDataPackage first(static_cast<uint32_t>(a.size()), a.data(), 0, static_cast<uint32_t>(a.size()));
    CDataPackage* second = CDataPackage(static_cast<uint32_t>(b.size()), b.data(), 0, static_cast<uint32_t>(b.size())).DuplicatePackage();
    CDataPackage* third = CDataPackage(static_cast<uint32_t>(c.size()), c.data(), 0, static_cast<uint32_t>(c.size())).DuplicatePackage();
    second->Append(third);
    first.Append(second);
    EXPECT_EQ(f.parser.Parse(first), 0);
    EXPECT_EQ(f.Content(), "abcd");
    // The length of 4 is used up inside the third block. Flattening walks the whole chain, so it
    // has to come before that chain is released.
    EXPECT_EQ(first.FlattenPackage(), "EXTRA");
    // The first package is a local object, so only the duplicated part of the chain is released by
    // hand, through its head.
    second->DestroyPackage();
}

}  // namespace
