/*
 * Uploads diagnosis archives to a local HTTPS site and checks what arrived, what was stored in the
 * user defaults and what was reported back. The fixture starts one site for the suite and fills
 * the defaults with its addresses, ids and certificate authority before each test. A test starts
 * an upload on the shared HVPDiagnosisInfo, waits until the callback has set result_, then looks
 * at the requests the site recorded. A successful upload is followed by a separate announcement
 * request, which may still be under way when the result is there, so it is waited for apart.
 */
#include "halvic/sdk/diagnosis/HVPDiagnosisInfo.h"

#include "demo/halvic/HalvicSite.h"
#include "halvic/sdk/diagnosis/HVPFileUtil.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/HttpClient.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

struct Result {
    bool success = false;
    QString error;
};

class DiagnosisUploadTest : public tltest::DataRootTest {
protected:
    static void SetUpTestSuite()
    {
        site_ = std::make_unique<demo::HalvicSite>();
        ASSERT_TRUE(site_->Start(0, "http://127.0.0.1:9/")) << site_->Error();
    }
    static void TearDownTestSuite() { site_.reset(); }

    void SetUp() override
    {
        // The site outlives a test, so a scripted reply or recorded request of the one before
        // would otherwise leak into this one.
        site_->ClearReplies();
        site_->ClearRequests();
        os::UserDefaults& defaults = os::UserDefaults::standard();
        // Lets the client accept the site's certificate; AnUnknownAuthorityIsRefused shows what
        // happens without it.
        defaults.setValue("CAFiles", QStringList{QString::fromStdString(site_->CaFile())});
        // What the live pre-flight stores after a login.
        defaults.setValue("diagnoseUploadUrl", siteUrl("/diagnosis/upload"));
        defaults.setValue("WebApiUrl", siteUrl(""));
        defaults.setValue("SiteID", "9001");
        defaults.setValue("MyID", 100000001);
        defaults.setValue("confId", "demo-live-1");
        defaults.setValue("userName", "小明");
        HVPDiagnosisInfo::shareInstance().setUpLoadResult([this](bool success, const QString& error) {
            result_ = Result{success, error};
        });
    }

    void TearDown() override
    {
        // The announcement's reply is only logged: wait for it all the same.
        EXPECT_TRUE(tltest::waitUntil([] { return os::net::HttpClient::requestsInFlight() == 0; }));
        // The shared instance outlives this fixture and its callback holds the fixture's address:
        // left in place, it could write into a destroyed object.
        HVPDiagnosisInfo::shareInstance().setUpLoadResult({});
    }

    static QString siteUrl(const QString& path) { return QString::fromStdString("https://" + site_->Domain()) + path; }

    // Returns at once if the callback has already run. Clearing result_ makes the next call in the
    // same test wait for its own outcome instead of seeing the old one. After a timeout the
    // expectation has failed already, so a test that expects failure does not pass on the default
    // Result.
    Result waitResult()
    {
        EXPECT_TRUE(tltest::waitUntil([&] { return result_.has_value(); }));
        const Result out = result_.value_or(Result{});
        result_.reset();
        return out;
    }

    // Packs and uploads as the host's request does.
    Result reportAndWait()
    {
        HVPDiagnosisInfo::shareInstance().ReportDiagonse();
        return waitResult();
    }

    // Returns copies in the order the site recorded them, so a result stays valid while later
    // requests come in.
    static std::vector<demo::SiteRequest> requestsOf(const std::string& kind)
    {
        std::vector<demo::SiteRequest> out;
        for (const demo::SiteRequest& request : site_->Requests()) {
            if (request.kind == kind)
                out.push_back(request);
        }
        return out;
    }

    // The setting keeps the path after the upload has deleted the file, so tests can still ask for
    // its name.
    static QString currentArchive() { return os::UserDefaults::standard().string("currentUplaodFile"); }

    // string() gives the value with XML escapes resolved, as a reader of the document would see
    // it, and an empty string for a missing node. trimmed() also drops the newline xmllint prints.
    static QString xpath(const QByteArray& xml, const QString& expression)
    {
        QTemporaryDir dir;
        QFile file(dir.path() + "/a.xml");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        const tltest::ProgramOutput out =
            tltest::runProgram("xmllint", {"--xpath", "string(" + expression + ")", file.fileName()});
        EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
        return QString::fromUtf8(out.out).trimmed();
    }

    static std::unique_ptr<demo::HalvicSite> site_;
    std::optional<Result> result_;
};

std::unique_ptr<demo::HalvicSite> DiagnosisUploadTest::site_;

