// Sending from the chat: texts, voice messages, pictures (reduced, each
// in its own file), question cards, failures of the upload and of the
// socket, and rows that keep their own message whatever comes between.
#include "Controllers/Common/TLNotificationNames.h"
#include "chat_test_support.h"
#include "demo/ImCloudService.h"
#include "os/net/MediaDownload.h"
#include "tests/support/Programs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace chattest {
namespace {

const QString kSendConv = QStringLiteral("conv-3-7");
const QString kCloudToken = QStringLiteral("cloud-token-1");

// The frame carries the message as JSON inside a string, so it is parsed a second time. Text that
// is no JSON object gives an empty object, and the checks on its keys then fail.
QJsonObject bodyOfFrame(const QJsonObject& frame) {
    return QJsonDocument::fromJson(frame.value(QStringLiteral("msg")).toString().toUtf8()).object();
}

// A picture that JPEG compresses badly, for tests that need a large file. The fixed seed gives the
// same pixels on each run, and the unsigned arithmetic wraps at 32 bits by definition. The shift
// drops the low bits, which repeat soonest in such a generator.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed >> 8);
        }
    return image;
}

// Width and height of a picture file as ffprobe reads it.
QSize probedSize(const QString& path) {
    // The csv options leave out the section name and put an x between the values, so the output
    // reads like 1024x768. Anything that does not split into two parts gives an invalid QSize,
    // which equals no expected size.
    const tltest::ProgramOutput out = tltest::runProgram(
        QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                                    "-of", "csv=p=0:s=x", path});
    const QStringList parts = QString::fromUtf8(out.out).trimmed().split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize();
}

// Adds the cloud for uploads to the chat fixture. A picture or voice goes first to cloud_ and
// then, with the address it got there, over the socket im_; texts and cards go to the socket
// alone. Tests hold or refuse either stage to see what the row shows meanwhile.
class ChatSendingTest : public ChatTest {
protected:
    // The cloud is installed for user 3, the sender in these tests, and the token is set so that
    // uploads can succeed. The failure test empties it again.
    void SetUp() override {
        ChatTest::SetUp();
        cloud_ = demo::ImCloudService::install(pushCloudServer(), "3");
        TLConfig::sharedConfig()->setSchoolAPIToken(kCloudToken);
    }
    void TearDown() override {
        // A held upload must not keep the cloud from stopping.
        cloud_->releaseUploads();
        ChatTest::TearDown();
    }
    // Waits for the connection before the page opens, because a send without one fails at once.
    // The socket then confirms each send by itself; a test that wants a send to stay pending turns
    // this off after the call.
    TLChatViewController* openConnected() {
        manager_->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });
        EXPECT_TRUE(tltest::waitUntil([&] { return manager_->serverConnected(); }, 10000));
        im_.setConfirmsSends(true);
        return open(new TLChatViewController(conversation("teacher", kSendConv)));
    }
    // Until every row has its message and no indicator work is pending.
    static bool waitBound(TLChatViewController* page, int rows) {
        // A row has its message once the send has ended, confirmed or failed, so this wait serves
        // both outcomes and the caller checks isFail itself. The number of rows must match
        // exactly: one row too many keeps it waiting until the time runs out.
        return tltest::waitUntil(
            [&] {
                if (page->messages().size() != rows)
                    return false;
                for (int i = 0; i < rows; ++i)
                    if (!page->messageOfRow(i))
                        return false;
                return true;
            },
            10000);
    }
    // Puts a small file into the audio cache folder. The bytes are no playable sound, which is
    // enough for sending. The file is closed when the function returns, so its content is on disk
    // before the path is used.
    QString voiceFile(const QString& name) {
        const QString path = os::net::cachedMediaPath(os::net::MediaFolder::Audio, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3 voice bytes");
        return path;
    }

    std::shared_ptr<demo::ImCloudService> cloud_;
};

