// Rows made from stored messages: body types per generation, voice
// lengths, files present, downloaded or failing, and file names that
// addresses cannot turn into paths outside the caches folder.
#include "os/net/MediaDownload.h"
#include "Controllers/Chat/TLChatRows.h"
#include "chat_test_support.h"
#include "os/foundation/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace chattest {
namespace {

using os::net::MediaFolder;

// Compact JSON as text, the way a stored body carries an object inside a string.
QString json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// A JPEG of a single colour. The tests tell pictures apart by their width, so pictures that are
// compared need different widths.
QByteArray jpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return data;
}

// One stored message and the row expected from it. The kind is checked in every case, text for
// text rows and questionType for question rows; for other kinds these two are not looked at.
struct BodyCase {
    const char* name;
    QString convNo;
    QString type;
    QJsonValue body;
    QVMessageMediaType kind;
    QString text;             // text rows
    // A null string means both generations show the same text. An empty one, as in "push not an
    // object", is not null and is expected as it stands.
    QString firstGeneration;  // the first generation's text when it differs ("push")
    quint64 questionType = 0;
};

// Each body is made into a row twice, once per generation. The conversation counts as well as the
// type: the push in "notice" becomes a notice row, while those in "c1" become text rows. The
// "video" case shows that a type without a row of its own falls back to kUnsupportedText.
TEST(ChatRows, BodyTypesGiveTheirRowsPerGeneration) {
    const QJsonObject notice{{"lessonTitle", "第一课"}, {"message", "直播开始了"}, {"type", "live_start"}};
    const BodyCase cases[] = {
        {"text", "c1", "text", "你好", QVMessageMediaTypeText, "你好", {}},
        {"announcement", "c1", "announcement.create", "通知", QVMessageMediaTypeText, "通知", {}},
        {"question", "c1", "multi", json({{"type", "question"}, {"title", "问"}, {"content", "内容"}}),
         QVMessageMediaTypeQuestion, {}, {}, 0},
        {"topic", "c1", "multi", json({{"type", "topic"}, {"title", "话"}}), QVMessageMediaTypeQuestion, {}, {}, 1},
        {"course card", "c1", "multi", json({{"type", "course"}, {"title", "课"}, {"url", "http://x/y"}}),
         QVMessageMediaTypeMultiMedia, {}, {}},
        {"card without type", "c1", "multi", json({{"title", "课"}}), QVMessageMediaTypeMultiMedia, {}, {}},
        {"notice as push", "notice", "push", json(notice), QVMessageMediaTypeNotice, {}, {}},
        {"push", "c1", "push", json({{"title", "<p>第一行\n第二行</p>"}}), QVMessageMediaTypeText,
         "<p>第一行\n第二行</p>", "第一行第二行"},
        {"push object", "c1", "push", QJsonObject{{"title", "<b>x</b>"}}, QVMessageMediaTypeText, "<b>x</b>", "x"},
        {"push not an object", "c1", "push", "[1]", QVMessageMediaTypeText, "", ""},
        {"other", "c1", "video", "x", QVMessageMediaTypeText, TLChatRows::kUnsupportedText, {}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = ChatTest::stored(c.convNo, "1", "7", c.type, c.body, TLMessage::Received, 1500000000.5);
        for (bool first : {true, false}) {
            const TLChatRow made = TLChatRows::make(*message, first);
            ASSERT_TRUE(made.row);
            EXPECT_EQ(made.row->messageMediaType(), c.kind);
            EXPECT_EQ(made.row->sender(), QStringLiteral("林老师"));
            // The stored time is in seconds with a fraction, so 1500000000.5 becomes 1500000000500
            // milliseconds.
            EXPECT_EQ(made.row->timestamp().toMSecsSinceEpoch(), 1500000000500);
            // Even the course card, whose body has a url, asks for no download.
            EXPECT_FALSE(made.needsDownload());
            if (c.kind == QVMessageMediaTypeText) {
                // For "push" the first generation drops the tags and the line break and gives
                // 第一行第二行, while the other keeps the title as it came. A case without a first text
                // of its own expects c.text both times.
                EXPECT_EQ(made.row->text(), first && !c.firstGeneration.isNull() ? c.firstGeneration : c.text);
            }
            if (c.kind == QVMessageMediaTypeQuestion) {
                EXPECT_EQ(made.row->questionType(), c.questionType);
            }
        }
    }
    const auto live = ChatTest::stored("notice", "1", "7", "push", json(notice), TLMessage::Received);
    const TLChatRow row = TLChatRows::make(*live, true);
    EXPECT_EQ(str(row.row->noticeTitle()), "第一课");
    EXPECT_EQ(str(row.row->noticeContent()), "直播开始了");
    EXPECT_EQ(str(row.row->noticeRedirectInfo().value("type").toString()), "live_start");
}

// A stored time is text from the server: one that is no number, or beyond
// any date, stamps the row at 0 rather than at an unspecified instant.
TEST(ChatRows, ATimeThatIsNoNumberOrBeyondAnyDateStampsTheRowAtZero) {
    // As milliseconds, -1e17 seconds would be -1e20, beyond a 64-bit integer (about 9.2e18), so
    // the range has to be checked before the conversion. The last case shows that a good time
    // keeps its fraction.
    const std::pair<const char*, qint64> cases[] = {
        {"nan", 0}, {"-inf", 0}, {"1e300", 0}, {"-1e17", 0}, {"1500000000.25", 1500000000250}};
    for (const auto& [time, ms] : cases) {
        SCOPED_TRACE(time);
        const auto message = ChatTest::stored("c1", "1", "7", "text", QStringLiteral("hi"), TLMessage::Received);
        // Set after stored() so that the row is made from exactly this text.
        message->time = QString::fromLatin1(time);
        EXPECT_EQ(TLChatRows::make(*message, true).row->timestamp().toMSecsSinceEpoch(), ms);
    }
}

// 500 is the telling case: half a second becomes 1, where rounding halves to even would give 0.
// 1499 lies below the half and gives 1, 1500 gives 2, and 60499 stays at 60.
TEST(ChatRows, VoiceLengthsRoundHalvesAwayFromZero) {
    const std::pair<qint64, qint64> cases[] = {{1499, 1}, {1500, 2}, {500, 1}, {60499, 60}, {0, 0}};
    for (const auto& [ms, seconds] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(TLChatRows::voiceSeconds(ms), seconds);
        // A voice body is JSON with the address in f and the length in d, in milliseconds written
        // as a string. voiceUrl hands back this whole text, not the bare address.
        const QString file = json({{"f", "http://127.0.0.1/v.mp3"}, {"d", QString::number(ms)}});
        const auto message = ChatTest::stored("c1", "1", "7", "audio", file, TLMessage::Received);
        const TLChatRow made = TLChatRows::make(*message, true);
        EXPECT_EQ(made.row->voiceDuration(), QString::number(seconds));
        EXPECT_EQ(made.row->voiceUrl(), file);
        EXPECT_FALSE(made.row->isRead());
    }
}

// The addresses end in a parent folder, plain or percent-encoded, in encoded slashes or a
// backslash, or in no name at all. Whatever file name is made of them, the file has to lie
// directly in the folder of its media type.
TEST(ChatRows, CraftedAddressesKeepTheirFilesInTheCachesFolder) {
    const QString addresses[] = {
        "http://127.0.0.1/files/im/pic.jpg", "http://127.0.0.1/files/..", "http://127.0.0.1/files/%2E%2E",
        "http://127.0.0.1/a/..%2F..%2Fetc%2Fpasswd", "http://127.0.0.1/a/x%5Cy.jpg", "http://127.0.0.1/",
    };
    for (const QString& address : addresses) {
        SCOPED_TRACE(str(address));
        const QString voice = json({{"f", address}, {"d", "1000"}});
        // An image's body is the bare address and a voice's is the JSON around it, so both ways to
        // a file name are tried.
        for (const auto& [type, body, folder] : {std::tuple{"image", address, MediaFolder::Image},
                                                 std::tuple{"audio", voice, MediaFolder::Audio}}) {
            const TLChatRow made = TLChatRows::make(*ChatTest::stored("c1", "1", "7", type, body, TLMessage::Received), true);
            // This compares the folder that holds the file, not its name, so a name that kept its
            // slashes, such as ../../etc/passwd, would fail here.
            EXPECT_EQ(QFileInfo(made.row->sourcePath()).absolutePath(),
                      QDir(os::net::mediaFolderPath(folder)).absolutePath());
            // The download writes to the path the row already points at, so the row needs no new
            // path once the file is there.
            EXPECT_EQ(made.downloadPath, made.row->sourcePath());
        }
    }
}

// The widths tell which file a row shows: 20 for the one already in the folder, 40 for the one the
// server sends. The first must be there when generateMessageModel returns, the second once its
// callback has run.
TEST_F(ChatTest, APresentFileShowsAtOnceAndAMissingOneIsDownloaded) {
    const QByteArray picture = jpegBytes(40, 30);
    server_.setReply("GET", "/files/im/new.jpg", 200, picture.toStdString(), "image/jpeg");
    QDir().mkpath(os::net::mediaFolderPath(MediaFolder::Image));
    const QString present = server_.urlString(QStringLiteral("files/im/present.jpg"));
    // Written under the name the cache gives this address, which is where the row looks for it.
    QFile file(os::net::cachedMediaPath(MediaFolder::Image, present));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpegBytes(20, 10));
    file.close();
    auto* page = open(new TLChatViewController(conversation("teacher", "conv-3-7")));

    int calls = 0;
    const auto shown = stored("conv-3-7", "1", "7", "image", present, TLMessage::Received);
    QVMessagePtr row = page->generateMessageModel(*shown, [&](auto) { ++calls; });
    EXPECT_EQ(row->photo().pixels().width(), 20);
    EXPECT_EQ(row->sourcePath(), file.fileName());

    const QString fresh = server_.urlString(QStringLiteral("files/im/new.jpg"));
    // The outer optional tells whether the callback ran, the inner one holds its error. A download
    // that went well is an outer value with nothing inside.
    std::optional<std::optional<os::Error>> outcome;
    const auto missing = stored("conv-3-7", "2", "7", "image", fresh, TLMessage::Received);
    row = page->generateMessageModel(*missing, [&](auto error) { outcome = error; });
    ASSERT_TRUE(tltest::waitUntil([&] { return outcome.has_value(); }, 10000));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(row->photo().pixels().width(), 40);
    QFile downloaded(os::net::cachedMediaPath(MediaFolder::Image, fresh));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), picture);
    // Gives a late callback of the first row the chance to run before the count is checked.
    toolstest::settle();
    EXPECT_EQ(calls, 0);
    // Nothing but the downloaded file in the folder: no temporary left.
    EXPECT_EQ(QDir(os::net::mediaFolderPath(MediaFolder::Image)).entryList(QDir::Files).size(), 2);
}