TEST_F(DiagnosisUploadTest, TheArchiveGoesUpAsCurlWouldSendItAndTheStoredAddressIsAnnounced)
{
    const Result result = reportAndWait();
    EXPECT_TRUE(result.success) << result.error.toStdString();
    const QString archive = currentArchive();
    const QString archiveName = QFileInfo(archive).fileName();
    ASSERT_TRUE(archiveName.startsWith("diagnose-ios-")) << archive.toStdString();
    EXPECT_FALSE(QFile::exists(archive)) << "deleted after its upload";

    const std::vector<demo::SiteRequest> uploads = requestsOf("traceUpload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].path, "/diagnosis/upload");
    const std::vector<demo::SitePart>& parts = uploads[0].parts;
    ASSERT_EQ(parts.size(), 3u);

    // The same form sent by curl parses into the same parts.
    QTemporaryDir dir;
    const demo::SitePart* file = nullptr;
    for (const demo::SitePart& part : parts)
        file = part.name == "file1" ? &part : file;
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, archiveName.toStdString());
    // Keeps the archive's name, since curl takes the part's file name from the path and the parts
    // are compared with it.
    QFile copy(dir.path() + "/" + archiveName);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(file->content.data(), qint64(file->content.size()));
    copy.close();
    EXPECT_EQ(tltest::runProgram("unzip", {"-t", copy.fileName()}).exitCode, 0);
    const tltest::ProgramOutput curl = tltest::runProgram(
        "curl", {"-sS", "--cacert", QString::fromStdString(site_->CaFile()), "-F",
                 "file1=@" + copy.fileName() + ";type=application/octet-stream", "-F", "value=test", "-F",
                 "Upload=submit", siteUrl("/diagnosis/upload")});
    ASSERT_EQ(curl.exitCode, 0) << curl.err.toStdString();
    const std::vector<demo::SiteRequest> both = requestsOf("traceUpload");
    ASSERT_EQ(both.size(), 2u);
    // curl builds the form independently, so equal parts show that the client's own multipart
    // encoding reads the same to a server.
    EXPECT_EQ(both[1].parts, parts);

    // The reply is the stored file's address; it serves the archive back.
    const QString stored = os::UserDefaults::standard().string("uploadUrl");
    ASSERT_TRUE(stored.startsWith(siteUrl("/diagnosis/files/"))) << stored.toStdString();
    const tltest::ProgramOutput back =
        tltest::runProgram("curl", {"-sS", "--cacert", QString::fromStdString(site_->CaFile()), stored});
    EXPECT_EQ(back.out, QByteArray::fromStdString(file->content));

    ASSERT_TRUE(tltest::waitUntil([] { return !requestsOf("clientDiagnosis").empty(); }));
    const demo::SiteRequest announcement = requestsOf("clientDiagnosis").front();
    EXPECT_EQ(announcement.path, "/");
    const QByteArray xml = QByteArray::fromStdString(announcement.body);
    // Compared byte for byte with the builder's output, then read by xmllint, so that a mistake in
    // the builder does not confirm itself.
    EXPECT_EQ(xml, HVPDiagnosisInfo::announcementXml(9001, 100000001, "demo-live-1", "小明", archiveName, stored));
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/file[@type='log']"), stored);
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/@siteid"), "9001");
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/@userid"), "100000001");
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/@confid"), "demo-live-1");
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/username"), "小明");
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/desc"), archiveName);
}

TEST_F(DiagnosisUploadTest, AnErrorStatusReportsFailureAndKeepsTheArchive)
{
    site_->SetReply("/diagnosis/upload", 500, "busy");
    const Result result = reportAndWait();
    EXPECT_FALSE(result.success);
    // An HTTP error status brings no error text, unlike an unknown authority, where a text is
    // expected.
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(QFile::exists(currentArchive()));
    EXPECT_FALSE(os::UserDefaults::standard().contains("uploadUrl"));

    // Without the delete flag a success keeps the archive too.
    site_->ClearReplies();
    HVPDiagnosisInfo::shareInstance().uploadDiagnosisInfo(false, false);
    EXPECT_TRUE(waitResult().success);
    EXPECT_TRUE(QFile::exists(currentArchive()));
    tltest::waitUntil([] { return !requestsOf("clientDiagnosis").empty(); });
    // One announcement after two attempts: the failed upload sent none.
    EXPECT_EQ(requestsOf("clientDiagnosis").size(), 1u);
}

