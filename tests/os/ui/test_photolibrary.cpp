/*
 * Saves pictures to a photo library and finds them again by address, on disk and in an in-memory
 * fake. The write and lookUp helpers turn callbacks into returned structs and check that answers
 * come after the call and only once. A write yields an address whose identifier and extension name
 * the file in the album. The local tests use a temporary data root and a fake permission, whose
 * status decides whether the library works, asks first or refuses.
 */
#include "os/ui/PhotoLibrary.h"

#include "os/foundation/Paths.h"
#include "os/ui/Permissions.h"

#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

os::Image picture(int width, int height, bool withAlpha = false) {
    QImage pixels(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    pixels.fill(withAlpha ? QColor(10, 120, 200, 100) : QColor(10, 120, 200));
    // Draws an opaque yellow diagonal that wraps at the bottom edge: at 64 by 48, column 50 is set
    // in row 2. The height must be above zero for the modulo.
    for (int x = 0; x < width; ++x)
        pixels.setPixelColor(x, x % height, Qt::yellow);
    return os::Image(pixels);
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    // A failed stat gives 0, which matches none of the expected modes, so a missing file fails the
    // comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Success is an address without an error; failure is an error with an empty address.
struct Written {
    QUrl url;
    std::optional<os::Error> error;
};

Written write(os::PhotoLibrary& library, const os::Image& image, const QVariantMap& metadata = {}) {
    std::optional<Written> out;
    library.writeImageToSavedPhotosAlbum(image, metadata, [&](const QUrl& url, const std::optional<os::Error>& error) {
        EXPECT_FALSE(out.has_value()) << "completed twice";
        out = Written{url, error};
    });
    EXPECT_FALSE(out.has_value()) << "completed inside the call";
    EXPECT_TRUE(tltest::waitUntil([&] { return out.has_value(); }));
    // After a timeout this has neither address nor error, but the failed wait has already marked
    // the test.
    return out.value_or(Written{});
}

// An answer with neither asset nor failure means no such photo. The flag tells that apart from no
// answer at all.
struct LookedUp {
    bool answered = false;
    std::optional<os::PhotoAsset> asset;
    std::optional<os::Error> failure;
};

LookedUp lookUp(os::PhotoLibrary& library, const QUrl& url) {
    LookedUp out;
    // Both callbacks share the counter, so a lookup that calls one of each fails the check below.
    int calls = 0;
    library.assetForURL(
        url,
        [&](const std::optional<os::PhotoAsset>& asset) {
            ++calls;
            out.answered = true;
            out.asset = asset;
        },
        [&](const os::Error& error) {
            ++calls;
            out.answered = true;
            out.failure = error;
        });
    EXPECT_FALSE(out.answered) << "answered inside the call";
    EXPECT_TRUE(tltest::waitUntil([&] { return out.answered; }));
    EXPECT_EQ(calls, 1);
    return out;
}

class PhotoLibraryLocalTest : public tltest::DataRootTest {
protected:
    // The library goes by the status at the time of a call, so later tests can change it on the
    // same object.
    PhotoLibraryLocalTest() { permissions.setStatus(os::PermissionKind::PhotoLibrary, os::AuthorizationStatus::Authorized); }

    QString album() const { return QDir(dataRoot_.path()).filePath("Media/DCIM"); }

    os::FakePermissions permissions;
    // Comes after permissions, so the override ends before the object it installs is destroyed.
    os::PermissionsOverride usePermissions{permissions};
    os::LocalPhotoLibrary library;
};

TEST(PhotoLibraryAddress, MakesAndReadsAssetAddresses) {
    const QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const QUrl url = os::makeAssetURL({id, "JPG"});
    // The extension stands in both path and query, and an address where the two disagree is
    // refused.
    EXPECT_EQ(url.toString(), "assets-library://asset/asset.JPG?id=" + id + "&ext=JPG");
    const auto parsed = os::parseAssetURL(url);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->identifier, id);
    EXPECT_EQ(parsed->extension, "JPG");
    // Upper-case identifiers name the same photo.
    const auto upper = os::parseAssetURL(QUrl("assets-library://asset/asset.PNG?id=" + id.toUpper() + "&ext=PNG"));
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->identifier, id);
}

TEST(PhotoLibraryAddress, RefusesEverythingElse) {
    const QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The identifier becomes a file name, so only a bare UUID passes: not a path, plain or
    // percent-encoded, and not the braced form that QUuid itself accepts. The other entries vary
    // scheme, host and extension, or leave the identifier out.
    const QString refused[] = {
        "",
        "file:///etc/passwd",
        "http://asset/asset.JPG?id=" + id + "&ext=JPG",
        "assets-library://photo/asset.JPG?id=" + id + "&ext=JPG",
        "assets-library://asset/asset.PNG?id=" + id + "&ext=JPG",
        "assets-library://asset/asset.GIF?id=" + id + "&ext=GIF",
        "assets-library://asset/asset.JPG?ext=JPG",
        "assets-library://asset/asset.JPG?id=../../secret&ext=JPG",
        "assets-library://asset/asset.JPG?id=%2E%2E%2Fsecret&ext=JPG",
        "assets-library://asset/asset.JPG?id={" + id + "}&ext=JPG",
        "assets-library://asset/asset.JPG?id=not-a-uuid&ext=JPG",
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(os::parseAssetURL(QUrl(text)).has_value());
    }
}

