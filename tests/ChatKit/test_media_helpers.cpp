/*
 * Covers three helpers that feed a chat with media: the cover picture of a movie, the picker for
 * photos and movies, and the lookup of the current place. Movies are made with ffmpeg on first use
 * and shared, while the picker and the location service are replaced by fakes that a test operates
 * step by step. Answers arrive through completion blocks, and the tests collect these calls to
 * check how often a block runs, with what, and when the helper lets go of it. Several tests
 * destroy the helper in mid-request, after which its block must stay silent. Where work passes
 * through the event loop, waitUntil waits for a result and settle gives an unwanted one time to
 * show up.
 */
#include "ChatKit/QVLocationHelper.h"
#include "ChatKit/QVMessageVideoConverPhotoFactory.h"
#include "ChatKit/QVPhotographyHelper.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Animation.h"
#include "os/ui/Window.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ffmpeg with the arguments; true when it succeeded.
bool ffmpeg(const QStringList& args) {
    // Without -nostdin ffmpeg could wait for input, and -y lets it overwrite a file without
    // asking. A machine without ffmpeg makes the tests that use these movies fail at their first
    // assertion.
    return tltest::runProgram("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args).exitCode == 0;
}

// Movies made once for the program: 64 x 32, red on the left, blue on the
// right; the turned one carries a display matrix of a quarter turn.
class Movies {
public:
    static const Movies& get() {
        // Built on the first call and kept until the program ends. A failure is kept as well,
        // which is why the tests check ok() before they use a file.
        static const Movies movies;
        return movies;
    }
    QString plain() const { return m_dir.filePath("plain.mp4"); }
    QString turned() const { return m_dir.filePath("turned.mp4"); }
    // The turned movie's first picture as ffmpeg itself shows it upright.
    QString turnedReference() const { return m_dir.filePath("turned.png"); }
    QString audioOnly() const { return m_dir.filePath("tone.m4a"); }
    QString dir() const { return m_dir.path(); }
    bool ok() const { return m_ok; }

private:
    Movies() {
        // The order matters: the turned movie is copied from the plain one, and the reference
        // picture is taken from the turned one. The copy leaves the stored pictures at 64 x 32 and
        // adds only the rotation, which ffmpeg applies when it writes the reference. The first
        // step that fails stops the chain.
        m_ok = ffmpeg({"-f", "lavfi", "-i",
                       "color=red:s=32x32:d=0.2[a];color=blue:s=32x32:d=0.2[b];[a][b]hstack,format=yuv420p", "-c:v",
                       "mpeg4", plain()}) &&
               ffmpeg({"-i", plain(), "-c", "copy", "-metadata:s:v:0", "rotate=90", turned()}) &&
               ffmpeg({"-i", turned(), "-frames:v", "1", turnedReference()}) &&
               ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-c:a", "aac", audioOnly()});
    }
    // Already exists when the constructor's body asks for paths in it, and removes the files when
    // it is destroyed.
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Wide limits, because the colours pass through lossy video coding and do not come back as exact
// values.
bool isReddish(QRgb pixel) { return qRed(pixel) > 180 && qBlue(pixel) < 80; }
bool isBluish(QRgb pixel) { return qBlue(pixel) > 180 && qRed(pixel) < 80; }

TEST(VideoCover, IsThePlainMoviesFirstPicture) {
    ASSERT_TRUE(Movies::get().ok());
    const os::Image cover = QVMessageVideoConverPhotoFactory::videoConverPhotoWithVideoPath(Movies::get().plain());
    ASSERT_FALSE(cover.isNull());
    const QImage& pixels = cover.pixels();
    EXPECT_EQ(pixels.size(), QSize(64, 32));
    // Both points lie far from the seam at x = 32, where the two colours may blend.
    EXPECT_TRUE(isReddish(pixels.pixel(4, 16)));
    EXPECT_TRUE(isBluish(pixels.pixel(60, 16)));
}

// Compares with ffmpeg's own upright picture instead of fixed colours, so the test need not know
// which way the quarter turn goes.
TEST(VideoCover, IsTurnedAsTheDisplayMatrixAsks) {
    ASSERT_TRUE(Movies::get().ok());
    const QImage reference(Movies::get().turnedReference());
    // Width and height must have changed places; if the rotation had been lost in making the
    // movie, the test would stop here.
    ASSERT_EQ(reference.size(), QSize(32, 64));
    const os::Image cover = QVMessageVideoConverPhotoFactory::videoConverPhotoWithVideoPath(Movies::get().turned());
    ASSERT_FALSE(cover.isNull());
    const QImage& pixels = cover.pixels();
    ASSERT_EQ(pixels.size(), reference.size());
    // The same halves where ffmpeg shows them.
    for (const QPoint point : {QPoint(16, 4), QPoint(16, 60)}) {
        EXPECT_EQ(isReddish(pixels.pixel(point)), isReddish(reference.pixel(point))) << point.y();
        EXPECT_EQ(isBluish(pixels.pixel(point)), isBluish(reference.pixel(point))) << point.y();
    }
    // The two ends must also differ from each other, so a picture of a single colour cannot pass.
    EXPECT_NE(isReddish(pixels.pixel(16, 4)), isReddish(pixels.pixel(16, 60)));
}

// An empty path, a missing file, bytes that are no movie, a movie cut short, sound without
// pictures and a directory all give a null image.
TEST(VideoCover, NoneForWhatGivesNoPicture) {
    ASSERT_TRUE(Movies::get().ok());
    const QString junk = Movies::get().dir() + "/junk.mp4";
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    const QString truncated = Movies::get().dir() + "/truncated.mp4";
    QFile plain(Movies::get().plain());
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Just the first 48 bytes, so the file starts like a real movie but ends before any picture.
    cut.write(plain.read(48));
    cut.close();
    for (const QString& path : {QString(), Movies::get().dir() + "/missing.mp4", junk, truncated,
                                Movies::get().audioOnly(), Movies::get().dir()}) {
        EXPECT_TRUE(QVMessageVideoConverPhotoFactory::videoConverPhotoWithVideoPath(path).isNull())
            << path.toStdString();
    }
}

// Presents the picker from a real view controller, with a fake source in place of the user. The
// blocks' arguments are kept in calls, in order of arrival.
class PhotographyTest : public ::testing::Test {
protected:
    PhotographyTest() {
        root = new os::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ~PhotographyTest() override {
        // The helper goes before the window that shows its picker. Objects marked with deleteLater
        // are then deleted by hand, since no event loop is left to do it, and the clock and the
        // fake source are still alive at that point.
        helper.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    struct Call {
        os::Image image;
        std::optional<os::PickedMedia> info;
    };
    void show(int sourceType) {
        // The block writes into the fixture, which outlives the helper holding it.
        helper->showOnPickerViewControllerSourceType(
            sourceType, root, [this](const os::Image& image, const std::optional<os::PickedMedia>& info) {
                calls.push_back({image, info});
            });
    }
    bool pickerGone() {
        // The picker leaves by way of the event loop, so its absence has to be waited for; false
        // means that it was still there when the waiting ended.
        return tltest::waitUntil([&] { return root->presentedViewController() == nullptr; });
    }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff{false};
    os::FakeImagePickerSource source;
    // Refers to the source above, so it is declared after it and destroyed before it.
    os::ImagePickerSourceOverride useSource{source};
    std::unique_ptr<os::Window> window = std::make_unique<os::Window>();
    os::ViewController* root = nullptr;
    std::unique_ptr<QVPhotographyHelper> helper = std::make_unique<QVPhotographyHelper>();
    std::vector<Call> calls;
};

TEST_F(PhotographyTest, APictureComesBackOnceAndIsSentAsAPhoto) {
    show(QVPhotographyHelper::kSourceTypePhotoLibrary);
    // Picking starts only after events have been processed, and a pick made earlier would find
    // nobody waiting.
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }));
    EXPECT_EQ(root->presentedViewController(), helper->picker());
    QImage pixels(20, 10, QImage::Format_RGB32);
    pixels.fill(Qt::green);
    ASSERT_TRUE(source.pick(os::Image(pixels), {{"fileName", "green.png"}}));
    ASSERT_EQ(calls.size(), 1u);
    // The block's image argument stays null for a picked picture; the picture travels in the
    // information, and messageContentOf takes it from there.
    EXPECT_TRUE(calls[0].image.isNull());
    ASSERT_TRUE(calls[0].info);
    EXPECT_EQ(calls[0].info->mediaType, os::kMediaTypeImage);
    EXPECT_TRUE(pickerGone());
    // Once used, the block is released together with whatever it captured.
    EXPECT_FALSE(helper->hasCompletion());

    const auto content = QVPhotographyHelper::messageContentOf(calls[0].image, calls[0].info);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->kind, QVPhotographyHelper::MessageContent::Kind::Photo);
    EXPECT_EQ(content->photo.pixels().size(), QSize(20, 10));
    // Gives a second call the chance to arrive before the count is checked again.
    tltest::settle();
    EXPECT_EQ(calls.size(), 1u);
}

