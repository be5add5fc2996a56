// The demo school's IM service: it answers while the thread that owns it is
// blocked, serves the demo history after the asked message number, confirms
// sends and lets the teacher answer in the teacher's chat; the test school
// and the demo-school program hand it out with the history's media.
#include "demo/HlsLessons.h"
#include "demo/ImService.h"
#include "demo/ImSocketServer.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

using demo::ImSocketServer;

// A WebSocket client that blocks its thread on every read: while it waits,
// the test's thread handles no events, so every answer comes from the
// server's own thread.
class BlockingClient {
public:
    // Closes the socket if one was opened, without a closing frame first. Pass clients by
    // reference: a copy would close the same descriptor a second time.
    ~BlockingClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Connects over loopback and does the WebSocket upgrade by hand. `target` is the path with its
    // query, starting with '/'. Call it once for each object, since a second call would overwrite
    // fd_. When a step fails, the socket stays in fd_ for the destructor to close.
    bool open(quint16 port, const std::string& target) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port and address go into the structure in network byte order; without htons the port's
        // two bytes would be swapped on a little-endian machine.
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        // The closing blank line ends the request's head. A fixed key is enough here, because the
        // accept value in the server's answer is not compared.
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!writeAll(request))
            return false;
        // The head, a byte at a time, so that no frame is read with it.
        std::string head;
        // The size test has to come first: with fewer than 4 bytes, head.size() - 4 would wrap
        // around and compare() would throw.
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
            char byte = 0;
            // The cap of about 4 KB ends the loop when the answer has no blank line.
            if (!readExact(&byte, 1) || head.size() > 4096)
                return false;
            head += byte;
        }
        // rfind with position 0 tests the beginning alone. Any status but 101 means the server
        // refused the upgrade.
        return head.rfind("HTTP/1.1 101", 0) == 0;
    }

    // Writes one complete text frame. Clients have to mask what they send, so the mask bit is set
    // and the payload XORed. Two length bytes are the largest form written, so a payload has to
    // stay below 65536 bytes.
    bool sendText(const QString& text) {
        const QByteArray payload = text.toUtf8();
        // 0x80 marks the frame as the last of its message and 1 is the opcode for text.
        std::string frame = {char(0x81)};
        // Up to 125 the length fits beside the mask bit: 5 bytes give 0x85.
        if (payload.size() < 126) {
            frame += char(0x80 | payload.size());
        } else {
            // The value 126 announces a 16-bit length, high byte first: 300 bytes are written as
            // 0xFE 0x01 0x2C.
            frame += char(0x80 | 126);
            frame += char((payload.size() >> 8) & 0xff);
            frame += char(payload.size() & 0xff);
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        // The count is given because the array has no terminating zero. The mask has to stand
        // between the length and the payload.
        frame.append(mask, 4);
        // The four mask bytes repeat over the payload, counted from its first byte: 'a' (0x61) at
        // position 0 goes out as 0x61 ^ 0x12 = 0x73.
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame += char(payload.at(i) ^ mask[i % 4]);
        return writeAll(frame);
    }

    bool sendJson(const QJsonObject& object) {
        return sendText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

    // The next text frame as a JSON object; none when the connection ends
    // or nothing comes within the bound.
    std::optional<QJsonObject> readJson() {
        // Runs until a text frame comes. Other frames, such as a ping, are read in full and passed
        // over without an answer; a close frame ends the reading.
        for (;;) {
            unsigned char head[2];
            if (!readExact(reinterpret_cast<char*>(head), 2))
                return std::nullopt;
            // The low 7 bits hold the length or the marks 126 and 127. No mask is read after it,
            // since servers send their frames unmasked.
            uint64_t length = head[1] & 0x7f;
            if (length >= 126) {
                unsigned char extended[8];
                // 126 is followed by a 2-byte length and 127 by an 8-byte one.
                const int bytes = length == 126 ? 2 : 8;
                if (!readExact(reinterpret_cast<char*>(extended), bytes))
                    return std::nullopt;
                length = 0;
                // The length comes high byte first: 0x01 0x2C gives (1 << 8) | 0x2C = 300.
                for (int i = 0; i < bytes; ++i)
                    length = (length << 8) | extended[i];
            }
            // The payload is taken off the socket before the opcode is looked at. Passing over a
            // frame without this would leave its bytes to be read as the next frame's head.
            std::string payload(length, '\0');
            if (length > 0 && !readExact(payload.data(), length))
                return std::nullopt;
            // The final-frame bit is masked off, so each text frame counts as a whole message.
            const int opcode = head[0] & 0x0f;
            if (opcode == 0x8)
                return std::nullopt;
            // Text that is not a JSON object gives an empty object, which callers can tell from
            // the nullopt of an ended connection.
            if (opcode == 0x1)
                return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
        }
    }

private:
    // send() may take just a part of the bytes, so the loop goes on from where it stopped.
    bool writeAll(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // With MSG_NOSIGNAL a connection the server has closed gives an error return;
            // otherwise SIGPIPE would end the whole test program.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    // Fills `into` with exactly `size` bytes or fails. A frame can arrive in several pieces, so
    // one recv() is not enough.
    bool readExact(char* into, size_t size) {
        size_t got = 0;
        while (got < size) {
            // Built anew for each wait, so the 10 seconds bound one gap between pieces and not the
            // read as a whole.
            pollfd ready{fd_, POLLIN, 0};
            // A bound for a broken server only: answers come at once.
            if (::poll(&ready, 1, 10000) != 1)
                return false;
            const ssize_t n = ::recv(fd_, into + got, size - got, 0);
            // 0 means that the server closed the connection, a negative value an error. In both
            // cases a half-read frame is given up.
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    // -1 stands for no socket, and the destructor relies on it when open() was not called.
    int fd_ = -1;
};

// The school's address handed to startDemo(). The tests compare the texts it is filled into and
// fetch nothing from it.
const QString kBase = QStringLiteral("http://127.0.0.1:9");

// "cmd" is inserted last and so replaces a key of that name in `keys`. The tests also build
// expected replies with this and compare whole objects; the order of the keys does not matter for
// that.
QJsonObject command(const QString& cmd, const QJsonObject& keys = {}) {
    QJsonObject object = keys;
    object.insert(QStringLiteral("cmd"), cmd);
    return object;
}

// The body goes into "msg" as JSON text and not as a nested object, so a send holds JSON within
// JSON. bodyOf() undoes this. "toId" stays "7" for group sends too: the tests vary "convNo" alone.
QJsonObject sendCommand(const QString& convNo, const QJsonObject& body) {
    return command(QStringLiteral("send"),
                   {{QStringLiteral("toId"), QStringLiteral("7")},
                    {QStringLiteral("convNo"), convNo},
                    {QStringLiteral("msg"), QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))}});
}

// Builds a body from user 3 to user 7. The time is written in fixed notation with three decimals,
// so 1 becomes "1.000"; the default format of QString::number would turn seconds since the epoch
// into an exponent with six digits.
QJsonObject sentBody(const QString& type, const QString& content, double createdTime) {
    return {{QStringLiteral("t"), type},
            {QStringLiteral("b"), content},
            {QStringLiteral("i"), QStringLiteral("SENT-") + type},
            {QStringLiteral("v"), QStringLiteral("1")},
            {QStringLiteral("c"), QString::number(createdTime, 'f', 3)},
            {QStringLiteral("s"), QJsonObject{{QStringLiteral("id"), QStringLiteral("3")},
                                              {QStringLiteral("type"), QStringLiteral("user")}}},
            {QStringLiteral("d"), QJsonObject{{QStringLiteral("id"), QStringLiteral("7")},
                                              {QStringLiteral("type"), QStringLiteral("user")}}}};
}

// Expects "msg" to be a string. For a nested object toString() gives an empty text, and the result
// is an empty object.
QJsonObject bodyOf(const QJsonObject& message) {
    return QJsonDocument::fromJson(message.value(QStringLiteral("msg")).toString().toUtf8()).object();
}

// Asks for the offline messages after `lastMsgNo` and gathers the batches
// up to the finished one; the "fin" of each batch goes to `fins`.
QList<QJsonObject> offline(BlockingClient& client, const QString& lastMsgNo, QStringList* fins = nullptr) {
    // Collects messages across batches, in the order they arrive.
    QList<QJsonObject> messages;
    EXPECT_TRUE(client.sendJson(command(QStringLiteral("offlineMsg"), {{QStringLiteral("lastMsgNo"), lastMsgNo}})));
    // Each frame read here is taken for a batch, so nothing else may be pending on the connection
    // when the fetch starts. A "fin" other than "finished" means another batch follows.
    for (;;) {
        const std::optional<QJsonObject> batch = client.readJson();
        // ADD_FAILURE records the failure and lets the function return what it has so far; a fatal
        // ASSERT cannot be used in a function that returns a value.
        if (!batch) {
            ADD_FAILURE() << "the batches ended unfinished";
            return messages;
        }
        EXPECT_EQ(batch->value(QStringLiteral("cmd")).toString(), QStringLiteral("offlineMsg"));
        for (const QJsonValue& message : batch->value(QStringLiteral("msgs")).toArray())
            messages.append(message.toObject());
        const QString fin = batch->value(QStringLiteral("fin")).toString();
        if (fins)
            fins->append(fin);
        if (fin == QLatin1String("finished"))
            return messages;
    }
}

// Keeps order and duplicates, so comparing the lists checks the sequence as well as the content.
QStringList numbers(const QList<QJsonObject>& messages) {
    QStringList found;
    for (const QJsonObject& message : messages)
        found.append(message.value(QStringLiteral("msgNo")).toString());
    return found;
}

// Both ends are included: (10, 13) gives demo-10, demo-11, demo-12 and demo-13.
QStringList historyNumbers(int first, int last) {
    QStringList found;
    for (int n = first; n <= last; ++n)
        found.append(QStringLiteral("demo-%1").arg(n));
    return found;
}

// A demo-mode server of its own per test (an in-process thread, cheap to
// start): the teacher's answers of one test never reach another.
class DemoMode : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running, so tests of this fixture can
    // rely on a started server.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server_.startDemo(kBase, ImSocketServer::defaultHistoryFile(), &error)) << error.toStdString();
    }
    ImSocketServer& demoServer() { return server_; }

private:
    ImSocketServer server_;
};