TEST_F(ChatSendingTest, ATextEmptiesTheInputAtOnceAndReachesTheSocket) {
    auto* page = openConnected();
    page->messageInputView()->inputTextView()->setText(QStringLiteral("你好"));
    page->didSendText(QStringLiteral("你好"), page->messageSender(), QDateTime::currentDateTime());
    EXPECT_TRUE(page->messageInputView()->inputTextView()->text().isEmpty());
    ASSERT_EQ(page->messages().size(), 1);
    // The row is on the page before the send has ended, and until then it has no message.
    EXPECT_FALSE(page->messageOfRow(0));
    ASSERT_TRUE(waitBound(page, 1));
    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(str(frames.at(0).value("convNo").toString()), "conv-3-7");
    EXPECT_EQ(str(bodyOfFrame(frames.at(0)).value("b").toString()), "你好");
    EXPECT_FALSE(page->messages().at(0)->isFail());
    EXPECT_EQ(page->messageOfRow(0)->status, TLMessage::Sent);
    EXPECT_EQ(page->messageDatas().size(), 1);
    EXPECT_EQ(storeRows("select status from im_message;"), QStringList{"0"});
}

// The length comes as text in seconds and is cut, not rounded: 59.9999 is 59999.9 milliseconds and
// goes out as 59999. An empty length counts as 0.
TEST_F(ChatSendingTest, AVoiceLengthBecomesWholeMillisecondsAndTheRowFollowsTheUpload) {
    auto* page = openConnected();
    const std::pair<const char*, const char*> cases[] = {{"3.999", "3999"}, {"59.9999", "59999"}, {"", "0"}};
    int n = 0;
    for (const auto& [seconds, milliseconds] : cases) {
        SCOPED_TRACE(seconds);
        const QString path = voiceFile(QStringLiteral("rec%1.mp3").arg(n));
        page->didSendVoice(path, QString::fromLatin1(seconds), page->messageSender(), QDateTime::currentDateTime());
        // The rows and frames of earlier cases stay, so n is both the number of rows to wait for
        // and the number of frames expected.
        ++n;
        ASSERT_TRUE(waitBound(page, n));
        const auto frames = im_.commands(QStringLiteral("send"));
        ASSERT_EQ(frames.size(), n);
        const QJsonObject body = bodyOfFrame(frames.last());
        EXPECT_EQ(str(body.value("t").toString()), "audio");
        // The voice's own body is again JSON in a string, the third level after the frame and its
        // message.
        const QJsonObject file = QJsonDocument::fromJson(body.value("b").toString().toUtf8()).object();
        EXPECT_EQ(str(file.value("d").toString()), milliseconds);
        const QString address = file.value("f").toString();
        EXPECT_TRUE(address.startsWith(pushCloudServer().urlString()));
        // The echo plays and resends the file under its uploaded name.
        const QVMessagePtr echo = page->messages().last();
        // The recording started as rec0.mp3 and so on. After the upload the row points at the name
        // the cache derives from the cloud address, so the same file is found when the message is
        // later read from the store.
        EXPECT_EQ(echo->voicePath(), os::net::cachedMediaPath(os::net::MediaFolder::Audio, address));
        EXPECT_EQ(echo->sourcePath(), echo->voicePath());
        EXPECT_TRUE(QFileInfo::exists(echo->sourcePath()));
        EXPECT_TRUE(echo->isRead());
    }
    EXPECT_EQ(statistics_.events().size() >= 3, true);
}

struct Reduction {
    int width, height;
    QSize stored;
};

