/*
 * Sends a local file to the cloud in three chained requests: upload() asks for the addresses,
 * put() renames the file and sends its bytes, and confirm() reports the result. One shared Upload
 * record carries the state through the chain, held by m_pending and by the completions. Failures
 * leave through fail(), success through the end of confirm(), and both take the record out of
 * m_pending. Completions capture a raw this, so they must test the weak m_alive before they touch
 * the object.
 */
#include "TolvaneIM/TLCloudUpload.h"

#include "Helpers/TLNetAPIClient.h"
#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <utility>

// The state of one upload. givenPath never changes, while movedPath follows the file through
// renames; fail() compares the two to know whether there is a rename to undo.
struct TLCloudUpload::Upload {
    quint64 number = 0;
    QString givenPath;
    QString movedPath;  // where the file is now
    QString userId;
    QString cloudToken;
    QString getUrl;
    QString putUrl;
    QJsonArray headerLines;
    Callback callback;
};

namespace {

// Wraps failures found here in this class's own domain. Errors of the requests themselves are
// passed to the caller unchanged, so a caller may see other domains as well.
os::Error uploadError(int code, const QString& description) {
    return os::Error(TLCloudUpload::kErrorDomain, code, {{os::kLocalizedDescriptionKey, description}});
}

// Finds codes below 0x20 and 0x7f, which include tab, carriage return and line feed. A line break
// inside a header value would start another header line.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Accepts printable ASCII without spaces or HTTP separators: "Content-Type" passes, "Content Type"
// and an empty name do not.
bool isToken(const QString& name) {
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={} \t");
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || separators.contains(c))
            return false;
    }
    return true;
}

}  // namespace

TLCloudUpload::TLCloudUpload() = default;
TLCloudUpload::~TLCloudUpload() {
    // Replies still to come find this object gone and do nothing: each
    // upload under way reports its end here instead.
    const QHash<quint64, std::shared_ptr<Upload>> pending = std::exchange(m_pending, {});
    // The loop walks the local hash, so the removal from m_pending inside fail() cannot disturb
    // it.
    for (const std::shared_ptr<Upload>& upload : pending)
        fail(upload, uploadError(kCancelled, QStringLiteral("the upload was cancelled")));
}

bool TLCloudUpload::isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !hasControlCharacter(name);
}

QList<QPair<QByteArray, QByteArray>> TLCloudUpload::headersFromLines(const QJsonArray& lines) {
    // Kept in lower case because header names ignore case: "HOST" is matched as well as "Host".
    static const QStringList framing{QStringLiteral("host"), QStringLiteral("content-length"),
                                     QStringLiteral("transfer-encoding"), QStringLiteral("connection")};
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const QJsonValue& line : lines) {
        // "Content-Type: image/png" gives two parts and is kept. "X-Note: a: b" gives three and is
        // dropped, as is a line without a space after its colon. An entry that is no string reads
        // as empty and is dropped too.
        const QStringList parts = line.toString().split(QStringLiteral(": "));
        if (parts.size() != 2 || hasControlCharacter(parts[1]) || !isToken(parts[0]) ||
            framing.contains(parts[0].toLower()))
            continue;
        // isToken() has limited the name to ASCII, so toLatin1 loses nothing; the value may hold
        // other characters and goes out as UTF-8.
        headers.append({parts[0].toLatin1(), parts[1].toUtf8()});
    }
    return headers;
}

void TLCloudUpload::upload(const QString& path, const QString& userId, const QString& cloudToken, Callback callback) {
    auto upload = std::make_shared<Upload>();
    upload->number = ++m_nextUpload;
    upload->givenPath = path;
    upload->movedPath = path;
    upload->userId = userId;
    upload->cloudToken = cloudToken;
    upload->callback = std::move(callback);
    // Registered before the first check, so that even a missing file ends through fail() like any
    // later error.
    m_pending.insert(upload->number, upload);

    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        fail(upload, uploadError(kNoFile, QStringLiteral("no file to upload")));
        return;
    }
    // The weak pointer expires with this object. The completion keeps the Upload alive by itself,
    // but not the object behind this.
    std::weak_ptr<int> alive = m_alive;
    TLNetAPIClient::pushCloudClient()->pushCloudRequestDataWithPath(
        TLNetAPIClient::formatPath(u"file/%1/upload/url", {userId}), cloudToken,
        {{QStringLiteral("length"), QString::number(file.size())}, {QStringLiteral("filename"), file.fileName()}},
        TLNetAPIClient::GET, [this, alive, upload](QJsonValue reply, std::optional<os::Error> error) {
            if (alive.expired())
                return;
            if (error) {
                fail(upload, *error);
                return;
            }
            // A reply that is no object, or lacks a key, leaves empty values here; put() then
            // rejects the missing addresses.
            const QJsonObject object = reply.toObject();
            upload->getUrl = object.value(QStringLiteral("getUrl")).toString();
            upload->putUrl = object.value(QStringLiteral("putUrl")).toString();
            upload->headerLines = object.value(QStringLiteral("headers")).toArray();
            put(upload);
        });
}

