#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace os::net {
class HttpClient;
}

// The upload of a local picture or voice file into the maker's cloud:
// 1. GET "file/<uid>/upload/url" ("length", "filename") on the push cloud
//    client with the school's cloud token gives "getUrl", "putUrl" and
//    "headers";
// 2. the file is renamed, in its folder, to getUrl's last path component
//    and its bytes are PUT to putUrl by a plain client carrying the kept
//    header lines;
// 3. a PUT answered 200 is confirmed with POST "file/<uid>/upload/succeed"
//    ("putUrl", "getUrl"), whose "result" must be "success".
// The callback runs once, on the main thread: getUrl and no error, or the
// given path and an error, with the file back under its given name. Each
// upload keeps its own state, so uploads may overlap. Uploads still under
// way when this object goes (a reset of the message manager) end so too.
class TLCloudUpload {
public:
    using Callback = std::function<void(QString address, std::optional<os::Error> error)>;

    static inline const QString kErrorDomain = QStringLiteral("TLCloudUploadErrorDomain");
    enum ErrorCode {
        kNoFile = 1,          // the path names no file
        kNoAddresses = 2,     // the reply lacks getUrl or putUrl, or putUrl is not http(s)
        kBadFileName = 3,     // getUrl's last component is no plain file name, or names another file
        kRenameFailed = 4,    // the file could not be renamed
        kPutRejected = 5,     // the PUT answered another status than 200
        kNotAccepted = 6,     // the cloud's "result" was not "success"
        kCancelled = 7,       // the upload's owner went before it ended
    };

    TLCloudUpload();
    ~TLCloudUpload();
    TLCloudUpload(const TLCloudUpload&) = delete;
    TLCloudUpload& operator=(const TLCloudUpload&) = delete;

    void upload(const QString& path, const QString& userId, const QString& cloudToken, Callback callback);

    // The header lines a PUT carries: each line that splits at ": " into
    // exactly a name and a value; lines with control characters, names
    // that are no HTTP token, and the framing headers (Host,
    // Content-Length, Transfer-Encoding, Connection) are dropped.
    static QList<QPair<QByteArray, QByteArray>> headersFromLines(const QJsonArray& lines);
    // A name usable for a rename inside a folder: not empty, no separator,
    // no control character, not "." or "..".
    static bool isPlainFileName(const QString& name);

private:
    struct Upload;
    void put(const std::shared_ptr<Upload>& upload);
    void confirm(const std::shared_ptr<Upload>& upload);
    void fail(const std::shared_ptr<Upload>& upload, os::Error error);

    // The uploads that have not called back yet, by upload number.
    QHash<quint64, std::shared_ptr<Upload>> m_pending;
    // The plain clients of the PUTs under way, by upload number.
    QHash<quint64, std::shared_ptr<os::net::HttpClient>> m_putClients;
    quint64 m_nextUpload = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
