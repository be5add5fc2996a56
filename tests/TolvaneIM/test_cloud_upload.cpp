// The upload of media files into the maker's cloud (a demo school standing
// in for it): the three requests, the PUT's bytes and headers, the rename,
// and every failure reaching the callback with the file left in place.
#include "TolvaneIM/TLCloudUpload.h"
#include "demo/ImCloudService.h"
#include "os/foundation/Paths.h"
#include "tests/TolvaneIM/im_test_support.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>

namespace imtest {
namespace {

using toolstest::settle;

// Uploads files from the Image cache folder through the message manager and checks three places
// afterwards: the callback's arguments, the folder and the requests the cloud server recorded. A
// good upload asks for addresses, renames the local file after the last part of getUrl, PUTs the
// bytes and confirms with a POST. A failure or a reset must call back once with the original path
// and leave the file under its first name. The last two tests call the header and file name checks
// directly, without a server.
const QString kCloudToken = QStringLiteral("cloud-token-1");

// The arguments of one callback. The address is the cloud's getUrl after success and the local
// path after a failure.
struct Uploaded {
    QString address;
    std::optional<os::Error> error;
};

class CloudUploadTest : public ImSessionTest {
protected:
    void SetUp() override {
        ImSessionTest::SetUp();
        // User "3" is the one logIn() sets, and the request paths in the tests are built from the
        // same id.
        cloud_ = demo::ImCloudService::install(pushCloudServer(), "3");
        TLConfig::sharedConfig()->setSchoolAPIToken(kCloudToken);
        manager_ = firstUse();
        folder_ = QDir(os::paths::cachesDir()).filePath(QStringLiteral("Image"));
        // Nothing in this fixture creates the folder, so a missing one stops the test here instead
        // of failing in each writeFile.
        ASSERT_TRUE(QFileInfo(folder_).isDir());
    }

    // The file object closes on return, which flushes the bytes before an upload reads them. The
    // returned path is also what a failed upload must hand back.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(folder_).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // An unreadable file gives an empty array, so a missing file fails the comparison with its
    // expected bytes.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sorted by name, so two listings can be compared directly; a leftover or lost file shows up
    // as a difference.
    QStringList folderEntries() const { return QDir(folder_).entryList(QDir::Files, QDir::Name); }
    QString cloudBase() { return pushCloudServer().urlString(); }

    std::shared_ptr<demo::ImCloudService> cloud_;
    // Not owned here. It dangles once resetManager() has run, so a test that resets in the middle
    // must stop using it.
    TLMessageManager* manager_ = nullptr;
    QString folder_;
};

const QByteArray kPicture = QByteArray("\xff\xd8\xff\xe0 picture bytes \x00\x01\x02 end", 30);

TEST_F(CloudUploadTest, PutsTheBytesRenamesTheFileAndConfirms) {
    const QString path = writeFile(QStringLiteral("pic.jpg"), kPicture);
    // A list and not a single value, so a second callback for the same upload can be seen.
    QList<Uploaded> done;
    manager_->uploadMediaFileToCloud(path, [&](QString address, auto error) { done.append({address, error}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return !done.isEmpty(); }, 10000));
    ASSERT_FALSE(done.at(0).error.has_value()) << str(done.at(0).error->localizedDescription());
    EXPECT_EQ(str(done.at(0).address), str(cloudBase() + QStringLiteral("im-files/3/1-pic.jpg")));
    // Comparing the whole folder proves that pic.jpg was renamed to 1-pic.jpg and not copied.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("1-pic.jpg")});
    EXPECT_EQ(readFile(QDir(folder_).filePath(QStringLiteral("1-pic.jpg"))), kPicture);

    const auto asks = pushCloudServer().requestsTo("GET", demo::ImCloudService::urlPath("3"));
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks.at(0).header("Auth-Token"), str(kCloudToken));
    EXPECT_EQ(asks.at(0).queryValue("length"), std::to_string(kPicture.size()));
    // The cloud is told the name the file had before the rename; its answer supplies the new one.
    EXPECT_EQ(asks.at(0).queryValue("filename"), "pic.jpg");

