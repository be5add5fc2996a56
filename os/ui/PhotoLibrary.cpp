/*
 * Stores pictures under fresh UUIDs and finds them again from a URL that carries the UUID and the
 * extension. In the local library, saving and looking up both pass through withPhotoAccess, do
 * their file work on a background queue and report through dispatchMain. Their closures carry the
 * folder path and arguments by value and do not use the library object. makeAssetURL and
 * parseAssetURL must agree on the address format, since the URL is all a caller keeps. The fake
 * holds assets in a list, asks for no permission, and also answers through dispatchMain.
 */
#include "os/ui/PhotoLibrary.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/ui/Permissions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>

namespace os {

namespace {

PhotoLibrary& localLibrary() {
    static LocalPhotoLibrary local;
    return local;
}

const QString kScheme = QStringLiteral("assets-library");

Error libraryError(int code, const QString& description) {
    return Error(kPhotoLibraryErrorDomain, code, {{kLocalizedDescriptionKey, description}});
}

Error accessDenied() {
    return libraryError(PhotoLibraryErrorAccessDenied, QStringLiteral("User denied access to the photo library"));
}

bool isKnownExtension(const QString& ext) {
    // Case matters, because the extension becomes part of the file name: "jpg" is refused.
    return ext == QLatin1String("JPG") || ext == QLatin1String("PNG");
}

// Runs `next` with whether the photo library may be used, asking first
// when nobody has been asked yet.
void withPhotoAccess(std::function<void(bool granted)> next) {
    // When the status is already settled, `next` runs inside this call; otherwise it runs when the
    // request is answered. Callers must therefore move to the queue they need themselves.
    Permissions& permissions = Permissions::current();
    const AuthorizationStatus status = permissions.authorizationStatus(PermissionKind::PhotoLibrary);
    if (status == AuthorizationStatus::NotDetermined) {
        permissions.requestAccess(PermissionKind::PhotoLibrary, [next = std::move(next)](AuthorizationStatus answer) {
            next(answer == AuthorizationStatus::Authorized);
        });
        return;
    }
    next(status == AuthorizationStatus::Authorized);
}

QString newIdentifier() {
    // Lower-case like the identifier parseAssetURL returns, as the text names the files and file
    // names can be case-sensitive.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

struct Encoded {
    QByteArray bytes;
    QString extension;
};

// Opaque pictures as JPEG (what a camera keeps), others as PNG so that
// their transparency survives.
QString albumExtensionFor(const QImage& image) {
    // This looks at the pixel format, not at the pixels: a picture in an alpha format is kept as
    // PNG even if every pixel is opaque.
    return image.hasAlphaChannel() ? QStringLiteral("PNG") : QStringLiteral("JPG");
}

Encoded encodeForAlbum(const QImage& image) {
    Encoded out;
    out.extension = albumExtensionFor(image);
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at full quality; PNG at its default compression.
    const bool ok = image.hasAlphaChannel() ? image.save(&buffer, "PNG") : image.save(&buffer, "JPG", 100);
    // Drops partial output, as the caller takes empty bytes to mean that encoding failed.
    if (!ok)
        out.bytes.clear();
    return out;
}

QJsonObject sidecarFor(const QVariantMap& metadata, const QDateTime& created) {
    QJsonObject sidecar;
    // The metadata passes through JSON, so values without a JSON type change on the way: a date
    // comes back as a string.
    sidecar.insert(QStringLiteral("metadata"), QJsonObject::fromVariantMap(metadata));
    // assetForURL reads the date with the same format, so the two must change together.
    sidecar.insert(QStringLiteral("creationDate"), created.toString(Qt::ISODateWithMs));
    return sidecar;
}

}  // namespace

PhotoAsset::PhotoAsset(QString identifier, QString extension, QString filePath, QVariantMap metadata,
                       QDateTime creationDate)
    : m_identifier(std::move(identifier)),
      m_extension(std::move(extension)),
      m_filePath(std::move(filePath)),
      m_metadata(std::move(metadata)),
      m_creationDate(std::move(creationDate)) {}

PhotoAsset::PhotoAsset(QString identifier, QString extension, Image image, QVariantMap metadata,
                       QDateTime creationDate)
    : m_identifier(std::move(identifier)),
      m_extension(std::move(extension)),
      m_image(std::move(image)),
      m_metadata(std::move(metadata)),
      m_creationDate(std::move(creationDate)) {}

QUrl PhotoAsset::url() const {
    if (isNull())
        return {};
    return makeAssetURL({m_identifier, m_extension});
}

Image PhotoAsset::fullResolutionImage() const {
    // A picture in memory is preferred; with neither picture nor path the result is a null image.
    // A file is decoded again at each call, so callers that need the picture often should keep it.
    if (!m_image.isNull() || m_filePath.isEmpty())
        return m_image;
    QImageReader reader(m_filePath);
    return Image(reader.read());
}

QUrl makeAssetURL(const AssetAddress& address) {
    QUrl url;
    url.setScheme(kScheme);
    url.setHost(QStringLiteral("asset"));
    url.setPath(QStringLiteral("/asset.") + address.extension);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), address.identifier);
    // The extension stands in both path and query, and parseAssetURL refuses an address where the
    // two differ.
    query.addQueryItem(QStringLiteral("ext"), address.extension);
    url.setQuery(query);
    return url;
}

