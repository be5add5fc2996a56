// The background download session: whole files or none, one connection for
// consecutive downloads, the idle bound on the app clock, file errors.
#include "os/net/DownloadSession.h"

#include "demo/FaultScripts.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/QtText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace downloadsessiontest {
namespace {

using os::net::DownloadSession;
using tltest::DemoServer;
using tltest::str;

// onMainThread starts false, so a completion that did not run fails the thread check as well.
// Tests hold the outcome through a shared pointer, because the callback may run after the function
// that started the download has returned.
struct Outcome {
    int calls = 0;
    bool onMainThread = false;
    std::optional<os::Error> error;
};
using OutcomePtr = std::shared_ptr<Outcome>;

// The lambda keeps its own reference to the outcome, so a late second completion still writes to
// live memory and is counted.
DownloadSession::Completion recordInto(const OutcomePtr& out) {
    return [out](std::optional<os::Error> error) {
        ++out->calls;
        out->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        out->error = std::move(error);
    };
}

// Waits for the completion, then checks that no second one follows.
bool waitForCompletion(const OutcomePtr& out) {
    const bool completed = tltest::waitUntil([&] { return out->calls > 0; });
    // Waiting until no task is in flight, and then draining the event queue, gives a stray second
    // completion the chance to arrive before the count is compared. After a timeout the expected
    // count is 0 instead of 1.
    EXPECT_TRUE(tltest::waitUntil([] { return DownloadSession::tasksInFlight() == 0; }));
    tltest::drainEvents();
    EXPECT_EQ(out->calls, completed ? 1 : 0);
    EXPECT_TRUE(out->onMainThread);
    return completed;
}

// The bytes repeat every 251 positions, because 7 and 251 share no factor, so a block shifted by
// any other distance shows up in a comparison. The remainder is taken before the sum: with seed
// 'a', index 0 gives 'a', and index 36 gives 252 % 251 = 1, hence 'b'.
std::string body(size_t bytes, char seed) {
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) text[i] = char(seed + i * 7 % 251);
    return text;
}

// A missing or unreadable file gives the same empty array as an empty one, so the tests that
// expect no file ask QFileInfo::exists instead.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members are destroyed in reverse order of declaration: the tasks first, then the session, then
// the folder it writes into, and the server last. Keep that order when adding a member, so that
// the session is gone before its folder and server.
class DownloadSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        ASSERT_TRUE(folder_.isValid());
        faults_ = demo::FaultScripts::installOn(server_);
    }
    // Held replies are released first, because a task still waiting for one could keep the count
    // above zero. The wait then lets running tasks finish before the members they use are
    // destroyed.
    void TearDown() override {
        server_.releaseHeld();
        EXPECT_TRUE(tltest::waitUntil([] { return DownloadSession::tasksInFlight() == 0; }));
    }

    QString destination(const QString& name) const { return folder_.filePath(name); }

    // Replies are registered with a leading slash but the URL is built without it, hence
    // substr(1): "/seg/0" is asked for as "seg/0". The task is kept in tasks_, so right after a
    // call tasks_.back() is the one to cancel.
    OutcomePtr download(const std::string& path, const QString& into) {
        auto out = std::make_shared<Outcome>();
        tasks_.push_back(session_.download(server_.url(QString::fromStdString(path.substr(1))), into, recordInto(out)));
        return out;
    }

    DemoServer server_;
    std::shared_ptr<demo::FaultScripts> faults_;
    QTemporaryDir folder_;
    DownloadSession session_{QStringLiteral("test")};
    std::vector<os::net::DownloadTaskPtr> tasks_;
};

TEST_F(DownloadSessionTest, TheSharedSessionIsTheDownloadSession) {
    EXPECT_EQ(DownloadSession::shared().identifier(), QStringLiteral("download"));
    EXPECT_EQ(&DownloadSession::shared(), &DownloadSession::shared());
}