    const auto stored = cloud_->storedFiles();
    ASSERT_EQ(stored.count("1"), 1u);
    EXPECT_EQ(QByteArray::fromStdString(stored.at("1").bytes), kPicture);
    const auto puts = pushCloudServer().requestsTo("PUT", demo::ImCloudService::kPutPath);
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts.at(0).header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(puts.at(0).header("X-Cloud-Key"), "1");
    EXPECT_EQ(puts.at(0).header("X-Malformed-Line"), "");
    // A plain client: neither the cloud's nor the school's token.
    EXPECT_EQ(puts.at(0).header("Auth-Token"), "");
    EXPECT_EQ(puts.at(0).header("X-Auth-Token"), "");

    const auto confirms = pushCloudServer().requestsTo("POST", demo::ImCloudService::succeedPath("3"));
    ASSERT_EQ(confirms.size(), 1u);
    EXPECT_EQ(confirms.at(0).header("Auth-Token"), str(kCloudToken));
    // The confirmation repeats both addresses from the cloud's first answer, and getUrl is also
    // what the callback received.
    EXPECT_EQ(confirms.at(0).formValue("getUrl"), str(done.at(0).address));
    EXPECT_EQ(confirms.at(0).formValue("putUrl"), str(cloudBase() + QStringLiteral("im-put?key=1")));
    // Gives a late second callback time to arrive before the count is checked again.
    settle();
    EXPECT_EQ(done.size(), 1);
}

TEST_F(CloudUploadTest, ThePutCarriesOnlyTheSafeHeaderLines) {
    // Of these header lines X-Keep is the one the PUT should carry as given. Host, Content-Length
    // and Transfer-Encoding would contradict the real request, X-Split holds a line break that
    // would start a header of its own, and X-Skipped has no separator.
    const QJsonObject reply{
        {"getUrl", cloudBase() + "im-files/3/9-pic.jpg"},
        {"putUrl", cloudBase() + "im-put?key=9"},
        {"headers", QJsonArray{"X-Keep: yes", "Host: elsewhere.example", "Content-Length: 3",
                               "Transfer-Encoding: chunked", "Connection: close", "X-Split: a\r\nInjected: 1",
                               "X-Skipped"}}};
    pushCloudServer().setReply("GET", demo::ImCloudService::urlPath("3"), 200,
                               QJsonDocument(reply).toJson().toStdString());
    const QString path = writeFile(QStringLiteral("pic.jpg"), kPicture);
    QList<Uploaded> done;
    manager_->uploadMediaFileToCloud(path, [&](QString address, auto error) { done.append({address, error}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return !done.isEmpty(); }, 10000));
    ASSERT_FALSE(done.at(0).error.has_value()) << str(done.at(0).error->localizedDescription());
    // The name follows the getUrl of the programmed reply, which ends in 9-pic.jpg.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("9-pic.jpg")});

    const auto puts = pushCloudServer().requestsTo("PUT", demo::ImCloudService::kPutPath);
    ASSERT_EQ(puts.size(), 1u);
    const demo::RecordedRequest& put = puts.at(0);
    EXPECT_EQ(QByteArray::fromStdString(put.body), kPicture);
    EXPECT_EQ(put.header("X-Keep"), "yes");
    // The connection's own values win: the host and port of the cloud's base address here, and the
    // real body size instead of 3 below.
    EXPECT_EQ(put.header("Host"), str(QUrl(cloudBase()).authority()));
    EXPECT_EQ(put.header("Content-Length"), std::to_string(kPicture.size()));
    EXPECT_EQ(put.header("Transfer-Encoding"), "");
    EXPECT_EQ(put.header("X-Split"), "");
    EXPECT_EQ(put.header("Injected"), "");
    EXPECT_EQ(put.header("X-Skipped"), "");
}

TEST_F(CloudUploadTest, OverlappingUploadsKeepTheirOwnFiles) {
    const QString a = writeFile(QStringLiteral("a.amr"), "voice a");
    const QString b = writeFile(QStringLiteral("b.jpg"), "picture b");
    // Keyed by file, because the two callbacks may come in either order.
    QMap<QString, Uploaded> done;
    manager_->uploadMediaFileToCloud(a, [&](QString address, auto error) { done.insert("a", {address, error}); });
    manager_->uploadMediaFileToCloud(b, [&](QString address, auto error) { done.insert("b", {address, error}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return done.size() == 2; }, 10000));
    EXPECT_FALSE(done.value("a").error.has_value());
    EXPECT_FALSE(done.value("b").error.has_value());
    // Only the ending is checked, since which upload gets which key depends on the order the
    // requests arrive in.
    EXPECT_TRUE(done.value("a").address.endsWith(QStringLiteral("-a.amr")));
    EXPECT_TRUE(done.value("b").address.endsWith(QStringLiteral("-b.jpg")));
    EXPECT_EQ(folderEntries().size(), 2);
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b")}) {
        // Takes the local name from the returned address, so addresses or files swapped between
        // the uploads would give the wrong bytes.
        const QString name = QUrl(done.value(key).address).fileName();
        EXPECT_EQ(readFile(QDir(folder_).filePath(name)), key == "a" ? QByteArray("voice a") : QByteArray("picture b"));
    }
}

