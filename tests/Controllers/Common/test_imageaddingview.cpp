/*
 * Drives a picture strip from outside, with synthetic taps, a fake picker source and a photo
 * library, and checks what it shows, stores and reports. On the usual path choose() taps the add
 * button and a sheet action, the strip's picker block records and presents the picker, and the
 * source answers it. The strip then saves the picture, looks its asset up and adds a re-encoded
 * copy. That last part finishes later, so tests wait on the picture list first, and they run
 * layout before reading cells or height changes.
 */
#include "Controllers/Common/TLImageAddingView.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/ImageView.h"
#include "os/ui/PhotoLibrary.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/Window.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::ImagePickerSourceType;

// A picture with fine detail, which JPEG at a low quality visibly loses.
os::Image noisyPicture(int width = 120, int height = 90, quint32 seed = 7) {
    QImage pixels(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on each run, so a test can encode the picture again
    // itself and compare the result exactly.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    }
    return os::Image(pixels);
}

// Seeds run from 1 to count, so the pictures in one list differ from each other, while two calls
// with the same count produce the same pixels.
QList<os::Image> pictures(int count) {
    QList<os::Image> list;
    for (int i = 0; i < count; ++i)
        list << noisyPicture(20, 20, static_cast<quint32>(i + 1));
    return list;
}

QByteArray jpegBytes(const os::Image& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // A non-fatal check, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_TRUE(writer.write(image.pixels()));
    return bytes;
}

// The picture as the strip must keep it: JPEG at quality 40, decoded again.
QImage keptAtQuality40(const os::Image& image) {
    return QImage::fromData(jpegBytes(image, 40), "JPEG");
}

using tltest::drainEvents;

// Puts one strip in a real window on top of fakes. The strip is built in the constructor body,
// after the members, so the clock and both overrides are already in place when it is created.
class ImageAddingViewTest : public tltest::DataRootTest {
protected:
    ImageAddingViewTest() {
        // The config and the HUD view are shared by the whole process; they are reset here and
        // again in the destructor so that no state passes from one test to the next.
        TLConfig::resetSharedConfig();
        TLHUDView::resetSharedInstance();
        root = new os::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        strip = TLImageAddingView::fromInterfaceFile();
        strip->setFrame({{0, 100}, strip->frame().size});
        root->view()->addSubview(strip);
        // The strip only hands the picker over; presenting it is up to this block. A test that
        // replaces the block therefore also loses the recording in handedPickers.
        strip->setImagePickerBlock([this](os::ImagePicker* picker) {
            handedPickers << picker;
            root->presentViewController(picker, true);
        });
        strip->setImageFrameBlock([this](double difference) { differences << difference; });
        strip->collectionView()->layoutIfNeeded();
        // The first layout may already report a height change; clearing the list lets each test
        // see only the changes it causes itself.
        differences.clear();
    }
    ~ImageAddingViewTest() override {
        // The window goes first, and queued events run while the fakes and the clock still exist,
        // since members are destroyed only after this body ends.
        window.reset();
        drainEvents();
        TLHUDView::resetSharedInstance();
        TLConfig::resetSharedConfig();
    }

    QList<os::CollectionViewCell*> cells() {
        // Layout has to run first, or the visible cells could still be those from before the
        // latest change of pictures.
        strip->collectionView()->layoutIfNeeded();
        return strip->collectionView()->visibleCells();
    }
    bool showsAddButton(os::CollectionViewCell* cell) const {
        // The strip has a single add button, so whichever cell holds it is the add item.
        return strip->addButton()->isDescendantOf(cell);
    }
    os::ImageView* pictureIn(os::CollectionViewCell* cell) const {
        const auto views = cell->contentView()->subviews();
        // Returns null unless the cell holds exactly one view and that view is an image view, so a
        // leftover view in a reused cell shows up as a failure too.
        return views.size() == 1 ? qobject_cast<os::ImageView*>(views.first()) : nullptr;
    }

    os::AlertController* openSheet() {
        // Returns null when the tap presents nothing on root, or something other than an alert.
        // For a strip in another presented screen the sheet must be looked up on that screen
        // instead.
        os::synth::tap(strip->addButton());
        return qobject_cast<os::AlertController*>(root->presentedViewController());
    }
    // Taps a button of the action sheet by its title.
    void choose(const QString& title) {
        os::AlertController* sheet = openSheet();
        // A fatal failure leaves only this helper, not the test that called it, so the checks in
        // the test body still run afterwards.
        ASSERT_NE(sheet, nullptr);
        const auto actions = sheet->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i].title == title) {
                sheet->tapAction(i);
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }

    // Looked up anew at each call, because the strip swaps and removes HUDs while a test runs;
    // null means that none is showing.
    os::ProgressHUD* shownHUD() const { return os::ProgressHUD::HUDForView(window.get()); }

    // Order matters from here on: members are built from top to bottom and destroyed in reverse,
    // so each fake exists before the override that refers to it and outlives it.
    tltest::ManualClockScope clock;
    // With animations off, tests can check the presented controller right after a tap or an
    // answer, without waiting.
    os::AnimationsEnabledScope animationsOff{false};
    os::FakeImagePickerSource source;
    os::ImagePickerSourceOverride useSource{source};
    os::FakePhotoLibrary library;
    os::PhotoLibraryOverride useLibrary{library};
    std::unique_ptr<os::Window> window = std::make_unique<os::Window>();
    os::ViewController* root = nullptr;
    TLImageAddingView* strip = nullptr;
    // QPointer turns null once its picker is deleted, so a test can tell whether a picker is still
    // alive.
    QList<QPointer<os::ImagePicker>> handedPickers;
    QList<double> differences;
};