TEST_F(DownloadSessionTest, ConsecutiveFilesArriveWholeOverOneConnection) {
    // The sizes go from 307200 bytes down to one and to none, so a body of zero bytes must also
    // complete without an error and leave the connection fit for the fourth file.
    const std::string parts[] = {body(300 * 1024, 'a'), body(1, 'b'), body(0, 'c'), body(70 * 1024, 'd')};
    for (size_t i = 0; i < std::size(parts); ++i)
        server_.setReply("GET", "/seg/" + std::to_string(i), 200, parts[i], "application/octet-stream");
    // Each download is waited for before the next one starts. Started together, they could need
    // more than one connection, and the port check at the end would no longer hold.
    for (size_t i = 0; i < std::size(parts); ++i) {
        SCOPED_TRACE(i);
        const QString into = destination(QStringLiteral("id%1").arg(i));
        OutcomePtr out = download("/seg/" + std::to_string(i), into);
        ASSERT_TRUE(waitForCompletion(out));
        // gtest evaluates the streamed message only when the check fails, so the empty optional is
        // not read on success.
        EXPECT_FALSE(out->error.has_value()) << str(out->error->localizedDescription());
        EXPECT_EQ(fileBytes(into), QByteArray::fromStdString(parts[i]));
        EXPECT_EQ(QFileInfo(into).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_FALSE(QFileInfo::exists(DownloadSession::partPath(into)));
    }
    const auto asked = server_.requests();
    ASSERT_EQ(asked.size(), std::size(parts));
    // A second connection would normally come from another client port, so equal ports on the four
    // requests mean that one connection carried them.
    for (const auto& request : asked) EXPECT_EQ(request.remotePort, asked.front().remotePort) << request.path;
}

// A failed download stores nothing: the destination keeps what it held and
// no ".part" stays behind.
TEST_F(DownloadSessionTest, AFailureLeavesTheDestinationAsItWas) {
    // The first two cases are replies with an error status, the last two are connections cut
    // within the body or before it, and the two kinds give different codes. Status 0 skips the
    // checks on the reply's status and data.
    struct Case {
        const char* name;
        std::function<void(demo::FaultScripts&)> fault;
        int code;
        int status;  // of the -1011 error
    } const cases[] = {
        {"404", [](demo::FaultScripts& f) { f.failNext("/file", 1, 404); }, -1011, 404},
        {"503", [](demo::FaultScripts& f) { f.failNext("/file", 1, 503); }, -1011, 503},
        {"dropped after 1000 bytes", [](demo::FaultScripts& f) { f.dropAfter("/file", 1000); }, -1005, 0},
        {"dropped before the body", [](demo::FaultScripts& f) { f.dropAfter("/file", 0); }, -1005, 0},
    };
    const std::string whole = body(64 * 1024, 'x');
    server_.setReply("GET", "/file", 200, whole, "application/octet-stream");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString into = destination(QStringLiteral("kept"));
        {
            // The inner scope closes the file, which flushes "old" to disk before the download
            // starts.
            QFile old(into);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        c.fault(*faults_);
        OutcomePtr out = download("/file", into);
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_TRUE(out->error.has_value());
        EXPECT_EQ(out->error->domain(), os::kURLErrorDomain);
        EXPECT_EQ(out->error->code(), c.code);
        if (c.status) {
            EXPECT_EQ(out->error->userInfo().value(os::kResponseStatusKey).toInt(), c.status);
            EXPECT_EQ(out->error->userInfo().value(os::kResponseDataKey).toByteArray(),
                      QByteArray::fromStdString(demo::FaultScripts::faultBody()));
        }
        EXPECT_EQ(fileBytes(into), QByteArray("old"));
        EXPECT_FALSE(QFileInfo::exists(DownloadSession::partPath(into)));
        // Nothing pending means that this request used up the fault, so the next case does not
        // inherit it.
        EXPECT_EQ(faults_->pending("/file"), 0);
    }
}

// `received` tells that a body is whole (the next transfer may start while
// it is committed): once, on the main thread, before a success; never for a
// body that is not stored.
TEST_F(DownloadSessionTest, AWholeBodyIsReceivedBeforeItsCompletionAndAFailedOneNever) {
    struct Case {
        const char* name;
        std::function<void(demo::FaultScripts&)> fault;
        bool stored;
    } const cases[] = {
        {"whole", [](demo::FaultScripts&) {}, true},
        {"404", [](demo::FaultScripts& f) { f.failNext("/file", 1, 404); }, false},
        {"dropped after 1000 bytes", [](demo::FaultScripts& f) { f.dropAfter("/file", 1000); }, false},
    };
    const std::string whole = body(256 * 1024, 'w');
    server_.setReply("GET", "/file", 200, whole, "application/octet-stream");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString into = destination(QString::fromLatin1(c.name));
        c.fault(*faults_);
        auto out = std::make_shared<Outcome>();
        int receivedCalls = 0;
        bool receivedOnMain = false;
        // -1 is a value that receivedCalls cannot take, so a completion that did not run is told
        // apart from one that ran before `received`, which would leave 0.
        int receivedBeforeCompletion = -1;
        auto record = recordInto(out);
        // Both callbacks use locals of this iteration by reference. That relies on
        // waitForCompletion below, which waits for the completion and for no task in flight before
        // the locals go.
        tasks_.push_back(session_.download(
            server_.url(QStringLiteral("file")), into,
            [&, record](std::optional<os::Error> error) {
                receivedBeforeCompletion = receivedCalls;
                record(std::move(error));
            },
            [&] {
                ++receivedCalls;
                receivedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            }));
        ASSERT_TRUE(waitForCompletion(out));
        EXPECT_EQ(out->error.has_value(), !c.stored);
        EXPECT_EQ(receivedCalls, c.stored ? 1 : 0);
        // The count taken inside the completion must equal the count after the events are drained,
        // so no `received` came later: 1 and 1 for the stored body, 0 and 0 for the failed ones.
        EXPECT_EQ(receivedBeforeCompletion, receivedCalls);
        if (c.stored) {
            EXPECT_TRUE(receivedOnMain);
            EXPECT_EQ(fileBytes(into), QByteArray::fromStdString(whole));
        } else {
            EXPECT_FALSE(QFileInfo::exists(into));
        }
        EXPECT_FALSE(QFileInfo::exists(DownloadSession::partPath(into)));
    }
}