TEST_F(DiagnosisUploadTest, NoArchiveOrNoAddressReportsFailureAndSendsNothing)
{
    const QString folder = HVPFileUtil::getDiagnosisRootFilePath();
    QDir().mkpath(folder);
    QFile empty(folder + "/diagnose-ios-20270101000000000.zip");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // An archive of zero bytes is refused just as a missing one is, before a request goes out.
    for (const QString& archive : {folder + "/diagnose-ios-gone.zip", empty.fileName()}) {
        os::UserDefaults::standard().setValue("currentUplaodFile", archive);
        HVPDiagnosisInfo::shareInstance().uploadDiagnosisInfo(true, false);
        EXPECT_FALSE(waitResult().success);
    }
    // The provider's own trace upload has no address unless one is set.
    HVPDiagnosisInfo::shareInstance().ReportDiagonseEx();
    EXPECT_FALSE(waitResult().success);
    // Gives a request sent by mistake the chance to reach the site before its absence is checked.
    tltest::drainEvents();
    EXPECT_TRUE(site_->Requests().empty());

    os::UserDefaults::standard().setValue("halvic.trace.upload.url", siteUrl("/traupload"));
    HVPDiagnosisInfo::shareInstance().ReportDiagonseEx();
    EXPECT_TRUE(waitResult().success);
    ASSERT_EQ(requestsOf("traceUpload").size(), 1u);
    EXPECT_EQ(requestsOf("traceUpload")[0].path, "/traupload");
}

TEST_F(DiagnosisUploadTest, AnUnknownAuthorityIsRefused)
{
    os::UserDefaults::standard().remove("CAFiles");
    const Result result = reportAndWait();
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(QFile::exists(currentArchive()));
    // The connection fails before a request is sent, so the site has recorded nothing, and the
    // archive stays for another try.
    EXPECT_TRUE(site_->Requests().empty());
}

TEST_F(DiagnosisUploadTest, DottedKeysWinAndHostileValuesStayWellFormed)
{
    os::UserDefaults& defaults = os::UserDefaults::standard();
    // This is 2 to the 33rd plus 1: cut to 32 bits it would read 1. It must also win over the
    // SiteID of 9001 from SetUp.
    defaults.setValue("site.id", "8589934593");  // beyond 32 bits
    // "]]>" would end a CDATA section, and the other signs would break text or attributes if
    // written unescaped.
    defaults.setValue("training.user.my.name", "x]]>y<z&\"'");
    defaults.setValue("training.class.id", "a\"b&<c>'");
    ASSERT_TRUE(reportAndWait().success);
    ASSERT_TRUE(tltest::waitUntil([] { return !requestsOf("clientDiagnosis").empty(); }));
    const QByteArray xml = QByteArray::fromStdString(requestsOf("clientDiagnosis").front().body);
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/@siteid"), "8589934593");
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/@confid"), "a\"b&<c>'");
    EXPECT_EQ(xpath(xml, "/clientDiagnosis/username"), "x]]>y<z&\"'");
    // file, username and desc: no value has opened an element of its own.
    EXPECT_EQ(xpath(xml, "count(/clientDiagnosis/*)"), "3");
}

TEST_F(DiagnosisUploadTest, TheLoggedAddressShowsNoQueryValues)
{
    os::UserDefaults::standard().setValue("diagnoseUploadUrl", siteUrl("/diagnosis/upload?token=s3cret&u=1"));
    tltest::LogCapture log;
    ASSERT_TRUE(reportAndWait().success);
    const QString lines = log.captured().join('\n');
    // The whole query gives way to ***, its names included, so u=1 is hidden as well.
    EXPECT_TRUE(lines.contains("strDiagURL=" + siteUrl("/diagnosis/upload?***"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains("s3cret"));
}

// A boundary that occurred inside the archive could make the receiver end the file part there and
// cut the archive short.
TEST(DiagnosisUploadForm, TheBoundaryNeverOccursInTheArchive)
{
    const QByteArray data = "HVPDiagnosis" + QByteArray(64, 'A');
    for (int i = 0; i < 50; ++i) {
        const QByteArray boundary = HVPDiagnosisInfo::boundaryFor(data);
        EXPECT_FALSE(data.contains(boundary));
        // The body opens with two hyphens, the boundary and a two-byte line break, hence 4 +
        // boundary.size(). Past that opening delimiter, the start of the file part must not turn
        // up again.
        EXPECT_FALSE(HVPDiagnosisInfo::multipartBody(boundary, "a.zip", data).mid(4 + boundary.size()).contains(
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file1\""));
    }
}

}  // namespace