TEST_F(CloudUploadTest, AResetDuringThePutCallsBackAndPutsTheFileBack) {
    // The held reply keeps the PUT unanswered, so the reset below is certain to fall in the middle
    // of the upload.
    pushCloudServer().setReply("PUT", demo::ImCloudService::kPutPath, demo::Reply::held(demo::Reply::json(200, "{}")));
    const QString path = writeFile(QStringLiteral("pic.jpg"), kPicture);
    QList<Uploaded> done;
    manager_->uploadMediaFileToCloud(path, [&](QString address, auto error) { done.append({address, error}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return pushCloudServer().heldCount() == 1; }, 10000));
    // The rename has already happened while the PUT is still open, which is why a failure from
    // here on has to undo it.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("1-pic.jpg")});
    // Logging out while the bytes are on their way.
    TLMessageManager::resetManager();
    manager_ = nullptr;
    // The callback must come while the reply is still held, so cancelling does not wait for the
    // cloud.
    ASSERT_TRUE(tltest::waitUntil([&] { return !done.isEmpty(); }, 10000));
    // Letting the answer go afterwards shows that it causes no second callback; the count below
    // must stay at one.
    pushCloudServer().releaseHeld();
    settle();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).address, path);
    ASSERT_TRUE(done.at(0).error.has_value());
    EXPECT_EQ(done.at(0).error->code(), TLCloudUpload::kCancelled);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("pic.jpg")});
    EXPECT_EQ(readFile(path), kPicture);
}

TEST_F(CloudUploadTest, TheCloudTokenStaysOutOfTheLog) {
    // Must exist before the first upload so that its lines are captured too.
    tltest::LogCapture log;
    QList<Uploaded> done;
    auto record = [&](QString address, auto error) { done.append({address, error}); };
    manager_->uploadMediaFileToCloud(writeFile(QStringLiteral("a.jpg"), kPicture), record);
    ASSERT_TRUE(tltest::waitUntil([&] { return done.size() == 1; }, 10000));
    EXPECT_FALSE(done.at(0).error.has_value());
    // The three uploads stop at different points: the first succeeds, this one fails at the PUT
    // and the next at the address request. Programmed replies stay in force, so the failures are
    // added in this order.
    pushCloudServer().setReply("PUT", demo::ImCloudService::kPutPath, 500, "{}");
    manager_->uploadMediaFileToCloud(writeFile(QStringLiteral("b.jpg"), kPicture), record);
    ASSERT_TRUE(tltest::waitUntil([&] { return done.size() == 2; }, 10000));
    EXPECT_TRUE(done.at(1).error.has_value());
    pushCloudServer().setReply("GET", demo::ImCloudService::urlPath("3"), 500, R"({"error":{"code":1,"message":"no"}})");
    manager_->uploadMediaFileToCloud(writeFile(QStringLiteral("c.jpg"), kPicture), record);
    ASSERT_TRUE(tltest::waitUntil([&] { return done.size() == 3; }, 10000));
    EXPECT_TRUE(done.at(2).error.has_value());
    settle();
    // Looks for the token text itself, so it is found wherever in a line it might appear.
    for (const QString& line : log.captured())
        EXPECT_FALSE(line.contains(kCloudToken)) << str(line);
}

struct FailureCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Programs the cloud (its base address given) to fail.
    std::function<void(demo::SchoolServer& cloud, const QString& base)> program;
    int errorCode;  // TLCloudUpload's code, 0 for a transport or server error
    // When set, the test passes a path that was never written, and the cloud must not be asked at
    // all.
    bool fileMissing = false;
};