// Counts the events delivered on the main thread while it lives.
class MainThreadEvents : public QObject {
public:
    // A filter on the application object sees the events of the main thread's objects before they
    // are delivered, so no single receiver has to be named.
    MainThreadEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~MainThreadEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    int delivered() const { return delivered_; }

protected:
    // The count goes up before delivery, so two callbacks that read the same number ran with no
    // further event between them. Returning false passes the event on; true would swallow it and
    // stop the work it was meant to do.
    bool eventFilter(QObject*, QEvent*) override {
        ++delivered_;
        return false;
    }

private:
    int delivered_ = 0;
};

// A small file's head and last progress come in the main-thread event of
// its completion (one hop for the file); a body still on its way reports
// its head at once.
TEST_F(DownloadSessionTest, ASmallFilesHeadComesWithItsCompletionInOneEvent) {
    struct Case {
        const char* name;
        size_t bytes;
        bool held;  // the server holds the body after its first bytes, then drops it
    } const cases[] = {{"whole with its head", 2000, false}, {"held after 100 bytes", 8192, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/events/") + (c.held ? "held" : "whole");
        server_.setReply("GET", path, 200, body(c.bytes, 'e'), "application/octet-stream");
        if (c.held)
            faults_->holdAfter(path, 100);
        MainThreadEvents events;
        // -1 marks a callback that has not run, since the event count starts at 0 and only grows.
        struct Seen {
            int head = -1;
            int progress = -1;
            qint64 lastProgress = -1;
            int completion = -1;
            std::optional<os::Error> error;
        };
        auto seen = std::make_shared<Seen>();
        DownloadSession::Callbacks callbacks;
        callbacks.head = [seen, &events](const DownloadSession::Head&) { seen->head = events.delivered(); };
        callbacks.progress = [seen, &events](qint64 onDisk, qint64) {
            seen->progress = events.delivered();
            seen->lastProgress = onDisk;
        };
        callbacks.completion = [seen, &events](std::optional<os::Error> error) {
            seen->completion = events.delivered();
            seen->error = std::move(error);
        };
        tasks_.push_back(session_.download(server_.url(QString::fromStdString(path.substr(1))),
                                           destination(QString::fromLatin1(c.held ? "held" : "whole")), {},
                                           std::move(callbacks)));
        if (c.held) {
            // The head has to arrive while the server still holds the body, with no completion
            // yet. The release must come after these checks, because it is what lets the transfer
            // end.
            ASSERT_TRUE(tltest::waitUntil([&] { return seen->head >= 0; }));
            EXPECT_EQ(seen->completion, -1);
            server_.releaseHeld();
        }
        ASSERT_TRUE(tltest::waitUntil([&] { return seen->completion >= 0; }));
        ASSERT_GE(seen->head, 0);
        if (c.held) {
            // Released, the held connection is dropped: the cut body fails.
            EXPECT_TRUE(seen->error.has_value());
            EXPECT_LT(seen->head, seen->completion);
        } else {
            EXPECT_FALSE(seen->error.has_value());
            EXPECT_EQ(seen->lastProgress, qint64(c.bytes));
            // Equal counts put the head and the completion in one event: if the head ran at count
            // 7, the completion must read 7 too, whereas a second hop would make it at least 8.
            EXPECT_EQ(seen->head, seen->completion);
            EXPECT_EQ(seen->progress, seen->completion);
        }
    }
}

// A caller may let its task go at once: the transfer still lands its file
// and reports its head, progress and completion.
TEST_F(DownloadSessionTest, ATaskTheCallerLetGoStillReportsEverything) {
    constexpr int kFiles = 24;
    struct Seen {
        int heads = 0;
        int completions = 0;
        int failures = 0;
    };
    auto seen = std::make_shared<Seen>();
    // File i is 500 + i bytes long, from 500 to 523, so bodies stored under each other's names
    // would differ in length.
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = "/dropped/" + std::to_string(i);
        server_.setReply("GET", path, 200, body(500 + i, 'f'), "application/octet-stream");
        DownloadSession::Callbacks callbacks;
        callbacks.head = [seen](const DownloadSession::Head&) { ++seen->heads; };
        callbacks.progress = [](qint64, qint64) {};
        callbacks.completion = [seen](std::optional<os::Error> error) {
            ++seen->completions;
            seen->failures += error.has_value();
        };
        // Not kept.
        session_.download(server_.url(QString::fromStdString(path.substr(1))),
                          destination(QStringLiteral("dropped%1").arg(i)), {}, std::move(callbacks));
    }
    ASSERT_TRUE(tltest::waitUntil([&] { return seen->completions == kFiles; })) << seen->completions;
    // The events are drained after the last completion, so that an extra head or completion is
    // counted before the exact totals are compared.
    EXPECT_TRUE(tltest::waitUntil([] { return DownloadSession::tasksInFlight() == 0; }));
    tltest::drainEvents();
    EXPECT_EQ(seen->heads, kFiles);
    EXPECT_EQ(seen->completions, kFiles);
    EXPECT_EQ(seen->failures, 0);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(fileBytes(destination(QStringLiteral("dropped%1").arg(i))), QByteArray::fromStdString(body(500 + i, 'f')))
            << i;
}