std::optional<AssetAddress> parseAssetURL(const QUrl& url) {
    if (!url.isValid() || url.scheme() != kScheme || url.host() != QLatin1String("asset"))
        return std::nullopt;
    const QUrlQuery query(url);
    const QString identifier = query.queryItemValue(QStringLiteral("id"));
    const QString extension = query.queryItemValue(QStringLiteral("ext"));
    if (!isKnownExtension(extension) || url.path() != QStringLiteral("/asset.") + extension)
        return std::nullopt;
    // Only a plain UUID names a photo: no path can be smuggled in.
    const QUuid uuid = QUuid::fromString(identifier);
    // The size test admits only the form without braces, 32 hex digits and 4 hyphens; the braced
    // form has 38 characters and would otherwise parse too.
    if (uuid.isNull() || identifier.size() != 36)
        return std::nullopt;
    // Built from the parsed value rather than the input, so an address with an upper-case id still
    // leads to the lower-case file name.
    return AssetAddress{uuid.toString(QUuid::WithoutBraces).toLower(), extension};
}

PhotoLibrary& PhotoLibrary::current() {
    return CurrentInstance<PhotoLibrary>::get(localLibrary);
}

void PhotoLibrary::setCurrent(PhotoLibrary* library) {
    CurrentInstance<PhotoLibrary>::install(library);
}

LocalPhotoLibrary::LocalPhotoLibrary(QString folder) : m_folder(std::move(folder)) {}

QString LocalPhotoLibrary::folder() const {
    if (!m_folder.isEmpty())
        return m_folder;
    // Worked out at each call, so a change of data root takes effect at the next save or look-up.
    return QDir(paths::dataRoot()).filePath(QStringLiteral("Media/DCIM"));
}

void LocalPhotoLibrary::writeImageToSavedPhotosAlbum(const Image& image, const QVariantMap& metadata,
                                                     WriteCompletion completion) {
    // Each path below calls this once and then returns, which is what keeps the completion to a
    // single call. It may be called from any queue, since it moves to the main thread itself.
    auto finish = [completion = std::move(completion)](const QUrl& url, const std::optional<Error>& error) {
        dispatchMain([completion, url, error] {
            if (completion)
                completion(url, error);
        });
    };
    const QString dir = folder();
    withPhotoAccess([dir, image, metadata, finish](bool granted) {
        if (!granted) {
            finish({}, accessDenied());
            return;
        }
        // Tested after the permission, so a null picture without access reports the access error.
        if (image.isNull()) {
            finish({}, libraryError(PhotoLibraryErrorInvalidData, QStringLiteral("No picture to save")));
            return;
        }
        globalQueue().async([dir, image, metadata, finish] {
            const Encoded encoded = encodeForAlbum(image.pixels());
            if (encoded.bytes.isEmpty()) {
                finish({}, libraryError(PhotoLibraryErrorInvalidData, QStringLiteral("The picture does not encode")));
                return;
            }
            const QString identifier = newIdentifier();
            const QString base = QDir(dir).filePath(identifier);
            const QJsonObject sidecar = sidecarFor(metadata, QDateTime::currentDateTimeUtc());
            // The order matters: folder, photo, then sidecar, stopping at the first failure. A
            // look-up needs both files, so a photo whose sidecar failed could not be found.
            const bool written =
                paths::makePrivateDir(dir) && paths::writePrivateFile(base + QLatin1Char('.') + encoded.extension, encoded.bytes) &&
                paths::writePrivateFile(base + QStringLiteral(".json"), QJsonDocument(sidecar).toJson());
            if (!written) {
                // Takes away a photo left without its sidecar; if the photo was never written, the
                // removal simply fails and its result is ignored.
                QFile::remove(base + QLatin1Char('.') + encoded.extension);
                finish({}, libraryError(PhotoLibraryErrorWriteFailed, QStringLiteral("The picture could not be saved")));
                return;
            }
            finish(makeAssetURL({identifier, encoded.extension}), std::nullopt);
        });
    });
}

