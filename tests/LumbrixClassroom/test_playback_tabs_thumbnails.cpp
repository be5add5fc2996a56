// The chapter row and its thumbnail cache, and the album row's cover,
// against pictures served on loopback.
#include "LumbrixClassroom/AlbumCellTableViewCell.h"
#include "LumbrixClassroom/ChapterTableViewCell.h"
#include "LumbrixClassroom/ChapterThumbnailCache.h"
#include "LumbrixClassroom/LumbrixUtils.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Paths.h"
#include "os/ui/Color.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

// The picture the server hands out (8 x 8) and the one a cache holds (4 x 4).
const QByteArray& served() {
    // The two pictures differ in width on purpose: an image 8 wide came from the server, one 4
    // wide came from a file on disk, so one number tells a test which source was used.
    static const QByteArray png = tltest::pngOf(8, 8, Qt::red);
    return png;
}
const QByteArray& cached() {
    static const QByteArray png = tltest::pngOf(4, 4, Qt::green);
    return png;
}

demo::Reply reply(int status, const QByteArray& body, const char* contentType) {
    demo::Reply answer;
    answer.status = status;
    answer.body = body.toStdString();
    answer.contentType = contentType;
    return answer;
}

// One server lives for the whole suite, so its replies and recorded requests are cleared before
// each test; the clock, the wall time and the cache folder are set anew for each test.
class Thumbnails : public tltest::DataRootTest {
protected:
    static void SetUpTestSuite() { server_ = new tltest::DemoServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // A picture remembered from an earlier test could otherwise stand in for a load that this
        // test wants to see.
        os::ImageCache::resetShared();
        server_->clearReplies();
        server_->clearRequests();
        clock_.emplace();
        // The wall time is cut to whole seconds, so ages subtracted from it give exact file times
        // and a one-second difference, 7200 against 7201, is kept.
        wall_ = std::chrono::system_clock::time_point(std::chrono::seconds(QDateTime::currentSecsSinceEpoch()));
        os::clock::setWallTime(wall_);
        folder_ = ChapterThumbnailCache::folder();
    }
    void TearDown() override {
        // Replies still held are let go first, so that settling can finish those requests instead
        // of carrying them into the next test.
        server_->releaseHeld();
        tltest::settle();
    }

    // The path must start with a slash: the reply is registered under "/thumbs/a.png", while the
    // address is built from "thumbs/a.png".
    QString serve(const std::string& path) {
        server_->setReply("GET", path, reply(200, served(), "image/png"));
        return server_->urlString(QString::fromStdString(path.substr(1)));
    }
    // A file in the cache written `age` before the wall clock's now.
    void keep(const QString& name, std::chrono::seconds age) {
        // A failed ASSERT leaves only this helper, not the test that called it. The file is
        // written first and dated afterwards, because writing would set its time to the present
        // again.
        ASSERT_TRUE(os::paths::makePrivateDir(folder_));
        ASSERT_TRUE(os::paths::writePrivateFile(folder_ + "/" + name, cached()));
        QFile file(folder_ + "/" + name);
        // Qt can change a file's time only while the file is open.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const auto when = std::chrono::duration_cast<std::chrono::milliseconds>((wall_ - age).time_since_epoch());
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(when.count()), QFileDevice::FileModificationTime));
    }
    std::shared_ptr<ChapterModel> chapterAt(const QString& thumb) {
        return ChapterModel::modelWithDictionary(
            QJsonObject{{"course", "Course"}, {"page", "4"}, {"starttime", "60"}, {"thumb", thumb}});
    }
    // Fills the cell for row 1 and waits for a picture.
    void fill(ChapterTableViewCell& cell, const QString& thumb, QList<int> flags = {0, 0}) {
        // The row number and the flags go in before the model, so that they are already those of
        // this row when setModel runs. The flags are indexed by row number: with the default {0,
        // 0}, row 1 reads 0 and is not the playing one.
        cell.number = 1;
        cell.selectedArray = flags;
        cell.setModel(chapterAt(thumb));
    }
    bool waitForPicture(ChapterTableViewCell& cell) {
        return tltest::waitUntil([&] { return !cell.thumb->image().isNull(); });
    }
    // Counts from the last clearRequests, so a test that uses one address twice has to clear in
    // between.
    size_t requestsTo(const std::string& path) { return server_->requestsTo("GET", path).size(); }

    static tltest::DemoServer* server_;
    // Optional so that the manual clock starts in SetUp; it ends with the fixture, after TearDown
    // has settled the event loop.
    std::optional<tltest::ManualClockScope> clock_;
    std::chrono::system_clock::time_point wall_;
    QString folder_;
};