TEST_F(DownloadSessionTest, CancelEndsWithMinus999AndRemovesThePart) {
    server_.setReply("GET", "/file", 200, body(8192, 'q'), "application/octet-stream");
    faults_->holdAfter("/file", 100);
    const QString into = destination(QStringLiteral("cancelled"));
    OutcomePtr out = download("/file", into);
    // A part file of exactly 100 bytes shows that the transfer has begun and is held there, so the
    // cancel meets a running download that has something on disk to remove.
    ASSERT_TRUE(tltest::waitUntil([&] { return QFileInfo(DownloadSession::partPath(into)).size() == 100; }));
    tasks_.back()->cancel();
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->code(), -999);
    EXPECT_FALSE(QFileInfo::exists(into));
    EXPECT_FALSE(QFileInfo::exists(DownloadSession::partPath(into)));
}

// 60 s without a byte, on the app clock: -1001.
TEST_F(DownloadSessionTest, AStalledBodyTimesOutAfterSixtySecondsOnTheAppClock) {
    server_.setReply("GET", "/file", 200, body(8192, 's'), "application/octet-stream");
    faults_->holdAfter("/file", 500);
    tltest::ManualClockScope clock;
    const QString into = destination(QStringLiteral("stalled"));
    OutcomePtr out = download("/file", into);
    // The clock stands still until the 500 bytes are on disk. Moving it earlier would count time
    // from before the last byte and blur the bound being tested.
    ASSERT_TRUE(tltest::waitUntil([&] { return QFileInfo(DownloadSession::partPath(into)).size() == 500; }));
    // At 59999 ms nothing may be reported, and one millisecond later the download must fail, which
    // pins the bound to exactly 60 s.
    clock.advance(std::chrono::seconds(60) - std::chrono::milliseconds(1));
    tltest::drainEvents();
    EXPECT_EQ(out->calls, 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->code(), -1001);
    EXPECT_FALSE(QFileInfo::exists(into));
    EXPECT_FALSE(QFileInfo::exists(DownloadSession::partPath(into)));
}