// Opens the connection and takes the greeting off it, so that the next readJson() returns the
// answer to the test's first command. The server must have greetings switched on. A failed ASSERT
// returns from this helper and not from the calling test.
void connectTo(BlockingClient& client, ImSocketServer& server) {
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(client.open(server.port(), "/im?token=demo&clientName=x"));
    const std::optional<QJsonObject> greeting = client.readJson();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(*greeting, command(QStringLiteral("connected"), {{QStringLiteral("success"), true}}));
}

TEST(ImSocketServer, AnswersWhileTheThreadThatOwnsItIsBlocked) {
    ImSocketServer server;
    // Outside demo mode the test turns the greeting on itself, before the connection is made,
    // because connectTo() waits for it.
    server.setGreeting(true);
    BlockingClient client;
    connectTo(client, server);
    ASSERT_TRUE(client.sendJson(command(QStringLiteral("ping"))));
    EXPECT_EQ(client.readJson(), command(QStringLiteral("pong")));
    // What arrived is read from the server's thread as it stands.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.openConnectionCount(), 1);
    // The ping is the one frame sent so far; the upgrade request is not counted as a frame.
    EXPECT_EQ(server.frameCount(), 1);
    // Index 0 is this test's single connection, and the value comes from the query connectTo() put
    // in its target.
    EXPECT_EQ(server.connectionQuery(0).queryItemValue(QStringLiteral("clientName")), QStringLiteral("x"));
    // Outside demo mode an offline fetch and a send get no answer: the next
    // reply is the pong of the ping behind them.
    ASSERT_TRUE(client.sendJson(command(QStringLiteral("offlineMsg"), {{QStringLiteral("lastMsgNo"), QString()}})));
    // Both commands would bring replies in demo mode. Had either been answered here, that answer
    // would arrive ahead of the pong and fail the comparison.
    ASSERT_TRUE(client.sendJson(sendCommand(QStringLiteral("conv-3-7"), sentBody("text", "x", 1))));
    ASSERT_TRUE(client.sendJson(command(QStringLiteral("ping"))));
    EXPECT_EQ(client.readJson(), command(QStringLiteral("pong")));
    // Sends from the owner's thread go out on the newest connection.
    ASSERT_TRUE(server.sendJson(command(QStringLiteral("add"))));
    EXPECT_EQ(client.readJson(), command(QStringLiteral("add")));
}

