// Downloads that continue a ".part" file: Range and If-Range from what is on
// disk, a changed file starts anew, a kept ".part" after a cut.
#include "os/net/DownloadSession.h"

#include "demo/FaultScripts.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtText.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace downloadresumetest {
namespace {

using os::net::DownloadSession;
using tltest::str;

// progressAtCompletion is -1 until a completion has run, and stays -1 if no progress came before
// it. Heads are kept in a list so that a test can check that exactly one was reported.
struct ResumeRun {
    bool done = false;
    std::optional<os::Error> error;
    std::vector<DownloadSession::Head> heads;
    std::vector<qint64> progress;
    qint64 progressAtCompletion = -1;
};

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT returns from this helper only, so the caller goes on after it. The file closes
// on return, which puts its bytes on disk for whoever opens the path next.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class DownloadResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        ASSERT_TRUE(served_.isValid() && folder_.isValid());
        // The bytes repeat every 241 positions, and neither 102400 nor 70000, the lengths kept in
        // the tests below, is a multiple of 241. A part continued with bytes from the start of the
        // file would therefore differ from the source.
        for (int i = 0; i < 300 * 1024; ++i) source_ += char(i * 13 % 241);
        writeFile(served_.filePath("a.mp4"), source_);
        server_.setFolder("/files/", served_.path().toStdString());
        faults_ = demo::FaultScripts::installOn(server_);
    }
    void TearDown() override { EXPECT_TRUE(tltest::waitUntil([] { return DownloadSession::tasksInFlight() == 0; })); }

    // Waits until the completion has run, so tests read a finished run. The callbacks share
    // ownership of it and stay valid even if the wait gives up first.
    std::shared_ptr<ResumeRun> download(const DownloadSession::Options& options) {
        auto run = std::make_shared<ResumeRun>();
        DownloadSession::Callbacks callbacks;
        callbacks.completion = [run](std::optional<os::Error> error) {
            // The last progress is copied here, so that a report coming after the completion
            // cannot make up for one that was missing before it.
            run->progressAtCompletion = run->progress.empty() ? -1 : run->progress.back();
            run->error = std::move(error);
            run->done = true;
        };
        callbacks.head = [run](const DownloadSession::Head& head) { run->heads.push_back(head); };
        callbacks.progress = [run](qint64 onDisk, qint64) { run->progress.push_back(onDisk); };
        tasks_.push_back(session_.download(server_.url("files/a.mp4"), destination(), options, std::move(callbacks)));
        EXPECT_TRUE(tltest::waitUntil([&] { return run->done; }));
        return run;
    }
    QString destination() const { return folder_.filePath("a.mp4"); }
    QString part() const { return DownloadSession::partPath(destination()); }

    tltest::DemoServer server_;
    std::shared_ptr<demo::FaultScripts> faults_;
    QTemporaryDir served_;
    QTemporaryDir folder_;
    QByteArray source_;
    DownloadSession session_{QStringLiteral("resume-test")};
    std::vector<os::net::DownloadTaskPtr> tasks_;
};

TEST_F(DownloadResumeTest, AKeptPartContinuesUnderItsValidatorOrStartsAnew) {
    // An undisturbed download comes first, because its head supplies the entity tag and the date
    // that the rows below send back as validators.
    const auto first = download({});
    ASSERT_FALSE(first->error) << str(first->error->localizedDescription());
    ASSERT_EQ(first->heads.size(), 1u);
    const DownloadSession::Head head = first->heads.front();
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.offset, 0);
    EXPECT_EQ(head.total, source_.size());
    ASSERT_FALSE(head.etag.isEmpty());
    ASSERT_FALSE(head.lastModified.isEmpty());
    EXPECT_EQ(first->progressAtCompletion, source_.size());

    struct Row {
        const char* name;
        QString validator;
        int status;
        qint64 offset;
    };
    const qint64 kept = 100 * 1024;
    for (const Row& row : {Row{"entity tag", head.etag, 206, kept}, Row{"date", head.lastModified, 206, kept},
                           Row{"changed file", QStringLiteral("\"old\""), 200, 0}}) {
        SCOPED_TRACE(row.name);
        // The file from the round before must go, or the comparison could pass without this run
        // having stored anything.
        QFile::remove(destination());
        // The matching rows get the true first 102400 bytes, so only the rest has to be fetched.
        // The changed-file row gets 'z' bytes, which would show in the result if any of them
        // survived the new start.
        writeFile(part(), row.offset > 0 ? source_.left(kept) : QByteArray(kept, 'z'));
        server_.clearRequests();
        DownloadSession::Options options;
        options.resumeValidator = row.validator;
        options.headers = {{"User-Agent", "resume-test/1"}};
        const auto run = download(options);
        ASSERT_FALSE(run->error) << str(run->error->localizedDescription());
        EXPECT_EQ(fileBytes(destination()), source_);
        EXPECT_FALSE(QFileInfo::exists(part()));
        ASSERT_EQ(run->heads.size(), 1u);
        EXPECT_EQ(run->heads.front().status, row.status);
        EXPECT_EQ(run->heads.front().offset, row.offset);
        EXPECT_EQ(run->heads.front().total, source_.size());
        EXPECT_EQ(run->progressAtCompletion, source_.size());
        const auto asked = server_.requests();
        ASSERT_EQ(asked.size(), 1u);
        // The same Range goes out in all three rows, and the validator in If-Range decides the
        // answer: 206 from offset 102400 when it matches, 200 with the whole file from 0 when it
        // does not.
        EXPECT_EQ(asked.front().header("Range"), "bytes=102400-");
        EXPECT_EQ(asked.front().header("If-Range"), row.validator.toStdString());
        EXPECT_EQ(asked.front().header("User-Agent"), "resume-test/1");
    }
}

TEST_F(DownloadResumeTest, ACutDownloadKeepsItsPartForTheNextRun) {
    faults_->dropAfter("/files/a.mp4", 70000);
    DownloadSession::Options options;
    options.keepPartial = true;
    const auto cut = download(options);
    ASSERT_TRUE(cut->error);
    EXPECT_EQ(cut->error->code(), -1005);
    EXPECT_FALSE(QFileInfo::exists(destination()));
    EXPECT_EQ(fileBytes(part()), source_.left(70000));
    ASSERT_EQ(cut->heads.size(), 1u);

    server_.clearRequests();
    // The tag comes from the cut run itself, whose head arrived before the connection dropped.
    // With it and the 70000 bytes on disk, the second run can ask for the remaining 237200.
    options.resumeValidator = cut->heads.front().etag;
    const auto resumed = download(options);
    ASSERT_FALSE(resumed->error) << str(resumed->error->localizedDescription());
    EXPECT_EQ(fileBytes(destination()), source_);
    EXPECT_FALSE(QFileInfo::exists(part()));
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests().front().header("Range"), "bytes=70000-");
}

TEST_F(DownloadResumeTest, WithoutKeepingACutRemovesItsPart) {
    faults_->dropAfter("/files/a.mp4", 70000);
    // With default options the same cut after 70000 bytes leaves nothing on disk, so a later run
    // has no part to continue.
    const auto cut = download({});
    ASSERT_TRUE(cut->error);
    EXPECT_FALSE(QFileInfo::exists(part()));
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

}  // namespace
}  // namespace downloadresumetest
