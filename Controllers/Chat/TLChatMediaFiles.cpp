/*
 * Maps message media addresses to files in the caches folder and downloads them there. An address
 * is reduced to a single safe-to-join file name, which localPath puts in the folder of its kind
 * and siblingPath puts beside an existing file. The same address gives the same name each time, so
 * a file fetched earlier can be found again without a stored index. A download checks the address,
 * fetches the whole body into memory, then writes it through a temporary file and reports on the
 * main thread.
 */
#include "Controllers/Chat/TLChatMediaFiles.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <memory>

namespace TLChatMediaFiles {
namespace {

constexpr int kUnsupportedURL = -1002;
constexpr int kCannotWriteFile = -3000;

// The last segment of the address's path as sent, then decoded: an escaped
// separator in it stays in the name (and so makes it no plain name).
QString lastPathComponent(const QString& address) {
    // Cutting at the last slash before decoding matters: a path ending in "/a/b%2Fc.png" gives
    // "b/c.png", which isPlainName then rejects, rather than "c.png". The query is not part of the
    // path and so not of the name.
    const QString path = QUrl(address).path(QUrl::FullyEncoded);
    return QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
}

// Refuses whatever could change the folder once joined to it: empty and dot names, both kinds of
// slash, and a null character.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

os::Error fileError(int code, const QString& description) {
    return os::Error(QStringLiteral("NSURLErrorDomain"), code, {{os::kLocalizedDescriptionKey, description}});
}

}  // namespace

bool isWebAddress(const QString& address) {
    // A relative address or one without a host fails, as does another scheme; the scheme is
    // compared in lower case.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString folder(Kind kind) {
    return QDir(os::paths::cachesDir()).filePath(kind == Kind::Image ? QStringLiteral("Image") : QStringLiteral("Audio"));
}

QString fileNameForAddress(const QString& address) {
    const QString name = lastPathComponent(address);
    if (isPlainName(name))
        return name;
    // The hash covers the whole address, query included, and gives 40 hex digits. An address whose
    // path ends in a slash lands here, since its last component is empty.
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString localPath(Kind kind, const QString& address) { return QDir(folder(kind)).filePath(fileNameForAddress(address)); }

QString siblingPath(const QString& path, const QString& address) {
    return QFileInfo(path).dir().filePath(fileNameForAddress(address));
}

void download(const QString& address, const QString& path, Completion completion) {
    const QUrl url(address);
    if (!isWebAddress(address)) {
        // Refusal is also reported through the main queue, so the caller gets its completion in
        // the same deferred way as for a real request.
        os::dispatchMain([completion] {
            if (completion)
                completion(fileError(kUnsupportedURL, QStringLiteral("unsupported URL")));
        });
        return;
    }
    auto client = std::make_shared<os::net::HttpClient>();
    // The client lives until its one request completes.
    auto keep = std::make_shared<std::shared_ptr<os::net::HttpClient>>(client);
    client->request(os::net::Method::Get, url.toString(QUrl::FullyEncoded), {},
                    [keep, path, completion](const os::net::Response& response, std::optional<os::Error> error) {
                        // A file that is already there leaves the error unset, so the caller gets
                        // success and the fetched body is discarded.
                        if (!error && !QFileInfo::exists(path)) {
                            QDir().mkpath(QFileInfo(path).absolutePath());
                            QSaveFile file(path);
                            // The steps run in order and stop at the first failure. Commit would
                            // replace an existing file, so presence is tested again just before
                            // it. If it is not reached, QSaveFile discards its temporary file when
                            // destroyed.
                            if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() ||
                                QFileInfo::exists(path) || !file.commit())
                                error = fileError(kCannotWriteFile, QStringLiteral("the file could not be written"));
                        }
                        // Released after this completion has returned.
                        os::dispatchMain([keep] { keep->reset(); });
                        if (completion)
                            completion(error);
                    });
}

}  // namespace TLChatMediaFiles