// A movie comes back as a file address. Its content carries the path unchanged, along with a cover
// that is already upright: 32 x 64 from pictures stored as 64 x 32.
TEST_F(PhotographyTest, AMovieIsSentAsAVideoWithItsTurnedCover) {
    ASSERT_TRUE(Movies::get().ok());
    show(QVPhotographyHelper::kSourceTypePhotoLibrary);
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }));
    os::PickedMedia movie;
    movie.mediaType = os::kMediaTypeMovie;
    movie.mediaURL = QUrl::fromLocalFile(Movies::get().turned());
    ASSERT_TRUE(source.pick(movie));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(pickerGone());

    const auto content = QVPhotographyHelper::messageContentOf(calls[0].image, calls[0].info);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->kind, QVPhotographyHelper::MessageContent::Kind::Video);
    EXPECT_EQ(content->videoPath, Movies::get().turned());
    EXPECT_EQ(content->photo.pixels().size(), QSize(32, 64));
}

// The block is held while the picker is open and then dropped without being called, so a caller
// gets no message about a cancellation.
TEST_F(PhotographyTest, CancellingCallsNothingAndDropsTheBlock) {
    show(QVPhotographyHelper::kSourceTypePhotoLibrary);
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }));
    EXPECT_TRUE(helper->hasCompletion());
    ASSERT_TRUE(source.cancel());
    EXPECT_TRUE(pickerGone());
    tltest::settle();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(helper->hasCompletion());
}