void TLCloudUpload::put(const std::shared_ptr<Upload>& upload) {
    // Strict parsing refuses a malformed address instead of repairing it.
    const QUrl putUrl(upload->putUrl, QUrl::StrictMode);
    const QString scheme = putUrl.scheme().toLower();
    if (upload->getUrl.isEmpty() || !putUrl.isValid() || putUrl.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(upload, uploadError(kNoAddresses, QStringLiteral("the cloud gave no usable upload addresses")));
        return;
    }
    // Only a plain name in the same folder, and never over another file.
    // The last component of the path as sent, then decoded whole: an
    // escaped separator or dot is seen for what it is.
    const QString encodedPath = QUrl(upload->getUrl).path(QUrl::FullyEncoded);
    // For the path "/f/a%2Fb.jpg" the last component is "a%2Fb.jpg", decoded to "a/b.jpg" and then
    // refused for its slash. Decoding first would have yielded "b.jpg". A path that ends in a
    // slash gives an empty name, also refused.
    const QString name = QUrl::fromPercentEncoding(encodedPath.section(QLatin1Char('/'), -1).toUtf8());
    const QFileInfo given(upload->givenPath);
    const QString target = given.dir().filePath(name);
    // An existing target is fine when the name is unchanged, because it is then the file being
    // uploaded.
    if (!isPlainFileName(name) || (name != given.fileName() && QFileInfo::exists(target))) {
        fail(upload, uploadError(kBadFileName, QStringLiteral("the cloud's file name cannot be used")));
        return;
    }
    if (name != given.fileName()) {
        if (!QFile::rename(upload->givenPath, target)) {
            fail(upload, uploadError(kRenameFailed, QStringLiteral("the file could not be renamed")));
            return;
        }
        // Recorded at once, so that any later failure moves the file back. After a success the
        // file keeps its new name.
        upload->movedPath = target;
    }
    QFile file(upload->movedPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(upload, uploadError(kNoFile, QStringLiteral("the file could not be read")));
        return;
    }
    // The whole file is held in memory for the request.
    const QByteArray bytes = file.readAll();

    // A plain client: none of the school's or the cloud's headers.
    auto client = std::make_shared<os::net::HttpClient>();
    for (const auto& [name, value] : headersFromLines(upload->headerLines))
        client->setHeader(name, value);
    // The hash keeps the client alive while its request runs; the local pointer ends with this
    // method.
    m_putClients.insert(upload->number, client);
    std::weak_ptr<int> alive = m_alive;
    client->requestRaw(os::net::Method::Put, putUrl.toString(QUrl::FullyEncoded), bytes, QByteArray(),
                       [this, alive, upload](const os::net::Response& response, std::optional<os::Error> error) {
                           if (alive.expired())
                               return;
                           // The client goes once its completion has returned.
                           os::dispatchMain([this, alive, number = upload->number] {
                               // Tested again because the object may go between the completion and
                               // this later step.
                               if (!alive.expired())
                                   m_putClients.remove(number);
                           });
                           if (error) {
                               fail(upload, *error);
                               return;
                           }
                           // Other success codes count as refusals too: 201 or 204 ends the upload
                           // here.
                           if (response.status != 200) {
                               fail(upload, uploadError(kPutRejected, QStringLiteral("the cloud refused the file")));
                               return;
                           }
                           confirm(upload);
                       });
}

void TLCloudUpload::confirm(const std::shared_ptr<Upload>& upload) {
    std::weak_ptr<int> alive = m_alive;
    TLNetAPIClient::pushCloudClient()->pushCloudRequestDataWithPath(
        TLNetAPIClient::formatPath(u"file/%1/upload/succeed", {upload->userId}), upload->cloudToken,
        {{QStringLiteral("putUrl"), upload->putUrl}, {QStringLiteral("getUrl"), upload->getUrl}},
        TLNetAPIClient::POST, [this, alive, upload](QJsonValue reply, std::optional<os::Error> error) {
            if (alive.expired())
                return;
            if (error) {
                fail(upload, *error);
                return;
            }
            // A missing "result", or one that is no string, reads as empty and so counts as not
            // accepted.
            if (reply.toObject().value(QStringLiteral("result")).toString() != QLatin1String("success")) {
                fail(upload, uploadError(kNotAccepted, QStringLiteral("the cloud did not take the file")));
                return;
            }
            // Removed before the callback runs: if the callback destroys this object, the
            // destructor must not find the upload and report it a second time as cancelled.
            m_pending.remove(upload->number);
            if (upload->callback)
                upload->callback(upload->getUrl, std::nullopt);
        });
}

// Ends an upload with an error. It serves the destructor as well, where the entry has already left
// m_pending and the removal does nothing.
void TLCloudUpload::fail(const std::shared_ptr<Upload>& upload, os::Error error) {
    m_pending.remove(upload->number);
    // The caller keeps the path it gave: the file goes back under it.
    if (upload->movedPath != upload->givenPath && QFile::rename(upload->movedPath, upload->givenPath))
        upload->movedPath = upload->givenPath;
    if (!upload->callback)
        return;
    // Captures copies and no this, so the report still arrives after the object is gone.
    os::dispatchMain([callback = upload->callback, path = upload->givenPath, error = std::move(error)] {
        callback(path, error);
    });
}
