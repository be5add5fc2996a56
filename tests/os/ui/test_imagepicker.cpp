/*
 * Exercises picking a picture from two sides: a fake source that a test answers by hand, and the
 * file chooser that works inside the picker's own view. A test presents a picker from the root
 * controller, the source or dialog supplies a result, and the delegate records what reached it.
 * The outcome is read from two places, the delegate's lists and counters and the root's presented
 * controller, which must be empty again once a pick or a cancel is done. The source type, the
 * maximum and the delegate are set before presenting, because presenting is what starts the
 * picking. Some results arrive through the event loop, so those tests wait for them rather than
 * check at once.
 */
#include "os/ui/ImagePicker.h"

#include "os/ui/Animation.h"
#include "os/ui/Window.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::ImagePicker;
using os::ImagePickerSourceType;

// Keeps each single result in arrival order and counts cancels, so a test can tell a missing
// callback from a repeated one. It dismisses the picker after a pick, as an app's delegate would,
// which lets the tests check that the root presents nothing afterwards.
struct RecordingDelegate : os::ImagePickerDelegate {
    QList<os::PickedMedia> picked;
    int cancels = 0;

    void imagePickerDidFinishPicking(ImagePicker* picker, const os::PickedMedia& media) override {
        picked << media;
        picker->dismissViewControllerAnimated(true);
    }
    void imagePickerDidCancel(ImagePicker* picker) override {
        ++cancels;
        // Nothing in this override dismisses the picker, so the tests that expect it gone after a
        // cancel depend on the base implementation being called.
        ImagePickerDelegate::imagePickerDidCancel(picker);
    }
};

