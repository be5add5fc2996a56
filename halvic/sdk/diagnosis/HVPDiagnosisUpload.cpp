// The upload of the newest diagnosis archive and its announcement to the
// site's web API.
#include "halvic/sdk/diagnosis/HVPDiagnosisInfo.h"

#include "halvic/sdk/diagnosis/DiagnosisKeys.h"
#include "halvic/sdk/diagnosis/HVPFileUtil.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/HttpClient.h"
#include "os/net/HttpErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace {

constexpr int kAnnouncementTimeoutMs = 10000;

// One client each, living as long as the process, so that a completion
// never outlives its client. The server's certificate is verified against
// the system's anchors and "CAFiles".
os::net::HttpClient& uploadClient()
{
    static auto* client = new os::net::HttpClient();
    return *client;
}

os::net::HttpClient& announcementClient()
{
    // The lambda runs once, so the timeout is already set when the first caller gets the client.
    static auto* client = [] {
        auto* made = new os::net::HttpClient();
        made->setTimeoutMs(kAnnouncementTimeoutMs);
        return made;
    }();
    return *client;
}

// An address for the log: the query and any user information can carry
// tokens, so only scheme, host, port and path are written.
QString loggable(const QString& address)
{
    // An address ending in "/up?id=5" is logged as "/up?***", which still shows that a query was
    // there.
    const QUrl url(address);
    QString out = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    if (url.hasQuery())
        out += QStringLiteral("?***");
    return out;
}

QByteArray escapedAttribute(const QString& text)
{
    // toHtmlEscaped handles the angle brackets, the ampersand and the double quote. The apostrophe
    // has to come after it, or the ampersand of its entity would be escaped again.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&apos;")).toUtf8();
}

// A CDATA section holding `text` whole: every "]]>" is split across two
// sections.
QByteArray cdata(const QString& text)
{
    QByteArray inner = text.toUtf8();
    // For "a]]>b" the first section ends after "a]]" and the second begins with ">b", so a parser
    // joins them back into the same text.
    inner.replace("]]>", "]]]]><![CDATA[>");
    return "<![CDATA[" + inner + "]]>";
}

// The status of an answer: from the reply, or from the error of a status
// outside 200-299; 0 for a transport failure.
int statusOf(const os::net::Response& response, const std::optional<os::Error>& error)
{
    if (!error)
        return response.status;
    // An answer such as 404 arrives as an error that carries its status; an error without one
    // falls back to the default 0.
    return error->userInfo().value(os::kResponseStatusKey, 0).toInt();
}

}  // namespace

// Each value is protected by where it stands: confId is escaped for its attribute, the names and
// the address go into CDATA sections, and the two ids are integers that need neither.
QByteArray HVPDiagnosisInfo::announcementXml(qint64 siteId, qint64 userId, const QString& confId,
                                             const QString& userName, const QString& fileName,
                                             const QString& fileUrl)
{
    const QByteArray gap(26, ' ');
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + gap + "<clientDiagnosis siteid=\"" +
           QByteArray::number(siteId) + "\" userid=\"" + QByteArray::number(userId) + "\" confid=\"" +
           escapedAttribute(confId) + "\">" + gap + "<username>" + cdata(userName) + "</username>" + gap +
           "<desc>" + cdata(fileName) + "</desc>" + gap + "<file type=\"log\">" + cdata(fileUrl) + "</file>" + gap +
           "</clientDiagnosis>";
}

QByteArray HVPDiagnosisInfo::boundaryFor(const QByteArray& data)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray word;
    // A boundary that also occurred in the data would end the file part early, so words are drawn
    // until one is absent. The random tail makes a second round very unlikely.
    do {
        word = "HVPDiagnosis";
        // sizeof counts the closing zero byte as well; less 1 it is 62, and bounded() then gives
        // an index from 0 to 61.
        for (int i = 0; i < 24; ++i)
            word += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    } while (data.contains(word));
    return word;
}

// The file part comes first, then the two plain fields, then the closing delimiter with its extra
// two dashes. The boundary must be the one named in the request's content type, or the receiver
// cannot find the parts.
QByteArray HVPDiagnosisInfo::multipartBody(const QByteArray& boundary, const QString& fileName,
                                           const QByteArray& data)
{
    static const QList<QPair<QByteArray, QByteArray>> kFields{{"value", "test"}, {"Upload", "submit"}};
    const QByteArray crlf = "\r\n";
    QByteArray body = "--" + boundary + crlf;
    // The name is ours ("diagnose-ios-<digits>.zip"); quotes and line breaks
    // are dropped all the same so the header stays one header.
    QByteArray name = fileName.toUtf8();
    name.replace('"', QByteArray()).replace('\r', QByteArray()).replace('\n', QByteArray());
    body += "Content-Disposition: form-data; name=\"file1\"; filename=\"" + name + "\"" + crlf;
    body += "Content-Type: application/octet-stream" + crlf + crlf;
    // The line break after the data belongs to the next delimiter, not to the file, so the file
    // arrives at its exact length.
    body += data + crlf;
    for (const auto& [field, value] : kFields)
        body += "--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + field + "\"" + crlf + crlf +
                value + crlf;
    body += "--" + boundary + "--" + crlf;
    return body;
}

void HVPDiagnosisInfo::ReportDiagonse()
{
    // The move to the main thread comes after the packing, so the new path is already recorded
    // when the upload reads it. The returned path is not used: if packing fails, the upload goes
    // by whatever path was recorded before.
    queue().async([this] {
        activePackLog();
        os::dispatchMain([this] { uploadDiagnosisInfo(true, false); });
    });
}