TEST_F(ChatTest, AFailedOwnPhotoShowsItsLocalFileAndAFailedDownloadLeavesNone) {
    auto* page = open(new TLChatViewController(conversation("teacher", "conv-3-7")));
    const QString local = QDir(os::paths::cachesDir()).filePath(QStringLiteral("Image/own.jpg"));
    QDir().mkpath(QFileInfo(local).absolutePath());
    QFile own(local);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(jpegBytes(12, 8));
    own.close();
    // The body of this failed message is the path of the local file, not an address, so the row
    // shows that file directly.
    const auto failed = stored("conv-3-7", "", "3", "image", local, TLMessage::Failed);
    QVMessagePtr row = page->generateMessageModel(*failed);
    EXPECT_EQ(row->photo().pixels().width(), 12);
    EXPECT_EQ(row->sourcePath(), local);

    server_.setReply("GET", "/files/im/gone.jpg", 404, "{}");
    const QString gone = server_.urlString(QStringLiteral("files/im/gone.jpg"));
    std::optional<std::optional<os::Error>> outcome;
    row = page->generateMessageModel(*stored("conv-3-7", "3", "7", "image", gone, TLMessage::Received),
                                     [&](auto error) { outcome = error; });
    ASSERT_TRUE(tltest::waitUntil([&] { return outcome.has_value(); }, 10000));
    EXPECT_TRUE(outcome->has_value());
    EXPECT_TRUE(row->photo().isNull());
    // A file left here would be taken for a present picture the next time this address is shown.
    EXPECT_FALSE(QFileInfo::exists(os::net::cachedMediaPath(MediaFolder::Image, gone)));
}

}  // namespace
}  // namespace chattest