TEST_F(PhotographyTest, WithoutACameraTheBlockComesAtOnceEmptyAndNothingIsSent) {
    show(QVPhotographyHelper::kSourceTypeCamera);
    // No waiting here: the block has run before show returns, with a null image and no
    // information, and no picker was presented.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].image.isNull());
    EXPECT_FALSE(calls[0].info);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(QVPhotographyHelper::messageContentOf(calls[0].image, calls[0].info));
}

// The picker outlives the helper, because the view controller is still presenting it. The helper
// takes itself off as delegate when it is destroyed, so a later pick closes the picker without
// reaching the block.
TEST_F(PhotographyTest, AHelperGoneWhileThePickerShowsIsNotCalled) {
    show(QVPhotographyHelper::kSourceTypePhotoLibrary);
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }));
    // A guarded pointer turns null if the picker is deleted, so the assertion below can tell
    // whether it is still alive.
    QPointer<os::ImagePicker> picker = helper->picker();
    helper.reset();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->delegate(), nullptr);
    ASSERT_TRUE(source.pick(os::Image::withColor(Qt::red)));
    EXPECT_TRUE(pickerGone());
    EXPECT_TRUE(calls.empty());
}

// With animations on, the moment of cancelling and the end of the dismissal are separated by the
// manual clock, which shows at which of the two the block is dropped.
TEST_F(PhotographyTest, TheBlockIsDroppedOnlyOnceTheAnimatedDismissalEnds) {
    os::AnimationsEnabledScope animationsOn{true};
    show(QVPhotographyHelper::kSourceTypePhotoLibrary);
    clock.advanceSeconds(1);  // the presentation
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }));
    ASSERT_TRUE(source.cancel());
    // The dismissal has begun but cannot finish until the clock moves.
    EXPECT_TRUE(helper->hasCompletion());
    clock.advanceSeconds(1);
    EXPECT_TRUE(pickerGone());
    EXPECT_FALSE(helper->hasCompletion());
}

TEST_F(PhotographyTest, WithACameraThePickerOpensOnIt) {
    // The fake source offers no camera unless told to, and it has to be told before the helper
    // asks.
    source.setSourceTypeAvailable(os::ImagePickerSourceType::Camera, true);
    show(QVPhotographyHelper::kSourceTypeCamera);
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }));
    ASSERT_TRUE(helper->picker());
    EXPECT_EQ(helper->picker()->sourceType(), os::ImagePickerSourceType::Camera);
    EXPECT_TRUE(calls.empty());
}