// The longer side is brought to 1024 and the other follows in proportion: 4000x3000 is scaled by
// 0.256, and 3000 * 0.256 = 768. A picture already within 1024, such as 800x600, is not enlarged.
TEST_F(ChatSendingTest, PicturesAreStoredAtMost1024OnTheLongerSide) {
    auto* page = open(new TLChatViewController(conversation("teacher", kSendConv)));
    const Reduction cases[] = {
        {4000, 3000, {1024, 768}}, {3000, 4000, {768, 1024}}, {800, 600, {800, 600}}, {2048, 2048, {1024, 1024}}};
    QTemporaryDir dir;
    for (const Reduction& c : cases) {
        SCOPED_TRACE(c.width);
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const QString path = dir.filePath(QStringLiteral("%1x%2.jpg").arg(c.width).arg(c.height));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The second argument is a limit in KiB. Pictures of one colour stay small as JPEG, so the
        // sides are what is tested here.
        file.write(TLChatViewController::resetSizeOfImageData(image, 500));
        file.close();
        EXPECT_EQ(probedSize(path), c.stored);
    }
    // What a send writes is that reduction.
    page->didSendPhoto(os::Image(noise(1600, 1200)), page->messageSender(), QDateTime::currentDateTime());
    // 1600x1200 scaled by 0.64 gives 1024x768. The file is read right after didSendPhoto, so it
    // has to be written before that call returns.
    EXPECT_EQ(probedSize(page->messages().last()->sourcePath()), QSize(1024, 768));
    tltest::settle();
}

// With sides of 700 the picture is not scaled, which leaves the encoding alone to be tested. Noise
// at quality 100 makes a file large enough for the second encoding to be clearly smaller.
TEST_F(ChatSendingTest, AReductionAboveTheLimitIsEncodedAgainAtHalfQuality) {
    const QImage image = noise(700, 700);
    QByteArray best;
    QBuffer buffer(&best);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    // The division drops the remainder. A file of 700500 bytes, for example, counts as 684 KiB
    // though it is 84 bytes more, so a limit of 684 keeps it and 683 does not.
    const qint64 kib = best.size() / 1024;
    // At the limit in whole KiB (a few bytes above it included) it stays.
    EXPECT_EQ(TLChatViewController::resetSizeOfImageData(image, kib), best);
    const QByteArray half = TLChatViewController::resetSizeOfImageData(image, kib - 1);
    EXPECT_LT(half.size(), best.size());
    // The second encoding lowers the quality and leaves the width and height as they were.
    EXPECT_EQ(QImage::fromData(half).size(), QSize(700, 700));
}

// File names come from the clock, so pictures sent within one millisecond would share a name and
// overwrite each other. The first keeps the plain stamp and the next ones get -1, -2 and -3.
TEST_F(ChatSendingTest, FourPicturesOfOneLoopEachHaveTheirOwnFileUploadAndRow) {
    auto* page = openConnected();
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(10 * i, 100, 200));
        // The manual clock stands still: all four come within a millisecond.
        page->didSendPhoto(os::Image(image), page->messageSender(), QDateTime::currentDateTime());
        paths.append(page->messages().last()->sourcePath());
    }
    const QString stamp = QFileInfo(paths.at(0)).completeBaseName();
    EXPECT_EQ(paths.at(1), QFileInfo(paths.at(0)).dir().filePath(stamp + "-1.jpg"));
    EXPECT_EQ(paths.at(3), QFileInfo(paths.at(0)).dir().filePath(stamp + "-3.jpg"));
    // removeDuplicates returns how many entries it took out, so 0 means all the paths differ. It
    // works on a copy and leaves paths as it is.
    EXPECT_EQ(QStringList(paths).removeDuplicates(), 0);
    EXPECT_EQ(page->imageDataSource().size(), 4);
    ASSERT_TRUE(waitBound(page, 4));
    EXPECT_EQ(cloud_->storedFiles().size(), 4u);
    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 4);
    QSet<QString> bodies;
    for (const auto& frame : frames)
        bodies.insert(bodyOfFrame(frame).value("b").toString());
    // Four different addresses went out, so no picture was sent twice in place of another.
    EXPECT_EQ(bodies.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QFileInfo::exists(page->messages().at(i)->sourcePath()));
}