// Fetches the whole history over the socket and checks its order, its batches and the shape of
// each kind of message.
TEST_F(DemoMode, TheDemoHistoryComesInBatchesWithTheSchoolsAddressFilledIn) {
    BlockingClient client;
    connectTo(client, demoServer());
    QStringList fins;
    // An empty last number asks for everything from the first message on.
    const QList<QJsonObject> history = offline(client, QString(), &fins);
    EXPECT_EQ(numbers(history), historyNumbers(1, 13));
    // The 13 messages come in two batches, and the last one alone says "finished".
    EXPECT_EQ(fins, (QStringList{"unfinished", "finished"}));

    QStringList bodyTypes;
    QStringList conversations;
    for (const QJsonObject& message : history) {
        // Every body travels as its JSON text.
        ASSERT_TRUE(message.value(QStringLiteral("msg")).isString());
        // bodyOf() works on text, so the fatal check above has to come before it.
        const QJsonObject body = bodyOf(message);
        bodyTypes.append(body.value(QStringLiteral("t")).toString());
        conversations.append(message.value(QStringLiteral("convNo")).toString());
        // The message is written out as a whole, so a placeholder inside the embedded body text is
        // found as well.
        EXPECT_FALSE(QJsonDocument(message).toJson().contains("{{base}}"));
        EXPECT_EQ(body.value(QStringLiteral("v")).toString(), QStringLiteral("1"));
        EXPECT_FALSE(body.value(QStringLiteral("i")).toString().isEmpty());
    }
    // The indexes used below follow this list, counted from 0: 2 is the image, 3 the audio, 4 the
    // multi, 8 to 10 the pushes.
    EXPECT_EQ(bodyTypes, (QStringList{"text", "text", "image", "audio", "multi", "text", "text", "text", "push", "push",
                                      "push", "text", "text"}));
    EXPECT_EQ(conversations.mid(0, 5), QStringList(5, QStringLiteral("conv-3-7")));

    // The photo and voice point at the school; the voice and the card are
    // JSON texts, the notices objects.
    EXPECT_EQ(bodyOf(history[2]).value(QStringLiteral("b")).toString(), kBase + QStringLiteral("/files/im/photo.jpg"));
    // The third layer of JSON: the message holds "msg" as text, the body in it holds "b" as text,
    // and that is parsed once more. The card below is read in the same way.
    const QJsonObject voice =
        QJsonDocument::fromJson(bodyOf(history[3]).value(QStringLiteral("b")).toString().toUtf8()).object();
    EXPECT_EQ(voice.value(QStringLiteral("f")).toString(), kBase + QStringLiteral("/files/im/voice.mp3"));
    EXPECT_EQ(voice.value(QStringLiteral("d")).toString(), QStringLiteral("3000"));
    const QJsonObject card =
        QJsonDocument::fromJson(bodyOf(history[4]).value(QStringLiteral("b")).toString().toUtf8()).object();
    EXPECT_EQ(card.value(QStringLiteral("url")).toString(), kBase + QStringLiteral("/mobile/main#/course/1"));
    // The groups, by the school's group numbers.
    const QJsonObject groupBody = bodyOf(history[5]);
    EXPECT_EQ(groupBody.value(QStringLiteral("d")).toObject().value(QStringLiteral("type")).toString(), "course");
    EXPECT_EQ(history[5].value(QStringLiteral("toId")).toString(), QStringLiteral("all"));
    EXPECT_EQ(bodyOf(history[7]).value(QStringLiteral("d")).toObject().value(QStringLiteral("type")).toString(),
              "classroom");
    // For a notice "b" is an object already, so it is taken with toObject() and not parsed again.
    const QJsonObject live = bodyOf(history[8]).value(QStringLiteral("b")).toObject();
    EXPECT_EQ(live.value(QStringLiteral("type")).toString(), QStringLiteral("live_start"));
    EXPECT_EQ(live.value(QStringLiteral("courseId")).toString(), QStringLiteral("5"));
    EXPECT_EQ(live.value(QStringLiteral("lessonId")).toString(), QStringLiteral("52"));
    EXPECT_EQ(bodyOf(history[9]).value(QStringLiteral("s")).toObject().value(QStringLiteral("type")).toString(),
              "global");
    EXPECT_EQ(bodyOf(history[10]).value(QStringLiteral("s")).toObject().value(QStringLiteral("type")).toString(),
              "news");
    // A teacher's and an article's rows of their own.
    EXPECT_EQ(bodyOf(history[11]).value(QStringLiteral("s")).toObject().value(QStringLiteral("type")).toString(),
              "teacher");
    EXPECT_EQ(bodyOf(history[12]).value(QStringLiteral("s")).toObject().value(QStringLiteral("type")).toString(),
              "article");
    // Ascending times.
    for (qsizetype i = 1; i < history.size(); ++i)
        EXPECT_LT(history[i - 1].value(QStringLiteral("time")).toString().toLongLong(),
                  history[i].value(QStringLiteral("time")).toString().toLongLong());
}

