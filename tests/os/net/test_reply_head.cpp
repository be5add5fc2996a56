// The reply head as the HTTP client reads it from libcurl, line by line:
// the declared length as a decimal count, header names and values as sent.
#include "os/net/CurlEasy.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <optional>
#include <string>

namespace {

using os::net::detail::ReplyHead;

bool take(ReplyHead& head, const std::string& line) { return head.take(line.data(), line.size()); }

ReplyHead headWith(const std::string& lines) {
    ReplyHead head;
    take(head, "HTTP/1.1 200 OK\r\n");
    std::string::size_type start = 0;
    while (start < lines.size()) {
        const std::string::size_type end = lines.find("\r\n", start);
        take(head, lines.substr(start, end + 2 - start));
        start = end + 2;
    }
    take(head, "\r\n");
    return head;
}

TEST(ReplyHeadTest, TheDeclaredLengthReadsAsADecimalCount) {
    struct Case {
        const char* value;
        std::optional<qint64> length;
    };
    const Case cases[] = {
        {"47", 47},
        {"0", 0},
        {"007", 7},
        {"  12 ", 12},  // the value is trimmed first
        {"+5", 5},
        {"-0", 0},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"+", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const ReplyHead head = headWith(std::string("Content-Length:") + c.value + "\r\n");
        EXPECT_TRUE(head.complete) << c.value;
        EXPECT_EQ(head.contentLength(), c.length) << '"' << c.value << '"';
        // As the header reader of the byte arrays reads it.
        bool ok = false;
        const qint64 asRead = QByteArray(c.value).trimmed().toLongLong(&ok);
        EXPECT_EQ(head.contentLength(), ok && asRead >= 0 ? std::optional<qint64>(asRead) : std::nullopt) << c.value;
    }
}

TEST(ReplyHeadTest, TheFirstLengthCountsAndAnInterimHeadIsForgotten) {
    ReplyHead head;
    EXPECT_FALSE(take(head, "HTTP/1.1 100 Continue\r\n"));
    EXPECT_FALSE(take(head, "Content-Length: 3\r\n"));
    EXPECT_FALSE(take(head, "\r\n"));
    EXPECT_FALSE(take(head, "HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(head.contentLength(), std::nullopt);
    EXPECT_FALSE(take(head, "content-length: 9\r\n"));
    EXPECT_FALSE(take(head, "Content-Length: 4\r\n"));
    EXPECT_TRUE(take(head, "\r\n"));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.contentLength(), 9);
}

TEST(ReplyHeadTest, NamesAndValuesStayAsSent) {
    const ReplyHead head = headWith(
        "Content-Type: application/json\r\n"
        "content-type: text/plain\r\n"
        "CONTENT-LENGTH:5\r\n"
        "Keep-Alive:  timeout=5, max=100  \r\n"
        "X-Request-Id: a:b\r\n"
        "Date: \r\n");
    const QList<QPair<QByteArray, QByteArray>> expected = {
        {"Content-Type", "application/json"}, {"content-type", "text/plain"}, {"CONTENT-LENGTH", "5"},
        {"Keep-Alive", "timeout=5, max=100"},  {"X-Request-Id", "a:b"},       {"Date", ""},
    };
    EXPECT_EQ(head.headers, expected);
    EXPECT_EQ(head.contentLength(), 5);
    EXPECT_EQ(head.header("KEEP-ALIVE"), "timeout=5, max=100");
    // A name kept by the reader is a value of its own: changing a copy
    // leaves every other reply's name alone.
    QByteArray name = head.headers.first().first;
    name[0] = 'X';
    EXPECT_EQ(headWith("Content-Type: a\r\n").headers.first().first, "Content-Type");
}

}  // namespace