// The 60 s count from the last byte, not from the start.
TEST_F(DownloadSessionTest, TheIdleBoundCountsFromTheLastByte) {
    // Held before the head, then again after 500 bytes of the body.
    demo::Reply reply = demo::Reply::cut(body(8192, 'l'), 500, true);
    reply.hold = true;
    server_.setReply("GET", "/file", reply);
    tltest::ManualClockScope clock;
    const os::TimePoint start = os::clock::now();
    const QString into = destination(QStringLiteral("late"));
    OutcomePtr out = download("/file", into);
    // The request must have reached the server before the clock moves, so that the first 30 s pass
    // while the download waits for its head.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    clock.advance(std::chrono::seconds(30));
    server_.releaseHeld();
    // The bytes have to land while the clock reads 30 s, since the bound is counted from them: 30
    // + 60 = 90 s after the start.
    ASSERT_TRUE(tltest::waitUntil([&] { return QFileInfo(DownloadSession::partPath(into)).size() == 500; }));
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    // 60 s after the start, 30 s after the last byte: it goes on.
    clock.advance(std::chrono::seconds(30));
    // The clock moves again only once its earliest firing stands at 90 s, so that the next steps
    // act on the renewed bound and not on one left from the start.
    ASSERT_TRUE(tltest::waitUntil([&] { return os::clock::nextFirstFiring() == start + std::chrono::seconds(90); }));
    tltest::drainEvents();
    EXPECT_EQ(out->calls, 0);
    clock.advance(std::chrono::seconds(30) - std::chrono::milliseconds(1));
    tltest::drainEvents();
    EXPECT_EQ(out->calls, 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForCompletion(out));
    ASSERT_TRUE(out->error.has_value());
    EXPECT_EQ(out->error->code(), -1001);
    EXPECT_FALSE(QFileInfo::exists(DownloadSession::partPath(into)));
}

// A folder that is missing or a plain file: a file error naming the folder.
TEST_F(DownloadSessionTest, AnUnwritableFolderIsAFileErrorNamingIt) {
    server_.setReply("GET", "/file", 200, body(4096, 'u'), "application/octet-stream");
    // This plain file takes the name that the second case uses as a folder, so no file can be
    // created below it. The first case's folder is simply not made.
    QFile plain(destination(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        const char* name;
        QString folder;
    } cases[] = {
        {"missing folder", destination(QStringLiteral("missing"))},
        {"a file in the folder's place", destination(QStringLiteral("plain"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomePtr out = download("/file", c.folder + QStringLiteral("/id0"));
        ASSERT_TRUE(waitForCompletion(out));
        ASSERT_TRUE(out->error.has_value());
        EXPECT_EQ(out->error->domain(), os::kCocoaErrorDomain);
        EXPECT_EQ(out->error->code(), DownloadSession::kFileWriteNoPermissionError);
        EXPECT_EQ(out->error->userInfo().value(DownloadSession::kFolderKey).toString(), c.folder);
        EXPECT_TRUE(out->error->localizedDescription().startsWith(QStringLiteral("Cannot write into ") + c.folder +
                                                                 QStringLiteral(": ")))
            << str(out->error->localizedDescription());
        // The system's error number depends on the cause, a missing folder or a file in its place,
        // so the test asks only that one was recorded.
        EXPECT_NE(out->error->userInfo().value(DownloadSession::kErrnoKey).toInt(), 0);
    }
}

}  // namespace
}  // namespace downloadsessiontest