// Lists what messageContentOf makes of each pair. A given image is sent as a photo; without one
// the information decides, and nothing is sent if it holds neither a picture nor a movie address.
// A movie address is enough for a video, even when the file cannot be read for a cover.
TEST(PickedContent, WhatIsSentForEachCompletion) {
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    const os::Image picture(pixels);
    os::PickedMedia pictureInfo;
    pictureInfo.originalImage = picture;
    os::PickedMedia emptyInfo;
    os::PickedMedia movieWithoutFile;
    movieWithoutFile.mediaType = os::kMediaTypeMovie;
    os::PickedMedia movieMissing = movieWithoutFile;
    movieMissing.mediaURL = QUrl::fromLocalFile("/nonexistent/movie.mp4");

    using Kind = QVPhotographyHelper::MessageContent::Kind;
    struct Case {
        const char* name;
        os::Image image;
        std::optional<os::PickedMedia> info;
        // Empty when nothing is to be sent.
        std::optional<Kind> sent;
        bool withPicture;
    };
    const Case cases[] = {
        {"image given", picture, std::nullopt, Kind::Photo, true},
        {"picked picture", os::Image(), pictureInfo, Kind::Photo, true},
        {"nothing at all", os::Image(), std::nullopt, std::nullopt, false},
        {"information without a picture", os::Image(), emptyInfo, std::nullopt, false},
        {"movie without a file", os::Image(), movieWithoutFile, std::nullopt, false},
        {"unreadable movie: sent without a cover", os::Image(), movieMissing, Kind::Video, false},
    };
    for (const Case& c : cases) {
        const auto content = QVPhotographyHelper::messageContentOf(c.image, c.info);
        // An assertion and not an expectation, because the code below reads c.sent and may do so
        // only when both sides agree that there is content.
        ASSERT_EQ(content.has_value(), c.sent.has_value()) << c.name;
        if (!content)
            continue;
        EXPECT_EQ(content->kind, *c.sent) << c.name;
        EXPECT_EQ(!content->photo.isNull(), c.withPicture) << c.name;
    }
}

// Keeps the names of the places each block receives. Tests either put in a scripted service, which
// they advance one step at a time, or use the one that reads its position from the settings.
class LocationTest : public tltest::DataRootTest {
protected:
    std::unique_ptr<QVLocationHelper> helper = std::make_unique<QVLocationHelper>();
    std::vector<std::pair<int, QStringList>> calls;  // which block, the place names

    // Marks its calls with a number, so that a test with two requests can tell whose block ran.
    QVLocationHelper::Completion block(int which) {
        return [this, which](const QList<os::Placemark>& places) {
            QStringList names;
            for (const os::Placemark& place : places)
                names << place.name;
            calls.emplace_back(which, names);
        };
    }
};

TEST_F(LocationTest, TheManagerIsSetUpForTheHelper) {
    os::LocationManager* manager = helper->locationManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->delegate(), helper.get());
    EXPECT_EQ(manager->desiredAccuracy(), os::LocationManager::kAccuracyBest);
    EXPECT_EQ(manager->distanceFilter(), 5.0);
    EXPECT_FALSE(manager->isUpdating());
}

