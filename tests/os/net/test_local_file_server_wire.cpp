// The loopback file server's requests as bytes on one connection: what it
// reads past, what it refuses, and when a connection ends.
#include "os/net/LocalFileServer.h"
#include "tests/os/net/NetTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using os::net::LocalFileServer;

struct Reply {
    std::string head;
    std::string body;
    std::string field(const std::string& name) const {
        const size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return std::string();
        const size_t value = at + 4 + name.size();
        return head.substr(value, head.find("\r\n", value) - value);
    }
    std::string status() const { return head.substr(9, 3); }
};

class LocalFileServerWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        nettest::writeFile(folder_.filePath("a.bin"), QByteArray(1000, 'a'));
        nettest::writeFile(folder_.filePath("empty"), QByteArray());
        server_.mountFolder("/", folder_.path(), 0s);
        ASSERT_FALSE(server_.start(0).has_value());
        fd_ = nettest::connectedSocket(server_.port());
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    void send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // The next reply; its body as long as its Content-Length, none for a
    // reply to HEAD or a "100 Continue".
    Reply next(bool headOnly = false) {
        Reply reply;
        size_t headEnd;
        while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!receive())
                return reply;
        }
        reply.head = pending_.substr(0, headEnd + 2);
        pending_.erase(0, headEnd + 4);
        const std::string length = reply.field("Content-Length");
        const size_t bodyLength = headOnly || length.empty() ? 0 : std::stoul(length);
        while (pending_.size() < bodyLength) {
            if (!receive())
                return reply;
        }
        reply.body = pending_.substr(0, bodyLength);
        pending_.erase(0, bodyLength);
        return reply;
    }

    // Whether the server closed the connection with nothing more sent.
    bool closedAfterReply() {
        if (!pending_.empty())
            return false;
        char byte;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }

    QTemporaryDir folder_;
    LocalFileServer server_;
    int fd_ = -1;

private:
    bool receive() {
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending_.append(buffer, size_t(n));
        return true;
    }

    std::string pending_;
};

// After a request whose end cannot be told (a head that cannot be read, a
// chunked body, which the server does not read) or that asks for it, the
// reply says the connection closes, and it does: nothing after it is read
// as a request.
TEST_F(LocalFileServerWireTest, ARequestThatLeavesTheRestUnknownOrAsksForItEndsItsConnection) {
    struct Case {
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"GARBAGE\r\n\r\n", "400"},
        {"GET /a.bin HTTP/1.1\nHost: x\n\n", "400"},
        {"GET /a.bin HTTP/2.0\r\n\r\n", "400"},
        {"get /a.bin HTTP/1.1\r\n\r\n", "400"},
        {"GET /a.bin HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc", "400"},
        {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "414"},
        {"GET /a.bin HTTP/1.1\r\nX: " + std::string(9000, 'b') + "\r\n\r\n", "400"},
        // Lines each short enough, a head longer than the server takes.
        {"GET /a.bin HTTP/1.1\r\n" + std::string("X: ") + std::string(6000, 'c') + "\r\nY: " + std::string(6000, 'c') +
             "\r\nZ: " + std::string(6000, 'c') + "\r\n\r\n",
         "400"},
        {"GET /a.bin HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\nGET /a.bin HTTP/1.1\r\n\r\n",
         "200"},
        {"GET /a.bin HTTP/1.1\r\nConnection: close\r\n\r\nGET /a.bin HTTP/1.1\r\n\r\n", "200"},
        {"GET /a.bin HTTP/1.0\r\n\r\n", "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 60));
        if (fd_ < 0)
            fd_ = nettest::connectedSocket(server_.port());
        ASSERT_GE(fd_, 0);
        send(c.request);
        const Reply reply = next();
        EXPECT_EQ(reply.status(), c.status) << reply.head;
        EXPECT_EQ(reply.field("Connection"), "close") << reply.head;
        EXPECT_EQ(reply.field("Keep-Alive"), "") << reply.head;
        if (std::string(c.status) == "200") {
            EXPECT_EQ(reply.body, std::string(1000, 'a'));
        }
        EXPECT_TRUE(closedAfterReply());
        ::close(fd_);
        fd_ = -1;
    }
}

// A body after a request is read past, whatever the method: the request
// after it on the connection is answered as it was sent. A client that
// waits to be asked for its body is asked first.
TEST_F(LocalFileServerWireTest, ABodyIsReadPastAndTheNextRequestAnswered) {
    struct Case {
        std::string head;
        std::string body;
        bool continues;
        const char* status;
    };
    const Case cases[] = {
        {"GET /a.bin HTTP/1.1\r\nContent-Length: 3\r\n\r\n", "abc", false, "200"},
        {"POST /a.bin HTTP/1.1\r\nContent-Length: 5\r\n\r\n", "GET /", false, "404"},
        {"PUT /a.bin HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n", "abcd", true, "404"},
        {"OPTIONS /a.bin HTTP/1.1\r\n\r\n", "", false, "404"},
        {"DELETE /a.bin HTTP/1.1\r\ncontent-length: 0\r\n\r\n", "", false, "404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.substr(0, 40));
        send(c.head);
        if (c.continues) {
            const Reply asked = next(true);
            EXPECT_EQ(asked.head, "HTTP/1.1 100 Continue\r\n");
        }
        send(c.body + "GET /empty HTTP/1.1\r\n\r\n");
        const Reply reply = next();
        EXPECT_EQ(reply.status(), c.status) << reply.head;
        EXPECT_EQ(reply.field("Keep-Alive"), "timeout=5, max=1000");
        const Reply after = next();
        EXPECT_EQ(after.status(), "200") << after.head;
        EXPECT_EQ(after.field("Content-Length"), "0");
    }
}

// A Range value that is no byte range is refused, before the path is looked
// at; one whose ranges fit nothing names the file's size; several ranges
// get the whole file.
TEST_F(LocalFileServerWireTest, RefusesRangeValuesThatAreNoneAndNamesTheSizeWhenNoRangeFits) {
    struct Case {
        const char* path;
        const char* range;
        const char* status;
        const char* contentRange;
        size_t length;
    };
    const Case cases[] = {
        {"/a.bin", "items=0-3", "416", "", 0},
        {"/a.bin", "bytes=9-3", "416", "", 0},
        {"/a.bin", "bytes=0-1x", "416", "", 0},
        {"/a.bin", "bytes= 0-1", "416", "", 0},
        {"/missing", "bytes=9-3", "416", "", 0},
        {"/a.bin", "bytes=-", "416", "bytes */1000", 0},
        {"/a.bin", "bytes=1000-", "416", "bytes */1000", 0},
        {"/a.bin", "bytes=0-1, 5-6", "200", "", 1000},
        {"/a.bin", "bytes=0-1,\t5-6", "200", "", 1000},
        {"/a.bin", "bytes=2-4 ", "206", "bytes 2-4/1000", 3},
        {"/a.bin", "bytes=990-99999999999999999", "206", "bytes 990-999/1000", 10},
        {"/missing", "bytes=0-1", "404", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        send(std::string("GET ") + c.path + " HTTP/1.1\r\nRange: " + c.range + "\r\n\r\n");
        const Reply reply = next();
        EXPECT_EQ(reply.status(), c.status) << reply.head;
        EXPECT_EQ(reply.field("Content-Range"), c.contentRange) << reply.head;
        EXPECT_EQ(reply.body.size(), c.length);
        EXPECT_EQ(reply.field("Keep-Alive"), "timeout=5, max=1000");
    }
}

}  // namespace