TEST_F(PhotoLibraryLocalTest, SavesPrivatelyAndFindsThePhotoByItsAddress) {
    const os::Image taken = picture(64, 48);
    const QVariantMap metadata{{"Orientation", 1}, {"Make", "Desk"}};
    const Written written = write(library, taken, metadata);
    ASSERT_FALSE(written.error.has_value()) << written.error->localizedDescription().toStdString();
    const auto address = os::parseAssetURL(written.url);
    ASSERT_TRUE(address.has_value()) << written.url.toString().toStdString();
    EXPECT_EQ(address->extension, "JPG");

    const QString photoPath = QDir(album()).filePath(address->identifier + ".JPG");
    ASSERT_TRUE(QFileInfo(photoPath).isFile());
    EXPECT_EQ(modeOf(photoPath), 0600u);
    // Cutting the four characters of .JPG leaves the identifier; the metadata lies beside the
    // photo under the same name.
    EXPECT_EQ(modeOf(photoPath.chopped(4) + ".json"), 0600u);
    EXPECT_EQ(modeOf(album()), 0700u);

    const LookedUp found = lookUp(library, written.url);
    ASSERT_TRUE(found.asset.has_value());
    EXPECT_EQ(found.asset->url(), written.url);
    EXPECT_EQ(found.asset->filePath(), photoPath);
    EXPECT_EQ(found.asset->metadata().value("Make").toString(), "Desk");
    EXPECT_EQ(found.asset->metadata().value("Orientation").toInt(), 1);
    EXPECT_TRUE(found.asset->creationDate().isValid());
    const os::Image back = found.asset->fullResolutionImage();
    ASSERT_FALSE(back.isNull());
    // JPEG is lossy, so the size is compared and not the pixels.
    EXPECT_EQ(back.pixels().size(), taken.pixels().size());
}

TEST_F(PhotoLibraryLocalTest, KeepsTransparentPicturesAsPNG) {
    // JPEG has no alpha channel, so storing this picture as JPG would lose the transparency
    // checked at the end.
    const Written written = write(library, picture(20, 20, true));
    ASSERT_FALSE(written.error.has_value());
    EXPECT_EQ(os::parseAssetURL(written.url)->extension, "PNG");
    const LookedUp found = lookUp(library, written.url);
    ASSERT_TRUE(found.asset.has_value());
    EXPECT_TRUE(found.asset->fullResolutionImage().pixels().hasAlphaChannel());
}

TEST_F(PhotoLibraryLocalTest, UnknownOrMalformedAddressesFindNoPhoto) {
    const QUrl unknown = os::makeAssetURL({"0f8fad5b-d9cb-469f-a165-70867728950e", "JPG"});
    // A good address without a photo, a malformed one and an empty one end alike: the result
    // callback runs without an asset, and the failure callback stays silent.
    for (const QUrl& url : {unknown, QUrl("assets-library://asset/asset.JPG?id=../x&ext=JPG"), QUrl()}) {
        SCOPED_TRACE(url.toString().toStdString());
        const LookedUp found = lookUp(library, url);
        EXPECT_FALSE(found.asset.has_value());
        EXPECT_FALSE(found.failure.has_value());
    }
}

TEST_F(PhotoLibraryLocalTest, ANullPictureIsInvalidData) {
    const Written written = write(library, os::Image());
    ASSERT_TRUE(written.error.has_value());
    EXPECT_EQ(written.error->domain(), os::kPhotoLibraryErrorDomain);
    EXPECT_EQ(written.error->code(), os::PhotoLibraryErrorInvalidData);
    EXPECT_TRUE(written.url.isEmpty());
}

TEST_F(PhotoLibraryLocalTest, AnAlbumThatCannotBeWrittenReportsTheFailure) {
    // A file where the album's folder should be.
    ASSERT_TRUE(QDir().mkpath(QDir(dataRoot_.path()).filePath("Media")));
    // Opening for writing creates an empty file named DCIM, so no folder can be made there. Unlike
    // permission bits, this stops a superuser too.
    QFile blocker(album());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Written written = write(library, picture(8, 8));
    ASSERT_TRUE(written.error.has_value());
    EXPECT_EQ(written.error->code(), os::PhotoLibraryErrorWriteFailed);
    EXPECT_TRUE(written.url.isEmpty());
}