// A request runs in two steps, first a position and then the places for it. A second request made
// while the first is waiting takes over its block but asks for no second position.
TEST_F(LocationTest, OnlyTheLatestBlockGetsThePlaces) {
    os::ScriptedLocationService service;
    // Stands in for the usual service until the end of the test, and ends before the service it
    // refers to because it is declared after it.
    os::LocationServiceOverride use(service);
    helper->getCurrentGeolocationsCompled(block(1));
    helper->getCurrentGeolocationsCompled(block(2));
    EXPECT_EQ(service.pendingPositions(), 1);
    ASSERT_TRUE(service.deliverPosition({31.2304, 121.4737}));
    // One position is enough: the updates stop before the places are known.
    EXPECT_FALSE(helper->locationManager()->isUpdating());
    EXPECT_EQ(service.lastGeocoded(), (os::Coordinate{31.2304, 121.4737}));
    ASSERT_TRUE(service.deliverPlaces({{"上海市黄浦区", {31.2304, 121.4737}}, {"人民广场", {31.2304, 121.4737}}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_EQ(calls[0].second, (QStringList{"上海市黄浦区", "人民广场"}));
}

// The block is looked up when the places arrive, not when geocoding starts. The places found for
// the first request therefore go to the second block, and the first is not called.
TEST_F(LocationTest, ARequestAfterTheUpdateReplacesTheBlockBeforeGeocodingEnds) {
    os::ScriptedLocationService service;
    os::LocationServiceOverride use(service);
    helper->getCurrentGeolocationsCompled(block(1));
    ASSERT_TRUE(service.deliverPosition({30, 120}));
    helper->getCurrentGeolocationsCompled(block(2));
    ASSERT_TRUE(service.deliverPlaces({{"杭州", {30, 120}}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 2);
}

// After a failed geocoding the block still runs, with an empty list, so a caller cannot tell this
// from a position without places.
TEST_F(LocationTest, AGeocodingFailureGivesNoPlaces) {
    os::ScriptedLocationService service;
    os::LocationServiceOverride use(service);
    helper->getCurrentGeolocationsCompled(block(1));
    ASSERT_TRUE(service.deliverPosition({30, 120}));
    ASSERT_TRUE(service.failGeocode(os::Error(os::kLocationErrorDomain, os::LocationErrorGeocodeFailed)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].second.isEmpty());
}

// Differs from a geocoding failure: without a position no geocoding is started and the block is
// not called at all.
TEST_F(LocationTest, AnUpdateFailureOnlyStopsTheUpdates) {
    os::ScriptedLocationService service;
    os::LocationServiceOverride use(service);
    helper->getCurrentGeolocationsCompled(block(1));
    ASSERT_TRUE(service.failPosition(os::Error(os::kLocationErrorDomain, os::LocationErrorUnknown)));
    EXPECT_FALSE(helper->locationManager()->isUpdating());
    EXPECT_EQ(service.pendingGeocodes(), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(LocationTest, AHelperGoneBeforeGeocodingEndsCallsNothing) {
    os::ScriptedLocationService service;
    os::LocationServiceOverride use(service);
    helper->getCurrentGeolocationsCompled(block(1));
    ASSERT_TRUE(service.deliverPosition({30, 120}));
    helper.reset();
    // The service still had the geocoding to answer, so the answer is delivered, but it must not
    // reach the block of a helper that is gone.
    ASSERT_TRUE(service.deliverPlaces({{"杭州", {30, 120}}}));
    EXPECT_TRUE(calls.empty());
}

TEST_F(LocationTest, TheSettingsPositionAndItsPlaces) {
    // Of the three listed places the number and the empty string are skipped, which leaves one
    // name. The helper already exists here, so the position is read when it is asked for, not when
    // the helper is made.
    os::UserDefaults::standard().setValue(
        os::SettingsLocationService::kDefaultsKey,
        QVariantMap{{"latitude", 39.9042}, {"longitude", 116.4074}, {"places", QVariantList{"北京市东城区", 7, ""}}});
    helper->getCurrentGeolocationsCompled(block(1));
    ASSERT_TRUE(tltest::waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].second, QStringList{"北京市东城区"});
    EXPECT_EQ(helper->locationManager()->location(), (os::Coordinate{39.9042, 116.4074}));
}

// No position is taken from a missing value, a latitude given as text, one beyond 90 degrees, or a
// map without a latitude.
TEST_F(LocationTest, WithoutASoundSettingsPositionNothingIsFound) {
    const QVariant stated[] = {QVariant(), QVariantMap{{"latitude", "39.9"}, {"longitude", 116.4}},
                               QVariantMap{{"latitude", 91.0}, {"longitude", 116.4}},
                               QVariantMap{{"longitude", 116.4}}};
    for (const QVariant& value : stated) {
        os::UserDefaults::standard().setValue(os::SettingsLocationService::kDefaultsKey, value);
        helper->getCurrentGeolocationsCompled(block(1));
        // Nothing signals the failure to the block, so the test lets the events run out and then
        // checks that the updates have stopped.
        tltest::settle();
        EXPECT_FALSE(helper->locationManager()->isUpdating());
        EXPECT_TRUE(calls.empty());
    }
}

// A sound position without a list of places counts as a success: the block is called, with nothing
// in it, whereas an unsound position leaves it uncalled.
TEST_F(LocationTest, ASettingsPositionWithoutPlacesGivesAnEmptyList) {
    os::UserDefaults::standard().setValue(os::SettingsLocationService::kDefaultsKey,
                                          QVariantMap{{"latitude", 39.9}, {"longitude", 116.4}});
    helper->getCurrentGeolocationsCompled(block(1));
    ASSERT_TRUE(tltest::waitUntil([&] { return !calls.empty(); }));
    EXPECT_TRUE(calls[0].second.isEmpty());
}

}  // namespace