tltest::DemoServer* Thumbnails::server_ = nullptr;

TEST_F(Thumbnails, AThumbnailIsFreshForTwoHoursThenFetchedAndKept) {
    struct Case {
        std::chrono::seconds age;
        double width;
        size_t requests;
    };
    // Two hours is inclusive: at 7200 s the 4-wide file is shown with no request, at 7201 s the
    // server is asked once and the 8-wide picture appears. Both passes use the same address, hence
    // the clearing at the top.
    for (const Case& c : {Case{7200s, 4, 0}, Case{7201s, 8, 1}}) {
        server_->clearRequests();
        const QString address = serve("/thumbs/fresh.png");
        keep(LumbrixUtils::md5(address), c.age);
        ChapterTableViewCell cell;
        fill(cell, address);
        ASSERT_TRUE(waitForPicture(cell)) << c.age.count();
        EXPECT_EQ(cell.thumb->image().pixels().width(), c.width) << c.age.count();
        EXPECT_EQ(requestsTo("/thumbs/fresh.png"), c.requests) << c.age.count();
        // Work begun by this pass ends here, while its cell still exists, and the file read after
        // the loop has been written.
        tltest::settle();
    }
    // The fetched picture replaced the stale file, under the lower-case name.
    QFile file(folder_ + "/" + LumbrixUtils::md5(server_->urlString("thumbs/fresh.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), served());
    EXPECT_TRUE(ChapterTableViewCell::calculateTimeIntervalWithString(server_->urlString("thumbs/fresh.png"), folder_));
}

TEST_F(Thumbnails, TheCopyADownloadWroteUnderTheUpperCaseNameIsFoundWhateverItsAge) {
    const QString address = serve("/thumbs/downloaded.png");
    const QString upper = LumbrixUtils::md5(address).toUpper();
    // Downloaded a month ago: the class's own copy, shown offline.
    keep(upper, 30 * 86400s);
    // Thirty days are 2,592,000 s, far beyond the 7200 s passed as the limit, and the bytes still
    // come back: the age limit does not apply to the upper-case name.
    EXPECT_EQ(ChapterTableViewCell::getDataWithUrlStringAndParams(address, 7200s, folder_), cached());
    ChapterTableViewCell cell;
    fill(cell, address);
    ASSERT_TRUE(waitForPicture(cell));
    EXPECT_EQ(cell.thumb->image().pixels().width(), 4);
    EXPECT_EQ(requestsTo("/thumbs/downloaded.png"), 0u);
}

TEST_F(Thumbnails, ALateThumbnailStaysOutOfACellThatShowsAnotherChapter) {
    server_->setReply("GET", "/thumbs/slow.png",
                      demo::Reply::held(reply(200, served(), "image/png")));
    const QString slow = server_->urlString("thumbs/slow.png");
    const QString quick = serve("/thumbs/quick.png");
    // The second chapter's picture is already on disk, so it shows as 4 wide while the late one
    // would show as 8.
    keep(LumbrixUtils::md5(quick), 0s);

    ChapterTableViewCell cell;
    fill(cell, slow);
    // The first request has to be at the server before the cell is filled again; otherwise the
    // test might not cover an answer that arrives after the reuse.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_->heldCount() == 1; }));
    // The cell is reused for another chapter before the first picture came.
    fill(cell, quick);
    ASSERT_TRUE(waitForPicture(cell));
    server_->releaseHeld();
    const QString slowFile = folder_ + "/" + LumbrixUtils::md5(slow);
    // The file proves that the late download was completed and kept. Only after that does a width
    // of 4 mean that the picture was withheld from the cell, and not merely that it had yet to
    // come.
    ASSERT_TRUE(tltest::waitUntil([&] { return QFile::exists(slowFile); }));
    tltest::settle();
    EXPECT_EQ(cell.thumb->image().pixels().width(), 4);
    EXPECT_EQ(cell.Model()->thumb, quick);
}

TEST_F(Thumbnails, OnlyWebAddressesAreLoadedAndAFailureKeepsNothing) {
    const QString local = folder_ + "/local.png";
    ASSERT_TRUE(os::paths::writePrivateFile(local, cached()));
    // The file address names a picture that exists and was just written, so an empty image there
    // is due to the kind of address and not to a missing file.
    for (const QString& address : {QUrl::fromLocalFile(local).toString(), QString("ftp://127.0.0.1/x.png"),
                                   QString("data:image/png;base64,AAAA")}) {
        ChapterTableViewCell cell;
        fill(cell, address);
        tltest::settle();
        EXPECT_TRUE(cell.thumb->image().isNull()) << address.toStdString();
    }
    server_->setReply("GET", "/thumbs/missing.png", reply(404, "no", "text/plain"));
    const QString missing = server_->urlString("thumbs/missing.png");
    ChapterTableViewCell cell;
    fill(cell, missing);
    // Before the request has been made, an empty image would prove nothing.
    ASSERT_TRUE(tltest::waitUntil([&] { return requestsTo("/thumbs/missing.png") == 1; }));
    tltest::settle();
    EXPECT_TRUE(cell.thumb->image().isNull());
    EXPECT_FALSE(QFile::exists(folder_ + "/" + LumbrixUtils::md5(missing)));
}

TEST_F(Thumbnails, ThePlayingRowStaysGreyAndBlueAfterItsThumbnailAndLandscapeStacksTheTexts) {
    const QString address = serve("/thumbs/playing.png");
    ChapterTableViewCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 75));
    cell.number = 3;
    // Index 3 belongs to row number 3, so this 1 makes the cell the playing row.
    cell.selectedArray = {0, 0, 0, 1};
    cell.setModel(chapterAt(address));
    EXPECT_EQ(cell.chapter->text(), "播放中");
    EXPECT_EQ(cell.chapter->textColor(), os::white());
    EXPECT_EQ(cell.course->text(), "Course");
    EXPECT_EQ(cell.page->text(), "第4页");
    // Colours changed meanwhile are set again when the picture lands.
    cell.setBackgroundColor(os::clearColor());
    ASSERT_TRUE(waitForPicture(cell));
    EXPECT_EQ(cell.backgroundColor(), os::rgb(200, 200, 200));
    EXPECT_EQ(cell.chapter->backgroundColor(), os::rgb(68, 135, 255));
    EXPECT_EQ(cell.chapter->cornerRadius(), 5);

    // The same row number with its flag at 0: the chapter number replaces the playing text and the
    // background stays clear.
    ChapterTableViewCell row;
    row.number = 3;
    row.selectedArray = {0, 0, 0, 0};
    row.rotated = true;
    row.setModel(chapterAt(address));
    EXPECT_EQ(row.chapter->text(), "第3章");
    EXPECT_EQ(row.backgroundColor(), os::clearColor());
    // Landscape shows the texts too (stacked beside the thumbnail).
    EXPECT_FALSE(row.course->isHidden());
    EXPECT_FALSE(row.page->isHidden());
    EXPECT_FALSE(row.thumb->isHidden());
    tltest::settle();
}

TEST_F(Thumbnails, AlbumCoversLoadOverHttpOnly) {
    const QString address = serve("/covers/a.png");
    AlbumCellTableViewCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 70));
    cell.selectedArray = {1};
    cell.setModel(AlbumModel::modelWithDictionary(QJsonObject{{"id", "1"}, {"title", "t"}, {"img_small", address}}));
    ASSERT_TRUE(tltest::waitUntil([&] { return !cell.iconView->image().isNull(); }));
    EXPECT_EQ(requestsTo("/covers/a.png"), 1u);

    const QString local = folder_ + "/cover.png";
    ASSERT_TRUE(os::paths::writePrivateFile(local, cached()));
    // The cell still holds the first cover, so the empty image at the end also shows that an
    // address which is not loaded clears the old picture.
    cell.setModel(AlbumModel::modelWithDictionary(
        QJsonObject{{"id", "1"}, {"title", "t"}, {"img_small", QUrl::fromLocalFile(local).toString()}}));
    tltest::settle();
    EXPECT_TRUE(cell.iconView->image().isNull());
}

}  // namespace