TEST_F(PhotoLibraryLocalTest, WithoutPermissionNothingIsSavedOrFound) {
    // Saved while access is allowed, so the refused lookups below concern a photo that does exist.
    const Written saved = write(library, picture(8, 8));
    ASSERT_FALSE(saved.error.has_value());
    for (auto status : {os::AuthorizationStatus::Denied, os::AuthorizationStatus::Restricted}) {
        SCOPED_TRACE(os::authorizationStatusName(status).toStdString());
        permissions.setStatus(os::PermissionKind::PhotoLibrary, status);
        const Written written = write(library, picture(8, 8));
        ASSERT_TRUE(written.error.has_value());
        EXPECT_EQ(written.error->code(), os::PhotoLibraryErrorAccessDenied);
        const LookedUp found = lookUp(library, saved.url);
        ASSERT_TRUE(found.failure.has_value());
        EXPECT_EQ(found.failure->code(), os::PhotoLibraryErrorAccessDenied);
    }
    // Only the first write left a file. The pattern suffices because these opaque pictures are
    // stored as JPG.
    EXPECT_EQ(QDir(album()).entryList({"*.JPG"}, QDir::Files).size(), 1);
}

TEST_F(PhotoLibraryLocalTest, AnUndeterminedPermissionIsAskedFirst) {
    permissions.setStatus(os::PermissionKind::PhotoLibrary, os::AuthorizationStatus::NotDetermined);
    permissions.setRequestAnswer(os::PermissionKind::PhotoLibrary, os::AuthorizationStatus::Denied);
    // The write itself makes the request and reports the refusal as its own error.
    const Written refused = write(library, picture(8, 8));
    EXPECT_EQ(permissions.requestCount(os::PermissionKind::PhotoLibrary), 1);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->code(), os::PhotoLibraryErrorAccessDenied);

    // The first answer has become the status, so it must be reset, or the next write would be
    // refused without asking. The request count carries on, hence 2 below.
    permissions.setStatus(os::PermissionKind::PhotoLibrary, os::AuthorizationStatus::NotDetermined);
    permissions.setRequestAnswer(os::PermissionKind::PhotoLibrary, os::AuthorizationStatus::Authorized);
    const Written allowed = write(library, picture(8, 8));
    EXPECT_EQ(permissions.requestCount(os::PermissionKind::PhotoLibrary), 2);
    EXPECT_FALSE(allowed.error.has_value());
}

TEST(PhotoLibraryFake, KeepsPicturesInMemoryAndAnswersAsSet) {
    os::FakePhotoLibrary library;
    const os::Image taken = picture(30, 20);
    const Written written = write(library, taken, {{"k", "v"}});
    ASSERT_FALSE(written.error.has_value());
    ASSERT_EQ(library.savedAssets().size(), 1);
    EXPECT_EQ(library.savedAssets().first().url(), written.url);
    // The whole picture can be compared because the fake does not put it through a lossy format.
    EXPECT_EQ(library.savedAssets().first().fullResolutionImage(), taken);

    LookedUp found = lookUp(library, written.url);
    ASSERT_TRUE(found.asset.has_value());
    EXPECT_EQ(found.asset->metadata().value("k").toString(), "v");
    EXPECT_EQ(library.lookedUpURLs(), QList<QUrl>{written.url});

    // The photo stays stored; lookups now answer without an asset, just as for an unknown address.
    library.setLookupFindsNothing(true);
    found = lookUp(library, written.url);
    EXPECT_FALSE(found.asset.has_value());
    EXPECT_FALSE(found.failure.has_value());

    // Finding nothing is still switched on, so this also shows that a set error wins over it.
    library.setLookupError(os::Error(os::kPhotoLibraryErrorDomain, os::PhotoLibraryErrorDataUnavailable));
    found = lookUp(library, written.url);
    ASSERT_TRUE(found.failure.has_value());
    EXPECT_EQ(found.failure->code(), os::PhotoLibraryErrorDataUnavailable);

    library.setWriteError(os::Error(os::kPhotoLibraryErrorDomain, os::PhotoLibraryErrorWriteFailed));
    const Written failed = write(library, taken);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_TRUE(failed.url.isEmpty());
    // The failed write added nothing; the one asset is from the first write.
    EXPECT_EQ(library.savedAssets().size(), 1);
}

TEST(PhotoLibraryOverride, StandsInForAScope) {
    os::PhotoLibrary& local = os::PhotoLibrary::current();
    EXPECT_NE(dynamic_cast<os::LocalPhotoLibrary*>(&local), nullptr);
    os::FakePhotoLibrary fake;
    {
        os::PhotoLibraryOverride use(fake);
        EXPECT_EQ(&os::PhotoLibrary::current(), &fake);
    }
    EXPECT_EQ(&os::PhotoLibrary::current(), &local);
}

}  // namespace