void HVPDiagnosisInfo::ReportDiagonseEx()
{
    // Same sequence as ReportDiagonse; the second argument makes the upload take its address from
    // kTraceUploadUrl.
    queue().async([this] {
        activePackLog();
        os::dispatchMain([this] { uploadDiagnosisInfo(true, true); });
    });
}

void HVPDiagnosisInfo::report(bool success, const QString& error)
{
    UploadResult callback;
    {
        // The callback is copied under the lock and run outside it, since one that calls
        // setUpLoadResult or a path getter would otherwise block on the mutex already held.
        std::lock_guard<std::mutex> lock(mutex_);
        callback = upLoadResult_;
    }
    if (callback)
        callback(success, error);
}

void HVPDiagnosisInfo::uploadDiagnosisInfo(bool deleteAfter, bool builtInAddress)
{
    os::UserDefaults& defaults = os::UserDefaults::standard();
    const QString file = defaults.string(QString::fromLatin1(hvdiag::keys::kCurrentUploadFile));
    // The trace address has a single key, while the other goes through keys::text and can come
    // from the pre-flight key.
    const QString address = builtInAddress ? defaults.string(QString::fromLatin1(hvdiag::keys::kTraceUploadUrl))
                                           : hvdiag::keys::text(hvdiag::keys::kUploadUrl);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Kept as members because finishUpload and announce read the file's path back after the
        // answer has come.
        uploadfile_ = file;
        uploadUrl_ = address;
    }
    hvkit::log("uploadDiagnosisInfo", __LINE__, QStringLiteral("strDiagURL=%1").arg(loggable(address)));
    QFile archive(file);
    QByteArray data;
    // No recorded path, a file that cannot be opened and an empty file all leave data empty and
    // end in the same report.
    if (!file.isEmpty() && archive.open(QIODevice::ReadOnly))
        data = archive.readAll();
    // Nothing to send, or nowhere to send it: no request at all.
    if (data.isEmpty()) {
        report(false, QStringLiteral("No diagnosis archive to upload."));
        return;
    }
    if (address.isEmpty() || !QUrl(address).isValid()) {
        report(false, QStringLiteral("No diagnosis upload address."));
        return;
    }
    // Drawn once from the data and used for both the body and the content type, which have to
    // agree.
    const QByteArray boundary = boundaryFor(data);
    uploadClient().requestRaw(
        os::net::Method::Post, address, multipartBody(boundary, QFileInfo(file).fileName(), data),
        "multipart/form-data; boundary=" + boundary,
        [this, deleteAfter](const os::net::Response& response, std::optional<os::Error> error) {
            const int status = statusOf(response, error);
            const QByteArray body = error ? error->userInfo().value(os::kResponseDataKey).toByteArray() : response.body;
            // The error's description is passed on only when there is no status; an answer of 500
            // reaches finishUpload with an empty text.
            finishUpload(status, body, status == 0 && error ? error->localizedDescription() : QString(), deleteAfter);
        });
}

void HVPDiagnosisInfo::finishUpload(int status, const QByteArray& body, const QString& transportError,
                                    bool deleteAfter)
{
    hvkit::log("uploadWithHttps", __LINE__, QStringLiteral("upload log http response : %1").arg(status));
    if (status == 0) {
        hvkit::log("uploadWithHttps", __LINE__, QStringLiteral("日记上传失败原因：ErrorDesc=%1").arg(transportError));
        report(false, transportError);
        return;
    }
    // Only 200 counts as success, so even a 204 is reported as failed. The empty text tells the
    // callback that an answer came, unlike a transport failure.
    if (status != 200) {
        report(false, QString());
        return;
    }
    // The reply's body is taken as the uploaded file's address and must be stored before
    // announce(), which reads it from the defaults.
    os::UserDefaults::standard().setValue(QString::fromLatin1(hvdiag::keys::kUploadedFileUrl), QString::fromUtf8(body));
    announce();
    // announce() does not hand back a result, so success here speaks for the upload alone.
    report(true, QString());
    // The archive is removed only after a 200; after a failure it stays and can be sent again.
    if (deleteAfter)
        HVPFileUtil::clearCachesWithFilePath(uploadfile());
}

void HVPDiagnosisInfo::announce()
{
    using namespace hvdiag::keys;
    const QString webApi = text(kWebApiUrl);
    // Without a web API address only the announcement is dropped; the caller still reports
    // success.
    if (webApi.isEmpty()) {
        hvkit::log("postXmlInforToWebApiUrl", __LINE__, QStringLiteral("no web API address"));
        return;
    }
    // The two ids go through integer(), so a missing or non-numeric one is sent as 0.
    const QByteArray xml =
        announcementXml(integer(kSiteId), integer(kUserId), text(kClassId), text(kUserName),
                        QFileInfo(uploadfile()).fileName(),
                        os::UserDefaults::standard().string(QString::fromLatin1(kUploadedFileUrl)));
    // No content type of its own: the site reads the body as XML.
    announcementClient().requestRaw(
        os::net::Method::Post, webApi, xml, QByteArray(),
        [](const os::net::Response& response, std::optional<os::Error> error) {
            const QByteArray body = error ? error->userInfo().value(os::kResponseDataKey).toByteArray() : response.body;
            hvkit::log("postXmlInforToWebApiUrl", __LINE__,
                       QStringLiteral("upload log http response : %1").arg(statusOf(response, error)));
            // An error without a status is a transport failure and logs its description; in the
            // other cases the body of the answer is logged.
            hvkit::log("postXmlInforToWebApiUrl", __LINE__,
                       error && !error->userInfo().contains(os::kResponseStatusKey) ? error->localizedDescription()
                                                                                     : QString::fromUtf8(body));
        });
}