// The asked number itself is left out of the answer: after demo-9 come demo-10 to demo-13. A
// number the server does not know brings the whole history.
TEST_F(DemoMode, AnOfflineFetchGetsWhatCameAfterTheAskedNumber) {
    BlockingClient client;
    connectTo(client, demoServer());
    struct Case {
        QString lastMsgNo;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral("demo-9"), historyNumbers(10, 13)},
        {QStringLiteral("demo-1"), historyNumbers(2, 13)},
        {QStringLiteral("unknown"), historyNumbers(1, 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastMsgNo.toStdString());
        // Compares as many numbers as the case expects, counted from the front, so the check is on
        // where the answer begins.
        EXPECT_EQ(numbers(offline(client, c.lastMsgNo)).mid(0, c.expected.size()), c.expected);
    }
    // After the newest message: one empty batch, finished.
    const QList<QJsonObject> all = demoServer().demoMessages();
    QStringList fins;
    // An empty answer is still a batch. Without it offline() would wait for its time limit and
    // report a failure.
    EXPECT_TRUE(offline(client, all.last().value(QStringLiteral("msgNo")).toString(), &fins).isEmpty());
    EXPECT_EQ(fins, QStringList{QStringLiteral("finished")});
}

// For each of three kinds the order is fixed: first the confirmation of the send, then the
// teacher's answer as a message of its own. The answers are gathered to be looked for in the
// history at the end.
TEST_F(DemoMode, SendsAreConfirmedAndTheTeacherAnswersTextPictureAndVoice) {
    BlockingClient client;
    connectTo(client, demoServer());
    // A sender's clock ahead of the server's: the answer still comes after it.
    const double ahead = double(QDateTime::currentSecsSinceEpoch()) + 1000.25;
    struct Case {
        QString type;
        QString content;
        QString answer;
    };
    const Case cases[] = {
        {QStringLiteral("text"), QStringLiteral("老师好"), QStringLiteral("收到：老师好")},
        {QStringLiteral("image"), kBase + QStringLiteral("/im-files/3/1-a.jpg"), QStringLiteral("收到图片")},
        {QStringLiteral("audio"), QStringLiteral("{\"f\":\"x.mp3\",\"d\":\"3999\"}"), QStringLiteral("收到语音")},
    };
    QStringList answerNumbers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        const QJsonObject send = sendCommand(QStringLiteral("conv-3-7"), sentBody(c.type, c.content, ahead));
        ASSERT_TRUE(client.sendJson(send));
        // The confirmation has to echo the "msg" text exactly as it was sent.
        EXPECT_EQ(client.readJson(), command(QStringLiteral("success"), {{QStringLiteral("msg"), send.value("msg")}}));
        const std::optional<QJsonObject> answer = client.readJson();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->value(QStringLiteral("cmd")).toString(), QStringLiteral("message"));
        EXPECT_EQ(answer->value(QStringLiteral("convNo")).toString(), QStringLiteral("conv-3-7"));
        EXPECT_EQ(answer->value(QStringLiteral("fromId")).toString(), QStringLiteral("7"));
        EXPECT_EQ(answer->value(QStringLiteral("toId")).toString(), QStringLiteral("3"));
        // The send is stamped about 1000 seconds in the future, so an answer stamped with the
        // server's own clock would be too early and sort before its question.
        EXPECT_GE(answer->value(QStringLiteral("time")).toString().toDouble(), ahead);
        const QJsonObject body = bodyOf(*answer);
        EXPECT_EQ(body.value(QStringLiteral("t")).toString(), QStringLiteral("text"));
        EXPECT_EQ(body.value(QStringLiteral("b")).toString(), c.answer);
        EXPECT_EQ(body.value(QStringLiteral("s")).toObject().value(QStringLiteral("id")).toString(), "7");
        EXPECT_EQ(body.value(QStringLiteral("d")).toObject().value(QStringLiteral("id")).toString(), "3");
        // 36 characters is the length of a UUID written with hyphens and without braces: 32 digits
        // and 4 hyphens.
        EXPECT_EQ(body.value(QStringLiteral("i")).toString().size(), 36);
        answerNumbers.append(answer->value(QStringLiteral("msgNo")).toString());
        // Each answer is acknowledged at once; the check for unacknowledged messages at the end
        // counts on it.
        ASSERT_TRUE(client.sendJson(command(QStringLiteral("ack"), {{"msgNo", answerNumbers.last()}})));
    }
    // A set drops duplicates, so equal sizes mean that each answer has a number of its own.
    EXPECT_EQ(answerNumbers.size(), QSet<QString>(answerNumbers.begin(), answerNumbers.end()).size());

    // A card to the teacher and a text to a group are confirmed only: the
    // next reply is the pong of the ping behind them.
    const QJsonObject card = sendCommand(QStringLiteral("conv-3-7"), sentBody("multi", "{\"title\":\"t\"}", ahead));
    const QJsonObject group =
        sendCommand(QStringLiteral("c0f1a2b3c4d5e6f708192a3b4c5d6e7f"), sentBody("text", "大家好", ahead));
    for (const QJsonObject& send : {card, group}) {
        ASSERT_TRUE(client.sendJson(send));
        // Just one reply is read for each send. An answer from the teacher would turn up in place
        // of the next confirmation or of the pong.
        EXPECT_EQ(client.readJson(), command(QStringLiteral("success"), {{QStringLiteral("msg"), send.value("msg")}}));
    }
    ASSERT_TRUE(client.sendJson(command(QStringLiteral("ping"))));
    EXPECT_EQ(client.readJson(), command(QStringLiteral("pong")));

    // The answers join the history: a later fetch after the old history gets them.
    const QStringList after = numbers(offline(client, QStringLiteral("demo-11")));
    // The three answers must be the last entries, in the order in which they were given.
    EXPECT_EQ(after.mid(after.size() - 3), answerNumbers);
    // The acknowledgements went out on this same connection ahead of the ping and the fetch, whose
    // replies have been read by now.
    EXPECT_TRUE(demoServer().unacknowledged().isEmpty());
}

