/*
 * Checks with curl how the provider serves a recorded file: whole, in ranges, under If-Range
 * conditions and through a redirect. The fixture writes one file of 100000 bytes to a temporary
 * folder, points the shared provider at that folder and empties its request log. The log has to
 * start empty because both tests end by counting the requests that reached the file. The
 * validators from the first full answer are fed back into the later range requests.
 */
#include "tests/support/LumbrixProvider.h"
#include "tests/support/Programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The recorded media of the provider as a resuming download sees it.
class LumbrixProviderMediaTest : public ::testing::Test {
protected:
    static demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }

    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The bytes repeat with a period of 251, which is prime: i = 35 gives 245 and i = 36 gives
        // 252 % 251 = 1. A range served from a wrong offset therefore has different bytes unless
        // it is off by a multiple of 251.
        for (int i = 0; i < 100000; ++i) content_ += char(i * 7 % 251);
        QFile file(folder_.filePath("a.mp4"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content_), content_.size());
        file.close();
        provider().setMediaFolder(folder_.path().toStdString());
        provider().clearRequests();
    }
    // Runs before folder_ is destroyed, so the shared provider does not keep pointing at a deleted
    // directory.
    void TearDown() override { provider().setMediaFolder(""); }

    static QString address() { return QString::fromStdString(provider().mediaBase() + "/media/a.mp4"); }

    QTemporaryDir folder_;
    QByteArray content_;
};

TEST_F(LumbrixProviderMediaTest, AnswersRangesUnderItsValidators) {
    const tltest::CurlReply whole = tltest::curl(address());
    ASSERT_EQ(whole.exitCode, 0) << whole.error.constData();
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, content_);
    const QByteArray etag = whole.header("etag");
    const QByteArray lastModified = whole.header("last-modified");
    // The quotes are part of the entity tag and are sent back unchanged in If-Range below.
    ASSERT_TRUE(etag.startsWith('"') && etag.endsWith('"')) << etag.constData();
    ASSERT_TRUE(lastModified.endsWith(" GMT")) << lastModified.constData();

    struct Row {
        const char* name;
        QStringList headers;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    const QByteArray size = QByteArray::number(content_.size());
    // Positions count from 0, so the last byte is 99999. "-5" asks for the final five bytes, 99995
    // to 99999, while "100000-" starts one past the end and gets 416 with only the size. A
    // validator that no longer matches turns the range into a full 200 answer without
    // Content-Range.
    for (const Row& row : {
             Row{"open range", {"Range: bytes=90000-"}, 206, content_.mid(90000), "bytes 90000-99999/" + size},
             Row{"closed range", {"Range: bytes=10-19"}, 206, content_.mid(10, 10), "bytes 10-19/" + size},
             Row{"suffix", {"Range: bytes=-5"}, 206, content_.right(5), "bytes 99995-99999/" + size},
             Row{"same entity tag", {"Range: bytes=50000-", "If-Range: " + etag}, 206, content_.mid(50000),
                 "bytes 50000-99999/" + size},
             Row{"same date", {"Range: bytes=50000-", "If-Range: " + lastModified}, 206, content_.mid(50000),
                 "bytes 50000-99999/" + size},
             Row{"changed file", {"Range: bytes=50000-", "If-Range: \"other\""}, 200, content_, ""},
             Row{"past the end", {"Range: bytes=100000-"}, 416, "", "bytes */" + size},
         }) {
        QStringList args;
        for (const QString& header : row.headers) args << "-H" << header;
        const tltest::CurlReply reply = tltest::curl(address(), args);
        EXPECT_EQ(reply.status, row.status) << row.name;
        EXPECT_EQ(reply.body, row.body) << row.name;
        EXPECT_EQ(reply.header("content-range"), row.contentRange) << row.name;
        EXPECT_EQ(reply.header("etag"), etag) << row.name;
    }
    // The log keeps what each request asked for.
    const auto requests = provider().requestsTo("GET", "/media/a.mp4");
    // One full download plus seven rows make eight requests. Index 0 is the full one, so index 4
    // is the fourth row, "same entity tag".
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[4].header("Range"), "bytes=50000-");
    EXPECT_EQ(requests[4].header("If-Range"), etag.toStdString());
}

TEST_F(LumbrixProviderMediaTest, MovedAddressRedirectsToTheFile) {
    const QString moved = QString::fromStdString(provider().movedMediaAddress("a.mp4"));
    // Without -L curl stops at the redirect, which lets the 302 and its Location be seen.
    const tltest::CurlReply redirect = tltest::curl(moved);
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.header("location"), address().toUtf8());
    const tltest::CurlReply followed = tltest::curl(moved, {"-L"});
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, content_);
    // The first request ended at the moved address, so only the followed one reached the file.
    EXPECT_EQ(provider().requestsTo("GET", "/media/a.mp4").size(), 1u);
}

}  // namespace