void LocalPhotoLibrary::assetForURL(const QUrl& url, ResultBlock result, FailureBlock failure) {
    const QString dir = folder();
    withPhotoAccess([dir, url, result = std::move(result), failure = std::move(failure)](bool granted) {
        if (!granted) {
            dispatchMain([failure] {
                if (failure)
                    failure(accessDenied());
            });
            return;
        }
        globalQueue().async([dir, url, result] {
            // Stays empty for a malformed address, a missing photo or an unreadable sidecar. All
            // three reach `result` as no photo; `failure` is kept for refused access.
            std::optional<PhotoAsset> asset;
            if (const auto address = parseAssetURL(url)) {
                const QString base = QDir(dir).filePath(address->identifier);
                const QString photoPath = base + QLatin1Char('.') + address->extension;
                QFile sidecarFile(base + QStringLiteral(".json"));
                if (QFileInfo(photoPath).isFile() && sidecarFile.open(QIODevice::ReadOnly)) {
                    // A sidecar that opens but does not parse gives an empty object, so the photo
                    // is still found, with empty metadata and an invalid date.
                    const QJsonObject sidecar = QJsonDocument::fromJson(sidecarFile.readAll()).object();
                    asset = PhotoAsset(address->identifier, address->extension, photoPath,
                                       sidecar.value(QStringLiteral("metadata")).toObject().toVariantMap(),
                                       QDateTime::fromString(sidecar.value(QStringLiteral("creationDate")).toString(),
                                                             Qt::ISODateWithMs));
                }
            }
            dispatchMain([result, asset] {
                if (result)
                    result(asset);
            });
        });
    });
}

void FakePhotoLibrary::writeImageToSavedPhotosAlbum(const Image& image, const QVariantMap& metadata,
                                                    WriteCompletion completion) {
    QUrl url;
    // With an error set nothing joins the album, and the completion gets an empty URL beside the
    // error.
    std::optional<Error> error = m_writeError;
    if (!error) {
        // Uses the same extension rule as the local album, so both give the same kind of address
        // for a picture.
        PhotoAsset asset(newIdentifier(), albumExtensionFor(image.pixels()),
                         image, metadata, QDateTime::currentDateTimeUtc());
        url = asset.url();
        m_saved.append(asset);
    }
    dispatchMain([completion = std::move(completion), url, error] {
        if (completion)
            completion(url, error);
    });
}

void FakePhotoLibrary::assetForURL(const QUrl& url, ResultBlock result, FailureBlock failure) {
    // Noted before any outcome is chosen, so look-ups that fail or find nothing are listed too.
    m_lookedUp.append(url);
    if (m_lookupError) {
        // The error is copied into the closure, so a later setLookupError does not alter an answer
        // already queued.
        dispatchMain([failure = std::move(failure), error = *m_lookupError] {
            if (failure)
                failure(error);
        });
        return;
    }
    std::optional<PhotoAsset> found;
    if (!m_findsNothing) {
        for (const PhotoAsset& asset : m_saved) {
            // Compares whole URLs instead of parsing them, so the address must be given just as
            // saving returned it, letter case of the id included.
            if (asset.url() == url)
                found = asset;
        }
    }
    dispatchMain([result = std::move(result), found] {
        if (result)
            result(found);
    });
}

}  // namespace os