// Builds an address reply with no header lines. A null string leaves its member out, so
// addresses({}, x) is a reply without getUrl.
std::string addresses(const QString& getUrl, const QString& putUrl) {
    QJsonObject reply{{"headers", QJsonArray{}}};
    if (!getUrl.isNull())
        reply.insert("getUrl", getUrl);
    if (!putUrl.isNull())
        reply.insert("putUrl", putUrl);
    return QJsonDocument(reply).toJson().toStdString();
}

// The cases follow the order of an upload: local file, address request, returned addresses, new
// file name, PUT, confirmation.
const FailureCase kFailures[] = {
    {"no_file", [](demo::SchoolServer&, const QString&) {}, TLCloudUpload::kNoFile, true},
    {"address_request_fails",
     [](demo::SchoolServer& cloud, const QString&) {
         cloud.setReply("GET", demo::ImCloudService::urlPath("3"), 500, R"({"error":{"code":1,"message":"no"}})");
     },
     0},
    {"no_getUrl",
     [](demo::SchoolServer& cloud, const QString& base) {
         cloud.setReply("GET", demo::ImCloudService::urlPath("3"), 200, addresses({}, base + "im-put?key=9"));
     },
     TLCloudUpload::kNoAddresses},
    {"no_putUrl",
     [](demo::SchoolServer& cloud, const QString& base) {
         cloud.setReply("GET", demo::ImCloudService::urlPath("3"), 200, addresses(base + "im-files/3/x.jpg", {}));
     },
     TLCloudUpload::kNoAddresses},
    {"putUrl_not_http",
     [](demo::SchoolServer& cloud, const QString& base) {
         // Both addresses are present, but a file URL is no place to PUT to, so the reply counts
         // as having no usable addresses.
         cloud.setReply("GET", demo::ImCloudService::urlPath("3"), 200,
                        addresses(base + "im-files/3/x.jpg", "file:///tmp/x.jpg"));
     },
     TLCloudUpload::kNoAddresses},
    {"name_dot_dot",
     [](demo::SchoolServer& cloud, const QString& base) {
         // The escapes decode to "..", so the name has to be judged after decoding.
         cloud.setReply("GET", demo::ImCloudService::urlPath("3"), 200,
                        addresses(base + "im-files/3/%2E%2E", base + "im-put?key=9"));
     },
     TLCloudUpload::kBadFileName},
    {"name_with_separator",
     [](demo::SchoolServer& cloud, const QString& base) {
         // %2F decodes to a slash, which turns the last part of the address into
         // ../../escaped.jpg, a path and not a name.
         cloud.setReply("GET", demo::ImCloudService::urlPath("3"), 200,
                        addresses(base + "im-files/3/..%2F..%2Fescaped.jpg", base + "im-put?key=9"));
     },
     TLCloudUpload::kBadFileName},
    {"name_of_another_file",
     [](demo::SchoolServer& cloud, const QString& base) {
         // other.jpg already exists in the folder with its own contents; taking this name would
         // put the upload in its place.
         cloud.setReply("GET", demo::ImCloudService::urlPath("3"), 200,
                        addresses(base + "im-files/3/other.jpg", base + "im-put?key=9"));
     },
     TLCloudUpload::kBadFileName},
    {"put_answers_201",
     [](demo::SchoolServer& cloud, const QString&) {
         // A 201 is a success in HTTP, yet it is refused with the upload's own code, whereas the
         // 500 below arrives as a server error.
         cloud.setReply("PUT", demo::ImCloudService::kPutPath, 201, "{}");
     },
     TLCloudUpload::kPutRejected},
    {"put_fails",
     [](demo::SchoolServer& cloud, const QString&) {
         cloud.setReply("PUT", demo::ImCloudService::kPutPath, 500, "{}");
     },
     0},
    {"put_dropped",
     [](demo::SchoolServer& cloud, const QString&) {
         // The connection ends without any HTTP answer, so the error comes from the transport.
         cloud.setDropConnection("PUT", demo::ImCloudService::kPutPath);
     },
     0},
    {"not_accepted",
     [](demo::SchoolServer& cloud, const QString&) {
         // The status is 200 and the refusal stands in the body alone. By now the bytes are sent
         // and the file is renamed, so the old name must be restored.
         cloud.setReply("POST", demo::ImCloudService::succeedPath("3"), 200, R"({"result":"failure"})");
     },
     TLCloudUpload::kNotAccepted},
    {"confirmation_fails",
     [](demo::SchoolServer& cloud, const QString&) {
         cloud.setReply("POST", demo::ImCloudService::succeedPath("3"), 500, "{}");
     },
     0},
};