class ImagePickerTest : public ::testing::Test {
protected:
    // The window needs its root controller and has to be shown before a test presents a picker
    // from that controller.
    ImagePickerTest() {
        root = new os::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ~ImagePickerTest() override {
        // The window goes first, while the clock and the animation scope still exist. Deferred
        // deletions are then flushed by hand, since no event loop runs here and objects queued for
        // deletion would otherwise linger into the next test. In the fixture with the fake source,
        // that source and its override are already gone at this point, because members of a
        // derived class are destroyed before the base destructor runs.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns the picker already presented, with picking under way if the source type is
    // available. The caller gets a plain pointer, so a test that looks at the picker after its
    // dismissal holds it in a QPointer.
    ImagePicker* present(ImagePickerSourceType type, os::ImagePickerDelegate* delegate) {
        auto* picker = new ImagePicker;
        picker->setSourceType(type);
        picker->setDelegate(delegate);
        root->presentViewController(picker, true);
        return picker;
    }

    // Declared before the window so that the manual clock and the animation setting are in force
    // when the window is built, and still are when it is destroyed.
    tltest::ManualClockScope clock;
    // With animations off, a dismissal asked for with animation completes at once. Tests can
    // therefore check the presented controller right after a pick without advancing the clock.
    os::AnimationsEnabledScope animationsOff{false};
    std::unique_ptr<os::Window> window = std::make_unique<os::Window>();
    os::ViewController* root = nullptr;
};

class ImagePickerFakeTest : public ImagePickerTest {
protected:
    os::FakeImagePickerSource source;
    // Holds a reference to the source above, so it must be declared after it: it is then destroyed
    // first and the override ends while the source still exists.
    os::ImagePickerSourceOverride useSource{source};
};

// Writes a small picture with an embedded text entry that the metadata test looks for later. A
// failed save is reported with EXPECT, because ASSERT cannot be used in a function that returns a
// value; the path is returned either way.
QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, const char* format) {
    QImage pixels(size, QImage::Format_RGB32);
    pixels.fill(QColor(200, 30, 30));
    pixels.setText("Description", "a red square");
    const QString path = dir.filePath(name);
    EXPECT_TRUE(pixels.save(path, format));
    return path;
}

TEST(ImagePickerSources, TheDesktopHasNoCamera) {
    os::FileChooserImageSource chooser;
    EXPECT_FALSE(chooser.isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(chooser.isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(chooser.isSourceTypeAvailable(ImagePickerSourceType::SavedPhotosAlbum));
    // Without a stand-in the picker asks the file chooser.
    EXPECT_FALSE(ImagePicker::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePicker::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));

    os::FakeImagePickerSource fake;
    os::ImagePickerSourceOverride use(fake);
    // The fake starts without a camera too. Changing both answers afterwards, camera on and
    // library off, gives the reverse of what the file chooser says, which proves that the static
    // query goes through the override.
    EXPECT_FALSE(ImagePicker::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    fake.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
    fake.setSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary, false);
    EXPECT_TRUE(ImagePicker::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_FALSE(ImagePicker::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
}

TEST(ImagePickerSources, TheChooserOffersPictureFilesOnly) {
    const QString filter = os::FileChooserImageSource::imageNameFilter();
    EXPECT_TRUE(filter.startsWith("Images ("));
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp"})
        EXPECT_TRUE(filter.contains(pattern)) << pattern;
    // A catch-all pattern would let the user choose files of other kinds, so its absence is
    // checked apart from the picture patterns.
    EXPECT_FALSE(filter.contains("*.*"));
}

TEST(ImagePickerSources, ReadsPictureFilesWithTheirMetadata) {
    QTemporaryDir dir;
    const QString png = writePicture(dir, "red.png", {40, 30}, "PNG");
    const auto media = os::FileChooserImageSource::readPictureFile(png);
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->mediaType, os::kMediaTypeImage);
    EXPECT_EQ(media->originalImage.pixels().size(), QSize(40, 30));
    EXPECT_EQ(media->imageURL, QUrl::fromLocalFile(png));
    EXPECT_EQ(media->mediaMetadata.value("fileName").toString(), "red.png");
    // The format is reported in lower case although the file was written with "PNG".
    EXPECT_EQ(media->mediaMetadata.value("format").toString(), "png");
    EXPECT_EQ(media->mediaMetadata.value("pixelWidth").toInt(), 40);
    // Text stored inside the file appears under its own key, next to the entries that describe the
    // file and its size.
    EXPECT_EQ(media->mediaMetadata.value("Description").toString(), "a red square");

    QFile notAPicture(dir.filePath("fake.png"));
    // The suffix is right but the content is not, so an empty result here shows that the data
    // decides and not the name. The file is closed before reading so that its bytes are on disk. A
    // missing file gives the same empty result.
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture at all");
    notAPicture.close();
    EXPECT_FALSE(os::FileChooserImageSource::readPictureFile(notAPicture.fileName()).has_value());
    EXPECT_FALSE(os::FileChooserImageSource::readPictureFile(dir.filePath("missing.png")).has_value());
}

TEST_F(ImagePickerFakeTest, TellsTheDelegateWhatWasPickedOnceItAppeared) {
    RecordingDelegate delegate;
    // The fake has no camera until told otherwise. Without this line the presentation would end as
    // a cancel and there would be no waiting picker to answer.
    source.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
    QPointer<ImagePicker> picker = present(ImagePickerSourceType::Camera, &delegate);
    ASSERT_EQ(root->presentedViewController(), picker.data());
    ASSERT_EQ(source.pickers().size(), 1);
    EXPECT_EQ(source.pickers().first(), picker);
    EXPECT_TRUE(picker->isPicking());

    const os::Image photo(QImage(16, 12, QImage::Format_RGB32));
    // The result of pick says whether a picker was waiting to take the photo. The delegate runs
    // inside this call, which is why the checks below need no waiting.
    ASSERT_TRUE(source.pick(photo, {{"Orientation", 6}}));
    ASSERT_EQ(delegate.picked.size(), 1);
    EXPECT_EQ(delegate.picked.first().mediaType, "public.image");
    EXPECT_EQ(delegate.picked.first().originalImage, photo);
    EXPECT_EQ(delegate.picked.first().mediaMetadata.value("Orientation").toInt(), 6);
    EXPECT_EQ(delegate.cancels, 0);
    // The picker has been dismissed by now and is still read, so the object has to outlive the
    // delegate's call.
    EXPECT_TRUE(picker->hasFinished());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(source.pick(photo));  // nothing waits any more
}

TEST_F(ImagePickerFakeTest, AMovieArrivesWithItsTypeAndFile) {
    RecordingDelegate delegate;
    source.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
    present(ImagePickerSourceType::Camera, &delegate);
    os::PickedMedia movie;
    movie.mediaType = os::kMediaTypeMovie;
    // No file is created at this path. The URL just has to travel to the delegate unchanged, and
    // the picture stays null since a movie brings none.
    movie.mediaURL = QUrl::fromLocalFile("/tmp/take.mov");
    ASSERT_TRUE(source.pick(movie));
    ASSERT_EQ(delegate.picked.size(), 1);
    EXPECT_EQ(delegate.picked.first().mediaType, "public.movie");
    EXPECT_EQ(delegate.picked.first().mediaURL, QUrl::fromLocalFile("/tmp/take.mov"));
    EXPECT_TRUE(delegate.picked.first().originalImage.isNull());
}

TEST_F(ImagePickerFakeTest, ACancelReachesTheDelegateAndDismissesThePicker) {
    RecordingDelegate delegate;
    present(ImagePickerSourceType::PhotoLibrary, &delegate);
    ASSERT_TRUE(source.isPicking());
    ASSERT_TRUE(source.cancel());
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_TRUE(delegate.picked.isEmpty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ImagePickerFakeTest, WithoutADelegateThePickerDismissesItself) {
    // With no delegate there is nobody to call dismiss, so an empty presented controller after the
    // pick can only be the picker's own doing.
    present(ImagePickerSourceType::PhotoLibrary, nullptr);
    ASSERT_TRUE(source.pick(os::Image(QImage(4, 4, QImage::Format_RGB32))));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ImagePickerFakeTest, AnUnavailableSourceEndsAsACancelLater) {
    RecordingDelegate delegate;
    // The camera was not enabled on the fake, so the source is not asked at all and its list of
    // pickers stays empty.
    ImagePicker* picker = present(ImagePickerSourceType::Camera, &delegate);
    EXPECT_TRUE(source.pickers().isEmpty());
    EXPECT_EQ(delegate.cancels, 0);  // not inside the presentation
    // Running the event loop delivers the cancel. Delivering it after the presentation has
    // returned spares the delegate from having to dismiss a picker that is still being presented.
    EXPECT_TRUE(tltest::waitUntil([&] { return delegate.cancels == 1; }));
    EXPECT_TRUE(delegate.picked.isEmpty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    (void)picker;
}

TEST_F(ImagePickerFakeTest, APickerThatGoesAwayHearsNothing) {
    RecordingDelegate delegate;
    present(ImagePickerSourceType::PhotoLibrary, &delegate);
    // Dismissing from the root goes round the picker's own pick and cancel paths, so neither
    // callback is due.
    root->dismissViewControllerAnimated(false);
    // The source's entry stays in its list after the picker is deleted and merely turns null, so
    // first() can still be called here.
    ASSERT_TRUE(tltest::waitUntil([&] { return source.pickers().first().isNull(); }));
    // The answer comes when its picker no longer exists. The return value is not checked; what
    // matters is that the delegate hears neither a pick nor a cancel.
    source.pick(os::Image(QImage(4, 4, QImage::Format_RGB32)));
    EXPECT_TRUE(delegate.picked.isEmpty());
    EXPECT_EQ(delegate.cancels, 0);
}

TEST_F(ImagePickerTest, TheLocalPickerEmbedsAFileChooserForPictures) {
    RecordingDelegate delegate;
    ImagePicker* picker = present(ImagePickerSourceType::PhotoLibrary, &delegate);
    QFileDialog* dialog = os::FileChooserImageSource::fileDialogOf(*picker);
    ASSERT_NE(dialog, nullptr);
    // Qt can embed its own widget dialog in another widget, whereas a native one would open as a
    // separate system window.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->nameFilters(), QStringList{os::FileChooserImageSource::imageNameFilter()});
    EXPECT_FALSE(dialog->isWindow());  // inside the picker's view, no modal loop
    EXPECT_TRUE(dialog->isVisible());
    // One widget lies between the dialog and the picker's view, hence the two steps up.
    EXPECT_EQ(dialog->parentWidget()->parentWidget(), picker->view());
    // The qualified call fetches the widget's QSize, the type that the dialog's size is compared
    // in.
    EXPECT_EQ(dialog->size(), picker->view()->QWidget::size());
}

TEST_F(ImagePickerTest, ChoosingAFileInTheChooserHandsThePictureOver) {
    QTemporaryDir dir;
    const QString path = writePicture(dir, "photo.jpg", {50, 20}, "JPG");
    RecordingDelegate delegate;
    ImagePicker* picker = present(ImagePickerSourceType::PhotoLibrary, &delegate);
    QFileDialog* dialog = os::FileChooserImageSource::fileDialogOf(*picker);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    // QFileDialog makes accept() protected while QDialog has it public, hence the cast. The call
    // is virtual, so the file dialog's own handling of the selected file still runs.
    static_cast<QDialog*>(dialog)->accept();  // the OK button
    ASSERT_TRUE(tltest::waitUntil([&] { return !delegate.picked.isEmpty(); }));
    // JPEG encoding is lossy, so the picture is recognised by its size, which survives exactly.
    EXPECT_EQ(delegate.picked.first().originalImage.pixels().size(), QSize(50, 20));
    EXPECT_EQ(delegate.picked.first().imageURL, QUrl::fromLocalFile(path));
    EXPECT_EQ(delegate.picked.first().mediaMetadata.value("fileName").toString(), "photo.jpg");
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ImagePickerTest, AFileThatIsNotAPictureKeepsTheChooserOpen) {
    QTemporaryDir dir;
    QFile bogus(dir.filePath("bogus.png"));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("garbage");
    bogus.close();
    RecordingDelegate delegate;
    QPointer<ImagePicker> picker = present(ImagePickerSourceType::PhotoLibrary, &delegate);
    QPointer<QFileDialog> dialog = os::FileChooserImageSource::fileDialogOf(*picker);
    ASSERT_TRUE(dialog);
    dialog->setDirectory(dir.path());
    dialog->selectFile(bogus.fileName());
    static_cast<QDialog*>(dialog)->accept();  // the OK button
    // A file dialog closes when it accepts, so finding it visible means that it was kept or shown
    // again for another try. The guarded pointer makes a deleted dialog fail the condition instead
    // of being dereferenced.
    ASSERT_TRUE(tltest::waitUntil([&] { return dialog && dialog->isVisible(); }));
    EXPECT_TRUE(delegate.picked.isEmpty());
    EXPECT_EQ(delegate.cancels, 0);
    EXPECT_TRUE(picker->isPicking());

    // The user can still give up after the bad file. The cancel arrives within this call, so it is
    // checked without waiting.
    dialog->reject();
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Records each choice of several as a whole.
struct ManyDelegate : RecordingDelegate {
    // One entry for each callback, so a test can tell one batch of two from two batches of one.
    QList<QList<os::PickedMedia>> batches;

    // Overriding this is what makes a delegate receive the whole choice. A delegate that leaves it
    // to the base class gets the first picture through the single callback instead.
    void imagePickerDidFinishPickingMultiple(ImagePicker* picker, const QList<os::PickedMedia>& media) override {
        batches << media;
        picker->dismissViewControllerAnimated(true);
    }
};

// Gives each item an identity that survives the trip through the picker: n is kept in the metadata
// and also widens the picture, so n = 1 is 5 by 4 pixels. A movie made here carries a picture as
// well, so its media type alone sets it apart.
os::PickedMedia numberedPicture(int n, const QString& mediaType = os::kMediaTypeImage) {
    os::PickedMedia media;
    media.mediaType = mediaType;
    media.originalImage = os::Image(QImage(4 + n, 4, QImage::Format_RGB32));
    media.mediaMetadata.insert(QStringLiteral("n"), n);
    return media;
}

// Reduces a batch to its numbers so that order and omissions show in one comparison. An item
// without a number would read as 0, which the tests do not use.
QList<int> numbersOf(const QList<os::PickedMedia>& media) {
    QList<int> numbers;
    for (const os::PickedMedia& item : media)
        numbers << item.mediaMetadata.value(QStringLiteral("n")).toInt();
    return numbers;
}

ImagePicker* presentMany(os::ViewController* root, int maximum, os::ImagePickerDelegate* delegate) {
    auto* picker = new ImagePicker;
    picker->setSourceType(ImagePickerSourceType::SavedPhotosAlbum);
    // Must precede the presentation, because the maximum decides whether the source is asked for
    // one picture or for several.
    picker->setMaximumSelectionCount(maximum);
    picker->setDelegate(delegate);
    root->presentViewController(picker, true);
    return picker;
}

TEST(ImagePickerSelection, TheMaximumIsHeldBetweenOneAndNine) {
    for (const auto& [asked, held] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{1, 1}, std::pair{6, 6},
                                      std::pair{9, 9}, std::pair{10, 9}}) {
        ImagePicker picker;
        // A new picker allows one picture, so single selection needs no setting.
        EXPECT_EQ(picker.maximumSelectionCount(), 1);
        picker.setMaximumSelectionCount(asked);
        EXPECT_EQ(picker.maximumSelectionCount(), held) << asked;
    }
}

TEST_F(ImagePickerFakeTest, SeveralPicturesArriveInTheirOrderHeldToTheMaximumAndToPictures) {
    ManyDelegate delegate;
    presentMany(root, 9, &delegate);
    ASSERT_TRUE(source.isPicking());
    EXPECT_EQ(source.maximum(), 9);
    QList<os::PickedMedia> chosen;
    for (int n = 1; n <= 11; ++n)
        chosen << numberedPicture(n, n == 2 ? os::kMediaTypeMovie : os::kMediaTypeImage);
    ASSERT_TRUE(source.pickMany(chosen));
    ASSERT_EQ(delegate.batches.size(), 1);
    // Of the eleven items the movie, number 2, is dropped first; the ten pictures left are then
    // cut to nine, which loses number 11. Cutting before filtering would have given eight, ending
    // at 9.
    EXPECT_EQ(numbersOf(delegate.batches.first()), (QList<int>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(delegate.picked.isEmpty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(source.pickMany(chosen));  // nothing waits any more
}

TEST_F(ImagePickerFakeTest, AChoiceOfSeveralLeftWithNoPictureIsACancel) {
    for (const QList<os::PickedMedia>& chosen :
         {QList<os::PickedMedia>{}, QList<os::PickedMedia>{numberedPicture(1, os::kMediaTypeMovie)}}) {
        ManyDelegate delegate;
        presentMany(root, 4, &delegate);
        // Both rounds leave no picture, one because the choice is empty and one because its single
        // item is a movie. The source accepts the answer, and the delegate hears a cancel rather
        // than an empty batch.
        ASSERT_TRUE(source.pickMany(chosen));
        EXPECT_TRUE(delegate.batches.isEmpty());
        EXPECT_EQ(delegate.cancels, 1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    ManyDelegate delegate;
    presentMany(root, 4, &delegate);
    ASSERT_TRUE(source.cancel());
    EXPECT_EQ(delegate.cancels, 1);
}

TEST_F(ImagePickerFakeTest, AChoiceOfOneStaysSingleAndADelegateOfOneGetsTheFirstOfSeveral) {
    ManyDelegate single;
    presentMany(root, 1, &single);
    EXPECT_EQ(source.maximum(), 1);
    // The refused call leaves the picker waiting, which the successful pick that follows depends
    // on.
    EXPECT_FALSE(source.pickMany({numberedPicture(1)}));  // a choice of one waits, not of several
    ASSERT_TRUE(source.pick(numberedPicture(5)));
    EXPECT_EQ(numbersOf(single.picked), QList<int>{5});
    EXPECT_TRUE(single.batches.isEmpty());

    RecordingDelegate ofOne;
    presentMany(root, 3, &ofOne);
    ASSERT_TRUE(source.pickMany({numberedPicture(7), numberedPicture(8)}));
    // This delegate does not override the callback for several, so the base class hands it the
    // first picture, number 7, and number 8 is not delivered.
    EXPECT_EQ(numbersOf(ofOne.picked), QList<int>{7});
}

TEST_F(ImagePickerTest, TheLocalChooserTakesSeveralFilesUpToTheMaximum) {
    QTemporaryDir dir;
    const QString first = writePicture(dir, "a.jpg", {30, 20}, "JPG");
    const QString second = writePicture(dir, "b.png", {40, 20}, "PNG");
    const QString third = writePicture(dir, "c.png", {50, 20}, "PNG");
    ManyDelegate delegate;
    ImagePicker* picker = presentMany(root, 2, &delegate);
    QPointer<QFileDialog> dialog = os::FileChooserImageSource::fileDialogOf(*picker);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    // Three files are one too many: the chooser stays.
    emit dialog->filesSelected({first, second, third});
    // Gives a late reaction the chance to happen before the test concludes that nothing was
    // delivered.
    tltest::drainEvents();
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(delegate.batches.isEmpty());
    EXPECT_TRUE(picker->isPicking());

    // Two files are exactly the maximum. They are given in the reverse of their name order, and
    // the batch must keep that: the 40 by 20 picture, b.png, comes first.
    emit dialog->filesSelected({second, first});
    ASSERT_TRUE(tltest::waitUntil([&] { return !delegate.batches.isEmpty(); }));
    ASSERT_EQ(delegate.batches.first().size(), 2);
    EXPECT_EQ(delegate.batches.first()[0].originalImage.pixels().size(), QSize(40, 20));
    EXPECT_EQ(delegate.batches.first()[1].imageURL, QUrl::fromLocalFile(first));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