// Four files fail in three ways: one cannot be read, two are no JSON array (an object and a
// cut-off text), and one is a valid array whose entry lacks "msgNo". Each time startDemo() must
// return false, give its reason and hold no messages.
TEST(ImSocketServer, AHistoryThatCannotBeReadIsRefusedWithItsReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Returns the full path for use in the table. It therefore uses EXPECT, since an ASSERT cannot
    // stand in a lambda that returns a value. The file closes on return, before a server reads it.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing.json")), QStringLiteral("cannot read")},
        {write(QStringLiteral("object.json"), "{\"msgNo\":\"1\"}"), QStringLiteral("not a JSON array")},
        {write(QStringLiteral("broken.json"), "[{\"msgNo\":"), QStringLiteral("not a JSON array")},
        {write(QStringLiteral("number.json"), "[{\"convNo\":\"c\"}]"), QStringLiteral("\"msgNo\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A new server for each file, so that nothing left from one attempt can hide in the next.
        ImSocketServer server;
        QString error;
        EXPECT_FALSE(server.startDemo(kBase, c.file, &error));
        // Looks for a part of the message, which leaves room for details such as the file's name.
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_TRUE(server.demoMessages().isEmpty());
    }
}

// Goes from the test school's IM login to the socket it hands out, then fetches over HTTP the
// media that the socket's history names.
TEST(ImSocketServer, TheTestSchoolHandsItOutWithTheHistorysMediaAndTheCloud) {
    tltest::DemoServer school;
    ImSocketServer& socket = school.installImSocket();
    // A second call must give the same service and not start another, so tests may call it
    // whenever they need the socket.
    EXPECT_EQ(&school.installImSocket(), &socket);
    httplib::Client http("127.0.0.1", school.port());
    const auto login = http.Post(demo::ImService::kLoginPath, "ignoreServers=", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    const QJsonObject servers =
        QJsonDocument::fromJson(QByteArray::fromStdString(login->body)).object().value("servers").toObject();
    // The address in the login reply has to be the one the socket gives for itself, path and query
    // included.
    EXPECT_EQ(servers.value(QStringLiteral("demo")).toString(), socket.address("im", "token=demo"));

    // The history names this school.
    const QList<QJsonObject> history = socket.demoMessages();
    // Fatal, because message 2 is read next.
    ASSERT_EQ(history.size(), 13);
    const QString photo = bodyOf(history[2]).value(QStringLiteral("b")).toString();
    EXPECT_EQ(photo, school.urlString(QStringLiteral("files/im/photo.jpg")));
    const auto picture = http.Get(QUrl(photo).path().toStdString());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    // JPEG data begins with these two bytes, so the body is checked as well as the content type.
    EXPECT_EQ(picture->body.substr(0, 2), "\xff\xd8");
    const auto voice = http.Get("/files/im/voice.mp3");
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->status, 200);
    EXPECT_EQ(voice->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_GT(voice->body.size(), 1000u);
    // The folder answers for the files it has; another name in it is not found.
    EXPECT_EQ(http.Get("/files/im/other.jpg")->status, 404);

    // The cloud's upload for the demo student, under "v2/".
    const auto upload = http.Get(demo::ImCloudService::urlPath("3") + "?length=3&filename=a.jpg");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 200);
    // An upload request is answered with the address to put the file to, so the key's presence is
    // checked and its value left open.
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(upload->body)).object().contains("putUrl"));
}