// What identifies a row's content: a picture's file name, or a text.
QString keyOfBody(const TLMessageBody& body) {
    // The body of a picture is a local path until the upload ends and a cloud address afterwards.
    // The file name is the same in both, so a key stays valid across the upload and can be
    // compared with the one keyOfRow makes.
    const QString b = body.body.toString();
    return body.type == QLatin1String("image") ? QUrl(b).fileName() : b;
}
QString keyOfRow(const QVMessage& row) {
    return row.messageMediaType() == QVMessageMediaTypePhoto ? QFileInfo(row.sourcePath()).fileName() : row.text();
}

// One run of the order test. The name becomes part of the test's name.
struct SendOrder {
    const char* name;
    int failing;  // the picture whose upload the cloud refuses, or -1
};

// Compares the order of one conversation in three places while uploads end out of turn. Each
// helper returns the keys of its place from top to bottom, so that equal lists mean equal order.
class PictureOrderTest : public ChatSendingTest, public ::testing::WithParamInterface<SendOrder> {
protected:
    // The conversation as the open page shows it, as the store lists it, and
    // as the same chat opened again shows it.
    QStringList openKeys(TLChatViewController* page) const {
        QStringList keys;
        for (const auto& row : page->messages())
            keys.append(keyOfRow(*row));
        return keys;
    }
    QStringList storedKeys() const {
        QStringList keys;
        // A failed read gives an empty list, which shows up as a difference in expectOneOrder and
        // does not crash the test.
        for (const auto& m : TLIMDBManager::sharedManager()->selectMessagesByConversationNo(kSendConv).value_or(
                 TLIMDBManager::Messages{}))
            keys.append(keyOfBody(*m->messageBody()));
        return keys;
    }
    // Opens a second page on the same conversation, which has to build its rows from the store,
    // and pops it again so that the first page is back on top. A row without a message gives an
    // empty key and so fails the comparison.
    QStringList reopenedKeys() {
        auto* again = open(new TLChatViewController(conversation("teacher", kSendConv)));
        QStringList keys;
        for (int i = 0; i < int(again->messages().size()); ++i)
            keys.append(again->messageOfRow(i) ? keyOfBody(*again->messageOfRow(i)->messageBody()) : QString());
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
        return keys;
    }
    // The open page, the store and the chat opened again agree.
    void expectOneOrder(TLChatViewController* page) {
        const QStringList shown = openKeys(page);
        EXPECT_EQ(storedKeys(), shown);
        EXPECT_EQ(reopenedKeys(), shown);
    }
    // Asks the store, not the socket, because a picture that is uploaded may still wait for the
    // one before it. The upload has ended when the message is failed or its body has turned from a
    // local path into an address.
    bool uploaded(int row) const {
        const auto stored = TLIMDBManager::sharedManager()->selectMessagesByConversationNo(kSendConv);
        if (!stored || stored->size() <= row)
            return false;
        const auto& m = stored->at(row);
        return m->status == TLMessage::Failed || m->messageBody()->body.toString().startsWith(QLatin1String("http"));
    }
};