TEST_F(ImageAddingViewTest, StartsEmptyWithTheAddButtonAlone) {
    EXPECT_TRUE(strip->imageUrlDatas().isEmpty());
    EXPECT_TRUE(strip->selectedImageAssets().isEmpty());
    // The strip was given no library, so it must have picked up the one installed by the override.
    EXPECT_EQ(strip->assetsLibrary(), &library);
    EXPECT_EQ(strip->collectionView()->superview(), strip);
    EXPECT_EQ(strip->collectionView()->frame().size, strip->frame().size);
    EXPECT_EQ(strip->collectionView()->autoresizingMask(),
              unsigned(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight));
    const auto shown = cells();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(showsAddButton(shown.first()));
    EXPECT_EQ(shown.first()->reuseIdentifier(), "imageCell");
}

TEST_F(ImageAddingViewTest, ShowsUpToEightPicturesAndTheAddButtonBelowThat) {
    struct Case {
        int pictures;
        int items;
        bool addButton;
    };
    // The item count is the smaller of pictures + 1 and 8: 3 pictures give 4 items and 7 give 8.
    // With 8 pictures the add button has no room, and with 9 the last is kept in the data but not
    // shown. One strip goes through the cases in turn, so changes between them are covered as
    // well.
    for (Case c : {Case{0, 1, true}, Case{3, 4, true}, Case{7, 8, true}, Case{8, 8, false}, Case{9, 8, false}}) {
        SCOPED_TRACE(c.pictures);
        const QList<os::Image> given = pictures(c.pictures);
        strip->setImageUrlDatas(given);
        EXPECT_EQ(strip->imageUrlDatas(), given);
        // Pictures set from outside also count as loaded ones; a picture that comes from a picker
        // does not, as the camera test checks.
        EXPECT_EQ(strip->loadedImageDatas(), given);
        EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), c.items);
        const auto shown = cells();
        ASSERT_EQ(shown.size(), c.items);
        for (int i = 0; i < shown.size(); ++i) {
            const bool isAddItem = c.addButton && i == shown.size() - 1;
            EXPECT_EQ(showsAddButton(shown[i]), isAddItem) << "item " << i;
            // More than one view here would mean that a cell kept its old content when it was
            // filled again.
            EXPECT_EQ(shown[i]->contentView()->subviews().size(), 1) << "item " << i;
            if (!isAddItem) {
                os::ImageView* picture = pictureIn(shown[i]);
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->image(), given[i]);
                EXPECT_EQ(picture->contentMode(), os::ContentMode::ScaleAspectFill);
                EXPECT_TRUE(picture->clipsToBounds());
                EXPECT_EQ(picture->frame(), shown[i]->contentView()->bounds());
            }
        }
    }
}

TEST_F(ImageAddingViewTest, TheAddButtonOpensTheActionSheet) {
    os::AlertController* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(strip->actionSheet(), sheet);
    EXPECT_EQ(sheet->preferredStyle(), os::AlertController::Style::ActionSheet);
    EXPECT_EQ(sheet->alertTitle(), "添加图片");
    const auto actions = sheet->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0].title, "取消");
    EXPECT_EQ(actions[0].style, os::AlertAction::Style::Cancel);
    EXPECT_EQ(actions[1].title, "拍摄");
    EXPECT_EQ(actions[2].title, "从相册选择");

    // Action 0 is the cancel button checked above: it closes the sheet, and the picker block is
    // not called.
    sheet->tapAction(0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(handedPickers.isEmpty());
}

