/*
 * Names and fetches media files for the caches folder. The path functions turn a remote address
 * into a local file name; downloadMediaFile() checks the address, skips a file already present,
 * requests the body and hands it to writeInPlace() on a background queue. The result returns to
 * the main thread through completeLater(). Two downloads of one path may run at once: the final
 * rename decides which file stays, with no lock between them.
 */
#include "os/net/MediaDownload.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/net/HttpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>

namespace os::net {

namespace {

// A NUL would end the path early once it is passed to the system as a C string.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

bool fileIsPresent(const QString& path) {
    // A dangling symbolic link is present too: nothing goes through it.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Queued even when the outcome is known at once, so that the completion does not run inside the
// call to downloadMediaFile(). An empty completion is allowed.
void completeLater(MediaDownloadCompletion completion, std::optional<os::Error> error) {
    os::dispatchMain([completion = std::move(completion), error = std::move(error)] {
        if (completion)
            completion(error);
    });
}

// Writes `body` beside `path` and moves it there unless a file is there by
// then. Runs off the main thread.
std::optional<os::Error> writeInPlace(const QString& path, const QByteArray& body) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!os::paths::makePrivateDir(folder))
        return os::fileWriteError(folder, errno);
    // In the same folder as `path`, because a rename cannot cross file systems.
    QTemporaryFile file(folder + QStringLiteral("/.download-XXXXXX"));
    // errno may be 0 when the failure did not come from a system call; EIO then stands in, so the
    // error still carries a cause.
    if (!file.open())
        return os::fileWriteError(folder, errno ? errno : EIO);
    // The flush brings out write errors, such as a full disk, while nothing is at `path` yet.
    if (file.write(body) != body.size() || !file.flush())
        return os::fileWriteError(folder, errno ? errno : EIO);
    const QByteArray from = QFile::encodeName(file.fileName());
    const QByteArray to = QFile::encodeName(path);
    // RENAME_NOREPLACE makes the check and the move one step; a separate check would leave a gap
    // in which another download's file could be overwritten. On failure `file` still owns the
    // temporary file and removes it on return.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // Another download of the same file finished first: its file stays.
        if (errno == EEXIST)
            return std::nullopt;
        return os::fileWriteError(folder, errno);
    }
    // Only after the move: the temporary name is gone, so the destructor has nothing to remove.
    file.setAutoRemove(false);
    return std::nullopt;
}

}  // namespace

QString mediaFolderName(MediaFolder folder) {
    return folder == MediaFolder::Image ? QStringLiteral("Image") : QStringLiteral("Audio");
}

QString mediaFolderPath(MediaFolder folder) { return os::paths::cachesDir() + QLatin1Char('/') + mediaFolderName(folder); }

QString mediaFileName(const QString& address) {
    // The path as sent, split before decoding: an escaped "/" is no separator.
    const QString path = QUrl(address).path(QUrl::FullyEncoded);
    // "/x/a%20b.png" gives "a b.png". "/x/a%2Fb" decodes to "a/b", which is no plain name and
    // falls through to the hash.
    const QString last = QUrl::fromPercentEncoding(path.section(QLatin1Char('/'), -1).toUtf8());
    if (isPlainName(last))
        return last;
    // The whole address is hashed, query included, so addresses that differ only there get
    // different names.
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString cachedMediaPath(MediaFolder folder, const QString& address) {
    return mediaFolderPath(folder) + QLatin1Char('/') + mediaFileName(address);
}

void downloadMediaFile(const QString& address, const QString& path, MediaDownloadCompletion completion) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        completeLater(std::move(completion),
                      os::Error(os::kURLErrorDomain, kUnsupportedURLError,
                                {{os::kLocalizedDescriptionKey, QStringLiteral("unsupported URL")}}));
        return;
    }
    // This only saves a request. A file that appears later is protected by the rename in
    // writeInPlace().
    if (fileIsPresent(path)) {
        completeLater(std::move(completion), std::nullopt);
        return;
    }
    // The local pointers end with this function; from then on the copy of `keeper` in the
    // request's callback keeps the client alive.
    auto client = std::make_shared<HttpClient>();
    // The client goes on a later turn of the main loop, never inside its own completion.
    auto keeper = std::make_shared<std::shared_ptr<HttpClient>>(client);
    client->request(
        Method::Get, url.toString(QUrl::FullyEncoded), {},
        [keeper, path, completion = std::move(completion)](const Response& response,
                                                           std::optional<os::Error> error) mutable {
            // Queued before the error is looked at, so the client is released after a failure too.
            os::dispatchMain([keeper] { keeper->reset(); });
            // A failed request ends here, before any folder or temporary file is made.
            if (error) {
                if (completion)
                    completion(std::move(error));
                return;
            }
            // The body is captured by value because `response` is only a reference and the write
            // happens after this callback has returned.
            os::globalQueue().async([path, body = response.body, completion = std::move(completion)]() mutable {
                completeLater(std::move(completion), writeInPlace(path, body));
            });
        });
}

}  // namespace os::net