// Uploads run side by side, but messages leave the socket one after another in the order they were
// made. The test ends the later uploads first and checks that nothing overtakes the first picture,
// and that a refused first picture does not block the rest.
TEST_P(PictureOrderTest, SendsGoOutInTheOrderMadeWhicheverUploadEndsFirst) {
    const SendOrder order = GetParam();
    auto* page = openConnected();
    // Has to come before the first send, or an upload could end before the test decides the order.
    cloud_->holdUploads();
    // Big, small, middle, then a text: the uploads of the small and the
    // middle one end first.
    for (const QSize size : {QSize(3000, 2000), QSize(30, 20), QSize(300, 200)}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(size.width() % 256, 90, 160));
        page->didSendPhoto(os::Image(image), page->messageSender(), QDateTime::currentDateTime());
    }
    page->didSendText(QStringLiteral("三张图"), page->messageSender(), QDateTime::currentDateTime());
    QStringList names;
    // The cloud releases a held upload by its file name, so the names are taken from the rows
    // while the uploads wait.
    for (int i = 0; i < 3; ++i)
        names.append(QFileInfo(page->messages().at(i)->sourcePath()).fileName());
    // All three uploads are under way together, though none of the messages has gone out.
    ASSERT_TRUE(tltest::waitUntil([&] { return cloud_->heldUploads().size() == 3; }, 10000));
    expectOneOrder(page);
    // The teacher's message, stored behind them, and a full load of the open
    // page meanwhile: the rows still sending keep their places.
    storeText(kSendConv, 60);
    post(TLNotificationNames::kOfflineMessageNotification);
    waitLoaded(page);
    ASSERT_EQ(page->messages().size(), 5);
    expectOneOrder(page);

    // Rows 1 and 2 are the small and the middle picture; the big one at row 0 is still held.
    // Neither run refuses these two, so here they both succeed.
    for (int picture : {1, 2}) {
        SCOPED_TRACE(picture);
        cloud_->releaseUpload(names.at(picture).toStdString(), picture != order.failing);
        ASSERT_TRUE(tltest::waitUntil([&] { return uploaded(picture); }, 10000));
        // Ahead of the first picture, nothing goes out.
        EXPECT_EQ(manager_->waitingSendCount(kSendConv), 4);
        expectOneOrder(page);
    }
    cloud_->releaseUpload(names.at(0).toStdString(), order.failing != 0);
    // A refused picture is not sent over the socket, so one frame fewer is expected.
    const int sends = order.failing < 0 ? 4 : 3;
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("send")).size() == sends; }, 10000));
    // Five rows: the four sent here and the teacher's message.
    ASSERT_TRUE(waitBound(page, 5));
    EXPECT_EQ(manager_->waitingSendCount(kSendConv), 0);

    // The other side gets them in the order they were made; a refused
    // upload is failed at its place and holds nothing back.
    QStringList sent;
    // Each frame is turned back into a message body so that keyOfBody can name it, which makes the
    // sent order comparable with the rows of the page.
    for (const auto& frame : im_.commands(QStringLiteral("send"))) {
        TLMessageBody body;
        const QJsonObject object = bodyOfFrame(frame);
        body.type = object.value("t").toString();
        body.body = object.value("b");
        sent.append(keyOfBody(body));
    }
    QStringList expected;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page->messages().at(i)->isFail(), i == order.failing) << i;
        if (i != order.failing)
            expected.append(keyOfRow(*page->messages().at(i)));
    }
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(expected.last(), QStringLiteral("三张图"));
    expectOneOrder(page);
    // In the column 0 stands for sent, 1 for failed and 2 for the teacher's message, which comes
    // last because it was stored after the four. A refused picture keeps its place at the front.
    EXPECT_EQ(storeRows("select status from im_message order by id;"),
              order.failing == 0 ? (QStringList{"1", "0", "0", "0", "2"}) : (QStringList{"0", "0", "0", "0", "2"}));
}

