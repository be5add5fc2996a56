#pragma once

#include "os/foundation/Error.h"
#include "os/ui/CurrentInstance.h"
#include "os/ui/Image.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace os {

inline const QString kPhotoLibraryErrorDomain = QStringLiteral("PhotoLibraryErrorDomain");

// Error codes of the photo library.
enum PhotoLibraryErrorCode {
    PhotoLibraryErrorWriteFailed = -3300,
    PhotoLibraryErrorInvalidData = -3302,
    PhotoLibraryErrorDataUnavailable = -3110,
    PhotoLibraryErrorAccessDenied = -3311,
};

// A photo of the saved-photos album, found by its asset address
// ("assets-library://asset/asset.JPG?id=<uuid>&ext=JPG"). A value type; a
// default-constructed asset is "no asset".
class PhotoAsset {
public:
    PhotoAsset() = default;
    // A photo kept in a file.
    PhotoAsset(QString identifier, QString extension, QString filePath, QVariantMap metadata, QDateTime creationDate);
    // A photo held in memory (the test double's album).
    PhotoAsset(QString identifier, QString extension, Image image, QVariantMap metadata, QDateTime creationDate);

    bool isNull() const { return m_identifier.isEmpty(); }
    QString identifier() const { return m_identifier; }
    // "JPG" or "PNG".
    QString extension() const { return m_extension; }
    QUrl url() const;
    // The file the photo is kept in; empty for photos held in memory.
    QString filePath() const { return m_filePath; }
    // What was given when the photo was saved (EXIF-like keys of the caller's).
    QVariantMap metadata() const { return m_metadata; }
    QDateTime creationDate() const { return m_creationDate; }
    // The photo at full size (read from its file; null when that fails).
    Image fullResolutionImage() const;

    friend bool operator==(const PhotoAsset& a, const PhotoAsset& b) {
        return a.m_identifier == b.m_identifier && a.m_extension == b.m_extension;
    }

private:
    QString m_identifier;
    QString m_extension;
    QString m_filePath;
    Image m_image;
    QVariantMap m_metadata;
    QDateTime m_creationDate;
};

// The parts of an asset address.
struct AssetAddress {
    QString identifier;  // a UUID without braces, lower-case (either case is read)
    QString extension;   // "JPG" or "PNG"
};
QUrl makeAssetURL(const AssetAddress& address);
// The parts of a well-formed asset address (scheme "assets-library", host
// "asset", path "/asset.<EXT>", query "id=<uuid>&ext=<EXT>" with the same
// extension), else nullopt. Anything else is refused, so that an address
// never names a file outside the album.
std::optional<AssetAddress> parseAssetURL(const QUrl& url);

// The saved-photos album: saving a picture, finding a saved one by its
// address. The process uses one instance (PhotoLibrary::current()): the
// app's private album unless a test double stands in through
// PhotoLibraryOverride.
//
// Completions run on the main thread, later (never inside the call), once.
// Saving reports the new photo's address or an error (never both); a
// look-up reports the photo, or no photo when none has the address (a
// malformed address included), through `result`, and an error (no access)
// through `failure`.
class PhotoLibrary {
public:
    using WriteCompletion = std::function<void(const QUrl& assetURL, const std::optional<Error>& error)>;
    using ResultBlock = std::function<void(const std::optional<PhotoAsset>& asset)>;
    using FailureBlock = std::function<void(const Error& error)>;

    virtual ~PhotoLibrary() = default;

    // `metadata` is kept with the photo and comes back with its asset.
    virtual void writeImageToSavedPhotosAlbum(const Image& image, const QVariantMap& metadata,
                                              WriteCompletion completion) = 0;
    virtual void assetForURL(const QUrl& url, ResultBlock result, FailureBlock failure) = 0;

    // The instance in use (never null).
    static PhotoLibrary& current();
    // Replaces the instance process-wide (the caller keeps ownership);
    // null goes back to the app's private album.
    static void setCurrent(PhotoLibrary* library);
};

// The app's private album: one file per photo in "<data root>/Media/DCIM"
// (folder 0700, files 0600): "<uuid>.JPG" (JPEG at full quality) for
// opaque pictures, "<uuid>.PNG" for pictures with transparency, beside a
// "<uuid>.json" with the metadata and the date. Encoding and file work run
// on a background queue. Saving and look-ups need the photo-library
// permission (os::Permissions): denied or restricted gives the
// access-denied error, not determined asks first.
class LocalPhotoLibrary : public PhotoLibrary {
public:
    // `folder`: where the photos go; empty: the album under the data root
    // current at each call.
    explicit LocalPhotoLibrary(QString folder = {});

    void writeImageToSavedPhotosAlbum(const Image& image, const QVariantMap& metadata,
                                      WriteCompletion completion) override;
    void assetForURL(const QUrl& url, ResultBlock result, FailureBlock failure) override;

    QString folder() const;

private:
    QString m_folder;
};

// Test double: an album in memory. Saving keeps the picture and its
// metadata and answers with a new address, or the error set with
// setWriteError; look-ups answer the saved photo, no photo when
// setLookupFindsNothing(true), or the failure set with setLookupError.
class FakePhotoLibrary : public PhotoLibrary {
public:
    void writeImageToSavedPhotosAlbum(const Image& image, const QVariantMap& metadata,
                                      WriteCompletion completion) override;
    void assetForURL(const QUrl& url, ResultBlock result, FailureBlock failure) override;

    void setWriteError(std::optional<Error> error) { m_writeError = std::move(error); }
    void setLookupError(std::optional<Error> error) { m_lookupError = std::move(error); }
    void setLookupFindsNothing(bool nothing) { m_findsNothing = nothing; }

    // The photos saved, oldest first.
    QList<PhotoAsset> savedAssets() const { return m_saved; }
    QList<QUrl> lookedUpURLs() const { return m_lookedUp; }

private:
    QList<PhotoAsset> m_saved;
    QList<QUrl> m_lookedUp;
    std::optional<Error> m_writeError;
    std::optional<Error> m_lookupError;
    bool m_findsNothing = false;
};

// Puts a PhotoLibrary in place for a scope (a test) and restores the
// previous one after.
using PhotoLibraryOverride = ScopedCurrentInstance<PhotoLibrary>;

}  // namespace os