// Adds just the parameter interface, because CloudUploadTest already derives from testing::Test
// and TestWithParam would bring in a second copy of that base.
class CloudUploadFailure : public CloudUploadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CloudUploadFailure, CallsBackWithThePathAndMovesNothing) {
    const FailureCase& c = GetParam();
    // Programmed after SetUp, so the manager's first use has already settled when the failure is
    // put in place.
    c.program(pushCloudServer(), cloudBase());
    writeFile(QStringLiteral("other.jpg"), "another file");
    const QString path = c.fileMissing ? QDir(folder_).filePath(QStringLiteral("gone.jpg"))
                                       : writeFile(QStringLiteral("pic.jpg"), kPicture);
    // Taken before the upload, so a rename that is not undone shows up as a changed listing.
    const QStringList before = folderEntries();
    QList<Uploaded> done;
    manager_->uploadMediaFileToCloud(path, [&](QString address, auto error) { done.append({address, error}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return !done.isEmpty(); }, 10000));
    settle();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).address, path);
    ASSERT_TRUE(done.at(0).error.has_value());
    // With code 0 the error comes from a lower layer, so the test asks only that there is one and
    // leaves its domain and code open.
    if (c.errorCode) {
        EXPECT_EQ(str(done.at(0).error->domain()), str(TLCloudUpload::kErrorDomain));
        EXPECT_EQ(done.at(0).error->code(), c.errorCode);
    }
    EXPECT_EQ(folderEntries(), before);
    EXPECT_EQ(readFile(QDir(folder_).filePath(QStringLiteral("other.jpg"))), QByteArray("another file"));
    // A present file must keep its bytes under its old name. For a missing file no request may
    // reach the cloud, which also relies on set-up sending none there.
    if (!c.fileMissing)
        EXPECT_EQ(readFile(path), kPicture);
    else
        EXPECT_TRUE(pushCloudServer().requests().empty());
    EXPECT_TRUE(QDir(folder_).entryList({QStringLiteral("escaped*")}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(os::paths::cachesDir()).filePath(QStringLiteral("escaped.jpg"))));
}

// Names each test after its case, so a failure reads as .../no_file instead of .../0.
INSTANTIATE_TEST_SUITE_P(Failures, CloudUploadFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CloudUploadHeaders, KeepsSplitLinesAndDropsUnsafeOnes) {
    // A line is kept when it splits at colon and space into exactly two parts: "x-oss-meta: a:b"
    // does, "Too: many: parts" gives three. The reserved names are matched without regard to case,
    // a name may not be empty or hold a space, and the number 7 is no line at all.
    const QJsonArray lines{
        QStringLiteral("Content-Type: image/jpeg"),
        QStringLiteral("x-oss-meta: a:b"),
        QStringLiteral("NoSeparator"),
        QStringLiteral("Too: many: parts"),
        QStringLiteral("Host: elsewhere.example"),
        QStringLiteral("content-length: 5"),
        QStringLiteral("Transfer-Encoding: chunked"),
        QStringLiteral("Connection: close"),
        QStringLiteral("X-Split: a\r\nInjected: yes"),
        QStringLiteral("Bad Name: v"),
        QStringLiteral(": empty name"),
        QJsonValue(7),
    };
    const auto headers = TLCloudUpload::headersFromLines(lines);
    // The kept headers stay in their input order with the letter case they came with.
    const QList<QPair<QByteArray, QByteArray>> expected{{"Content-Type", "image/jpeg"}, {"x-oss-meta", "a:b"}};
    EXPECT_EQ(headers, expected);
}

TEST(CloudUploadNames, OnlyPlainFileNames) {
    // Letters outside ASCII and dots within a name are fine.
    for (const char* name : {"1-pic.jpg", "語音.mp3", "a..b"})
        EXPECT_TRUE(TLCloudUpload::isPlainFileName(QString::fromUtf8(name))) << name;
    // Refused are the empty name, the two directory names, both kinds of separator and a line
    // break.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "../x", "a\nb"})
        EXPECT_FALSE(TLCloudUpload::isPlainFileName(QString::fromUtf8(name))) << name;
}

}  // namespace
}  // namespace imtest