// The lambda gives the runs readable names. GoogleTest accepts letters, digits and underscores
// there, and each name may occur once.
INSTANTIATE_TEST_SUITE_P(Uploads, PictureOrderTest,
                         ::testing::Values(SendOrder{"AllUploaded", -1}, SendOrder{"FirstRefused", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatSendingTest, APictureFileIsNamedAfterItsLocalTimeToTheMillisecond) {
    auto* page = open(new TLChatViewController(conversation("teacher", kSendConv)));
    const qint64 ms = 1798183384567;  // 2026-12-25 07:23:04.567 UTC
    os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The date passed in is the machine's own, so the expected name shows that the stamp is taken
    // from the clock set above.
    page->didSendPhoto(os::Image(image), page->messageSender(), QDateTime::currentDateTime());
    // The expected stamp goes through the same local time conversion, so the test holds in any
    // time zone. In UTC the file is 20261225072304567.jpg.
    const QString local = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMddHHmmss"));
    EXPECT_EQ(str(QFileInfo(page->messages().last()->sourcePath()).fileName()), str(local + "567.jpg"));
    tltest::settle();
}

// Two ways to fail, one at each stage: the text is refused by the socket, the picture already by
// its upload. In both cases the row gets its message, marked failed, and the message stays in the
// store.
TEST_F(ChatSendingTest, AFailedUploadOrARefusingSocketShowsTheFailedSign) {
    // Not connected: the socket refuses every send.
    auto* page = open(new TLChatViewController(conversation("teacher", kSendConv)));
    page->didSendText(QStringLiteral("x"), page->messageSender(), QDateTime::currentDateTime());
    ASSERT_TRUE(waitBound(page, 1));
    EXPECT_TRUE(page->messages().at(0)->isFail());

    // No cloud token: the upload fails and the message is stored failed.
    TLConfig::sharedConfig()->setSchoolAPIToken(QString());
    pushCloudServer().setReply("GET", demo::ImCloudService::urlPath("3"), 500, "{}");
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::green);
    page->didSendPhoto(os::Image(image), page->messageSender(), QDateTime::currentDateTime());
    ASSERT_TRUE(waitBound(page, 2));
    EXPECT_TRUE(page->messages().at(1)->isFail());
    // Ordered by rowid, the order of insertion: first the text, then the picture, both failed.
    EXPECT_EQ(storeRows("select status from im_message order by rowid;"), (QStringList{"1", "1"}));
    // The failed picture keeps its local file, as its body says.
    const auto body = page->messageOfRow(1)->messageBody();
    // With the local path as its body, the picture can still be shown when the chat is opened
    // again.
    EXPECT_EQ(body->body.toString(), page->messages().at(1)->sourcePath());
}

TEST_F(ChatSendingTest, ACardCarriesItsNineKeysAndAFailedOneShowsItsSign) {
    manager_->connectToIMServer({});
    ASSERT_TRUE(tltest::waitUntil([&] { return manager_->serverConnected(); }, 10000));
    im_.setConfirmsSends(true);
    auto r = room("course", "1");
    r->picture = QStringLiteral("http://127.0.0.1/c.jpg");
    server_.setReply("POST", demo::ImService::kMembersPath, 200, R"({"convNo":"course-1"})");
    auto* page = open(new TLChatViewController(r));
    // The room gets its conversation number from the reply set above, so the card is sent after it
    // has arrived.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->hasConversationNo(); }, 10000));
    // The number after the fields chooses the kind of card: 0 gives the type "question" checked
    // below.
    page->sendQuestionWithParmars({{"threadId", "12"}, {"title", "题目"}, {"content", "内容"}}, 0, page->messageSender(),
                                  QDateTime::currentDateTime());
    ASSERT_TRUE(waitBound(page, 1));
    EXPECT_EQ(page->messages().at(0)->messageMediaType(), QVMessageMediaTypeQuestion);
    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 1);
    const QJsonObject body = bodyOfFrame(frames.at(0));
    EXPECT_EQ(str(body.value("t").toString()), "multi");
    const QJsonObject card = QJsonDocument::fromJson(body.value("b").toString().toUtf8()).object();
    // The count catches a key added by mistake, which the nine checks below would not notice.
    EXPECT_EQ(card.size(), 9);
    EXPECT_EQ(str(card.value("source").toString()), "self");
    EXPECT_EQ(str(card.value("id").toString()), "0");
    EXPECT_EQ(str(card.value("type").toString()), "question");
    EXPECT_EQ(str(card.value("fromType").toString()), "course");
    EXPECT_EQ(str(card.value("threadId").toString()), "12");
    EXPECT_EQ(str(card.value("title").toString()), "题目");
    EXPECT_EQ(str(card.value("content").toString()), "内容");
    // The link is built from the room's type and number on the school's address, not taken from
    // the fields passed in.
    EXPECT_EQ(card.value("url").toString(), schoolAPIBase() + "/mobile/main#/course/1");
    EXPECT_EQ(str(card.value("image").toString()), "http://127.0.0.1/c.jpg");
    EXPECT_FALSE(page->messages().at(0)->isFail());

    manager_->disconnectIMServer();
    // Lets the closing of the connection take effect first, so that the next card meets a closed
    // socket.
    toolstest::settle();
    page->sendQuestionWithParmars({{"threadId", "13"}, {"title", "话题"}, {"content", ""}}, 1, page->messageSender(),
                                  QDateTime::currentDateTime());
    ASSERT_TRUE(waitBound(page, 2));
    EXPECT_TRUE(page->messages().at(1)->isFail());
}