TEST_F(ImageAddingViewTest, InAPresentedScreenTheSheetGoesOverThatScreen) {
    auto* compose = new os::ViewController;
    root->presentViewController(compose, false);
    auto* presentedStrip = TLImageAddingView::fromInterfaceFile();
    compose->view()->addSubview(presentedStrip);
    // root is already presenting compose, so the strip has to find the controller of its own
    // screen. The last check makes sure that compose was not replaced by the sheet.
    os::synth::tap(presentedStrip->addButton());
    auto* sheet = qobject_cast<os::AlertController*>(compose->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(presentedStrip->actionSheet(), sheet);
    EXPECT_EQ(root->presentedViewController(), compose);
}

TEST_F(ImageAddingViewTest, WithoutACameraTakingAPhotoDoesNothing) {
    // The sheet still offers the camera button, since choose() finds it by title; the source's own
    // list shows that no picker was even created.
    source.setSourceTypeAvailable(ImagePickerSourceType::Camera, false);
    choose("拍摄");
    EXPECT_TRUE(handedPickers.isEmpty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(source.pickers().isEmpty());
}

TEST_F(ImageAddingViewTest, APhotoTakenIsSavedAndKeptAsJpegAtQualityPointFour) {
    source.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
    choose("拍摄");
    ASSERT_EQ(handedPickers.size(), 1);
    os::ImagePicker* picker = handedPickers.first();
    EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::Camera);
    EXPECT_EQ(picker->delegate(), strip);
    EXPECT_EQ(root->presentedViewController(), picker);

    const os::Image taken = noisyPicture();
    // The answer reaches the strip as the picker's delegate. Dismissal and the loading HUD are
    // visible as soon as this call returns, while the picture arrives later.
    ASSERT_TRUE(source.pick(taken, {{"Orientation", 1}}));
    EXPECT_EQ(root->presentedViewController(), nullptr);  // the picker went first
    ASSERT_NE(shownHUD(), nullptr);                        // then the loading HUD came
    EXPECT_EQ(shownHUD()->mode(), os::ProgressHUD::Mode::Indeterminate);

    ASSERT_TRUE(tltest::waitUntil([&] { return strip->imageUrlDatas().size() == 1; }));
    // Saved as taken, with its metadata.
    ASSERT_EQ(library.savedAssets().size(), 1);
    EXPECT_EQ(library.savedAssets().first().fullResolutionImage(), taken);
    EXPECT_EQ(library.savedAssets().first().metadata().value("Orientation").toInt(), 1);
    ASSERT_EQ(strip->selectedImageAssets().size(), 1);
    EXPECT_EQ(strip->selectedImageAssets().first().url(), library.savedAssets().first().url());
    // After saving, the strip looks the asset up by the URL it was saved under, and does so
    // exactly once.
    EXPECT_EQ(library.lookedUpURLs(), QList<QUrl>{library.savedAssets().first().url()});

    // Kept re-encoded, not as taken.
    const os::Image kept = strip->imageUrlDatas().first();
    EXPECT_EQ(kept.pixels().size(), taken.pixels().size());
    // Converted to the source's format first, so that the two differ in their pixels and not
    // merely in their pixel format.
    EXPECT_NE(kept.pixels().convertToFormat(QImage::Format_RGB32), taken.pixels());
    EXPECT_EQ(kept.pixels(), keptAtQuality40(taken));
    EXPECT_EQ(kept.scale(), taken.scale());
    EXPECT_LT(jpegBytes(taken, 40).size(), jpegBytes(taken, 100).size());
    EXPECT_TRUE(strip->loadedImageDatas().isEmpty());

    EXPECT_EQ(shownHUD(), nullptr);  // the loading HUD went
    const auto shown = cells();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(pictureIn(shown[0])->image(), kept);
    EXPECT_TRUE(showsAddButton(shown[1]));
}

TEST_F(ImageAddingViewTest, TheAppsOwnAlbumKeepsThePhotoInTheDataRoot) {
    os::LocalPhotoLibrary album;
    // Replaces the fake with a library that writes real files, which must land in this test's own
    // data root.
    strip->setAssetsLibrary(&album);
    choose("从相册选择");
    const os::Image chosen = noisyPicture(64, 48, 5);
    ASSERT_TRUE(source.pick(chosen, {{"Make", "Desk"}}));
    ASSERT_TRUE(tltest::waitUntil([&] { return strip->imageUrlDatas().size() == 1; }));
    ASSERT_EQ(strip->selectedImageAssets().size(), 1);
    const os::PhotoAsset asset = strip->selectedImageAssets().first();
    EXPECT_TRUE(asset.filePath().startsWith(dataRoot_.path()));
    EXPECT_TRUE(QFileInfo(asset.filePath()).isFile());
    EXPECT_EQ(asset.metadata().value("Make").toString(), "Desk");
    EXPECT_EQ(asset.fullResolutionImage().pixels().size(), chosen.pixels().size());
    // Must equal a single pass at quality 40 over the chosen picture; another lossy pass on the
    // way would change the pixels.
    EXPECT_EQ(strip->imageUrlDatas().first().pixels(), keptAtQuality40(chosen));
    EXPECT_EQ(shownHUD(), nullptr);
}

TEST_F(ImageAddingViewTest, AChoiceFromThePhotoLibraryJoinsTheSameWay) {
    strip->setImageUrlDatas(pictures(2));
    choose("从相册选择");
    ASSERT_EQ(handedPickers.size(), 1);
    EXPECT_EQ(handedPickers.first()->sourceType(), ImagePickerSourceType::PhotoLibrary);
    const os::Image chosen = noisyPicture(60, 60, 99);
    ASSERT_TRUE(source.pick(chosen));
    ASSERT_TRUE(tltest::waitUntil([&] { return strip->imageUrlDatas().size() == 3; }));
    EXPECT_EQ(strip->imageUrlDatas().last().pixels(), keptAtQuality40(chosen));
    // Only the picked picture has an asset. The two set beforehand have none, so the asset list is
    // shorter than the picture list, 1 against 3, and their indexes do not match.
    EXPECT_EQ(strip->selectedImageAssets().size(), 1);
    EXPECT_EQ(cells().size(), 4);
}

TEST_F(ImageAddingViewTest, TheEighthPictureTakesTheAddButtonsPlace) {
    source.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
    // Seven pictures and the add button already fill eight items, so the cell count stays at 8 and
    // only the content of the last cell tells the two states apart.
    strip->setImageUrlDatas(pictures(7));
    choose("拍摄");
    ASSERT_TRUE(source.pick(noisyPicture()));
    ASSERT_TRUE(tltest::waitUntil([&] { return strip->imageUrlDatas().size() == 8; }));
    const auto shown = cells();
    ASSERT_EQ(shown.size(), 8);
    for (os::CollectionViewCell* cell : shown)
        EXPECT_FALSE(showsAddButton(cell));
}

TEST_F(ImageAddingViewTest, ANewRowMakesTheStripTallerByTheRowsHeight) {
    const double oneRow = strip->frame().size.height;
    const double top = strip->frame().origin.y;
    strip->setImageUrlDatas(pictures(3));  // four items: still one row
    strip->collectionView()->layoutIfNeeded();
    // A layout that changes nothing may either stay silent or report a difference of 0; both are
    // accepted.
    EXPECT_TRUE(differences.isEmpty() || differences == QList<double>{0});
    differences.clear();

    strip->setImageUrlDatas(pictures(4));  // five items: a second row
    // The height change is reported during layout, not when the pictures are set.
    strip->collectionView()->layoutIfNeeded();
    ASSERT_EQ(differences.size(), 1);
    EXPECT_GT(differences.first(), 0);
    EXPECT_DOUBLE_EQ(differences.first(), 90);  // an 80-point row and 10 points between rows
    EXPECT_DOUBLE_EQ(strip->frame().size.height, oneRow + 90);
    EXPECT_DOUBLE_EQ(strip->collectionView()->frame().size.height, oneRow + 90);
    // The strip grows downwards: its top edge stays put, and the strip and its collection view
    // gain the same 90 points.
    EXPECT_DOUBLE_EQ(strip->frame().origin.y, top);
    EXPECT_DOUBLE_EQ(strip->collectionView()->contentSize().height, oneRow + 90);

    differences.clear();
    // Going from five items back to one removes the second row. The block receives a signed
    // change, here -90, rather than the new height.
    strip->setImageUrlDatas({});
    strip->collectionView()->layoutIfNeeded();
    ASSERT_EQ(differences.size(), 1);
    EXPECT_DOUBLE_EQ(differences.first(), -90);
    EXPECT_DOUBLE_EQ(strip->frame().size.height, oneRow);
    EXPECT_DOUBLE_EQ(strip->collectionView()->frame().size.height, oneRow);
}

TEST_F(ImageAddingViewTest, APictureTakenIntoANewRowGrowsTheStrip) {
    source.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
    strip->setImageUrlDatas(pictures(3));
    strip->collectionView()->layoutIfNeeded();
    differences.clear();
    choose("拍摄");
    ASSERT_TRUE(source.pick(noisyPicture()));
    ASSERT_TRUE(tltest::waitUntil([&] { return strip->imageUrlDatas().size() == 4; }));
    strip->collectionView()->layoutIfNeeded();
    // Layout may already have run while the test waited, so the number of reports is left open and
    // only the last one is checked.
    ASSERT_FALSE(differences.isEmpty());
    EXPECT_GT(differences.last(), 0);
}

TEST_F(ImageAddingViewTest, AFailedSaveOrLookUpShowsTheError) {
    struct Case {
        const char* name;
        std::function<void(os::FakePhotoLibrary&)> arrange;
    };
    // The second case returns no error and no asset either, which the strip must treat as a
    // failure just like a reported error.
    const Case cases[] = {
        {"lookup fails",
         [](os::FakePhotoLibrary& l) { l.setLookupError(os::Error(os::kPhotoLibraryErrorDomain, -3110)); }},
        {"lookup finds nothing", [](os::FakePhotoLibrary& l) { l.setLookupFindsNothing(true); }},
        {"save fails", [](os::FakePhotoLibrary& l) { l.setWriteError(os::Error(os::kPhotoLibraryErrorDomain, -3300)); }},
    };
    source.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::FakePhotoLibrary failing;
        c.arrange(failing);
        strip->setAssetsLibrary(&failing);
        choose("拍摄");
        ASSERT_TRUE(source.pick(noisyPicture()));
        // Waits for the error text and not just for a HUD, because the loading HUD appears first.
        ASSERT_TRUE(tltest::waitUntil([&] { return shownHUD() && shownHUD()->labelText() == "出错了"; }));
        EXPECT_EQ(shownHUD()->mode(), os::ProgressHUD::Mode::CustomView);
        // When only the look-up fails the save has already succeeded, yet neither list may gain an
        // entry: picture and asset are added together or not at all.
        EXPECT_TRUE(strip->imageUrlDatas().isEmpty());
        EXPECT_TRUE(strip->selectedImageAssets().isEmpty());
        EXPECT_EQ(cells().size(), 1);
        // The toast must be gone before the next case starts, or the wait above would be satisfied
        // at once by the old one.
        clock.advanceSeconds(5.5);  // the toast's longest stay
        drainEvents();
        ASSERT_EQ(shownHUD(), nullptr);
    }
}