// The same path through the built program: learn its addresses from its output, log in over HTTP,
// fetch the history over the socket, then end it. An ASSERT that leaves early has the QProcess
// destructor kill the child.
TEST(ImSocketServer, TheDemoSchoolProgramRunsItForItsIMLogin) {
    QProcess program;
    // Error output is kept apart from the announcements that are parsed below and is printed if
    // they do not come.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(DEMO_SCHOOL_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0"),
                                                        QStringLiteral("--lumbrix-port"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForStarted());
    QString output;
    const QRegularExpression school(QStringLiteral("Demo school at http://127\\.0\\.0\\.1:(\\d+)/"));
    const QRegularExpression im(QStringLiteral("IM service at (ws://127\\.0\\.0\\.1:(\\d+)/\\S+)"));
    // Waits for three announcements, in whatever order and pieces they arrive. Both expressions
    // are matched against all text gathered so far, so they can be run again once the wait is
    // over.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            output += QString::fromUtf8(program.readAllStandardOutput());
            return school.match(output).hasMatch() && im.match(output).hasMatch() &&
                   output.contains(QStringLiteral("Lumbrix provider at"));
        },
        20000))
        << output.toStdString() << program.readAllStandardError().toStdString();
    const int port = school.match(output).captured(1).toInt();
    const QRegularExpressionMatch socket = im.match(output);

    httplib::Client http("127.0.0.1", port);
    const auto login = http.Post(demo::ImService::kLoginPath, "ignoreServers=", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    const QJsonObject servers =
        QJsonDocument::fromJson(QByteArray::fromStdString(login->body)).object().value("servers").toObject();
    // The login must hand out the very address the program printed.
    EXPECT_EQ(servers.value(QStringLiteral("demo")).toString(), socket.captured(1));
    // The build made the history's media.
    const auto picture = http.Get("/files/im/photo.jpg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(http.Get(demo::ImCloudService::urlPath("3") + "?length=3&filename=a.jpg")->status, 200);

    BlockingClient client;
    const QUrl address(socket.captured(1));
    // open() wants the port and the request target separately, so the address is taken apart and
    // path and query are joined again.
    ASSERT_TRUE(client.open(quint16(address.port()), (address.path() + "?" + address.query()).toStdString()));
    EXPECT_EQ(client.readJson(), command(QStringLiteral("connected"), {{QStringLiteral("success"), true}}));
    const QList<QJsonObject> history = offline(client, QString());
    // Fatal for the sake of the index below. The photo's address must carry the port this run was
    // given, so it was filled in after the port was known.
    ASSERT_EQ(history.size(), 13);
    EXPECT_EQ(bodyOf(history[2]).value(QStringLiteral("b")).toString(),
              QStringLiteral("http://127.0.0.1:%1/files/im/photo.jpg").arg(port));

    program.terminate();
    // terminate() sends SIGTERM on Unix. A process that the signal kills would be reported as
    // crashed, so the two checks below require the program to catch it and end by itself with code
    // 0.
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