// The pushed row gets its message before the older row above it does. Messages must therefore be
// tied to their own row and not handed out in order of arrival, or a tap on an avatar would open
// the wrong user.
TEST_F(ChatSendingTest, ARowKeepsItsOwnMessageWhenAPushComesDuringItsSend) {
    auto* page = openConnected();
    // Keeps the send pending until the test confirms it by hand.
    im_.setConfirmsSends(false);
    page->didSendText(QStringLiteral("mine"), page->messageSender(), QDateTime::currentDateTime());
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("send")).size() == 1; }, 10000));
    // The teacher's message comes before the send is confirmed.
    auto pushed = storeText(kSendConv, 50, QStringLiteral("7"));
    post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(pushed));
    ASSERT_EQ(page->messages().size(), 2);
    EXPECT_EQ(page->messageOfRow(1), pushed);
    EXPECT_FALSE(page->messageOfRow(0));
    page->didSelectedAvatarOnMessage(page->messages().at(1), os::IndexPath::forRow(1, 0));
    toolstest::drainEvents();
    ASSERT_EQ(routes_.opened.size(), 1);
    // The pushed message is from user 7, and the page opened is that user's.
    EXPECT_TRUE(routes_.opened.at(0).endsWith("/mobile/main#/userinfo/7"));
    // The own row has no message yet: its avatar opens nothing.
    page->didSelectedAvatarOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0));
    EXPECT_EQ(routes_.opened.size(), 1);

    // The confirmation carries the text of the message that was sent, by which the waiting send is
    // recognised.
    im_.sendSuccess(im_.commands(QStringLiteral("send")).at(0).value("msg").toString());
    ASSERT_TRUE(waitBound(page, 2));
    EXPECT_EQ(page->messageOfRow(0)->fromId, "3");
    // Confirming the older row has not moved the pushed message away from its own.
    EXPECT_EQ(page->messageOfRow(1), pushed);
    EXPECT_FALSE(page->messages().at(0)->isFail());
}

// During the send the same message exists twice, as the waiting row of the page and as a record in
// the store. A full load has to join the two, so that the text is shown once and can still be
// confirmed.
TEST_F(ChatSendingTest, AFullLoadDuringASendKeepsItsRowOnce) {
    storeText(kSendConv, 1);
    auto* page = openConnected();
    im_.setConfirmsSends(false);
    page->didSendText(QStringLiteral("mine"), page->messageSender(), QDateTime::currentDateTime());
    // The message is stored before it goes out; a reload reads it back.
    post(TLNotificationNames::kOfflineMessageNotification);
    waitLoaded(page);
    // The older stored text comes first and the one being sent follows once.
    EXPECT_EQ(rowTexts(page), (QStringList{"m1", "mine"}));
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("send")).size() == 1; }, 10000));
    im_.sendSuccess(im_.commands(QStringLiteral("send")).at(0).value("msg").toString());
    ASSERT_TRUE(waitBound(page, 2));
    // After the confirmation neither list holds the sent message a second time.
    EXPECT_EQ(page->messageDatas().size(), 2);
    EXPECT_EQ(page->allMessageDatas().size(), 2);
}

}  // namespace
}  // namespace chattest