TEST_F(ImageAddingViewTest, ACancelledPickerIsDismissedAndAddsNothing) {
    choose("从相册选择");
    ASSERT_EQ(root->presentedViewController(), handedPickers.first());
    ASSERT_TRUE(source.cancel());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Lets late work run first, so that a HUD or a save arriving after the dismissal would still
    // be caught.
    drainEvents();
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_TRUE(library.savedAssets().isEmpty());
    EXPECT_TRUE(strip->imageUrlDatas().isEmpty());
}

TEST_F(ImageAddingViewTest, OnlyStillPicturesAreHandled) {
    choose("从相册选择");
    os::PickedMedia movie;
    movie.mediaType = "public.movie";
    // The movie carries a picture on purpose, so only its media type can be the reason for leaving
    // it out.
    movie.originalImage = noisyPicture();
    ASSERT_TRUE(source.pick(movie));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    drainEvents();
    EXPECT_EQ(shownHUD(), nullptr);  // no loading HUD left behind
    EXPECT_TRUE(library.savedAssets().isEmpty());
    EXPECT_TRUE(strip->imageUrlDatas().isEmpty());
}

TEST_F(ImageAddingViewTest, WithoutAPickerBlockNoPickerIsMade) {
    // The strip checks for the block before it asks for a picker, so the source's list stays empty
    // as well.
    strip->setImagePickerBlock({});
    choose("从相册选择");
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(source.pickers().isEmpty());
}

TEST_F(ImageAddingViewTest, BackColourColoursTheCollectionView) {
    strip->setBackColor(os::rgb(246, 246, 246));
    EXPECT_EQ(strip->collectionView()->backgroundColor(), os::rgb(246, 246, 246));
    QVariantList kept{QStringLiteral("a"), 2};
    strip->setPhotoBrowserDataSource(kept);
    EXPECT_EQ(strip->PhotoBrowserDataSource(), kept);
}

TEST_F(ImageAddingViewTest, AStripGoneBeforeThePickerAnswersIsNotCalled) {
    choose("从相册选择");
    QPointer<os::ImagePicker> picker = handedPickers.first();
    // The picker is still presented by root at this point, so it outlives the strip and must have
    // dropped it as its delegate.
    delete strip;
    strip = nullptr;
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->delegate(), nullptr);
    ASSERT_TRUE(source.pick(noisyPicture()));  // dismisses itself, no delegate
    drainEvents();
    EXPECT_TRUE(library.savedAssets().isEmpty());
}

}  // namespace
