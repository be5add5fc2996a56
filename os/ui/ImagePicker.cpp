/*
 * Lets the user choose pictures and reports the outcome to a delegate. When the picker's view
 * first appears, it asks the current source for one picture or several and hands it a callback;
 * through it finish() or finishMany() marks the picker finished and tells the delegate, or
 * dismisses the picker when it has none. The file chooser source puts a dialog into the picker's
 * view and decodes the chosen files on the global queue, while the fake source keeps the callback
 * until a test ends the choice. Callbacks hold the picker weakly, since it may be deleted before
 * the answer comes.
 */
#include "os/ui/ImagePicker.h"

#include "os/foundation/Dispatch.h"
#include "os/ui/Screen.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace os {

namespace {

ImagePickerSource& fileChooserSource() {
    static FileChooserImageSource chooser;
    return chooser;
}

const char* const kChooserName = "imagePickerFileChooser";

// Hosts the chooser inside the picker's view and keeps it filling it.
class FileChooserView : public View {
public:
    FileChooserView(const Rect& frame, QFileDialog::FileMode mode) : View(frame) {
        setBackgroundColor(white());
        m_dialog = new QFileDialog(this);
        // A dialog is a window of its own; inside the picker it is a plain child.
        m_dialog->setWindowFlags(Qt::Widget);
        m_dialog->setObjectName(QString::fromLatin1(kChooserName));
        // A native dialog would open as a window of the platform and could not be laid out inside
        // the picker's view.
        m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        m_dialog->setFileMode(mode);
        m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_dialog->setNameFilter(FileChooserImageSource::imageNameFilter());
        m_dialog->setWindowTitle(mode == QFileDialog::ExistingFiles ? QStringLiteral("Choose pictures")
                                                                    : QStringLiteral("Choose a picture"));
        const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
        const QString start =
            !pictures.isEmpty() && QFileInfo(pictures.first()).isDir() ? pictures.first() : QDir::homePath();
        m_dialog->setDirectory(start);
        m_dialog->setGeometry(rect());
        m_dialog->show();
    }

    QFileDialog* dialog() const { return m_dialog; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        View::resizeEvent(event);
        // No layout holds the dialog, so its size is set by hand on each resize; the flexible mask
        // given in addChooser() is what makes this view follow its container.
        m_dialog->setGeometry(rect());
    }

private:
    QFileDialog* m_dialog = nullptr;
};

// A chooser filling `container`.
QFileDialog* addChooser(View* container, QFileDialog::FileMode mode) {
    auto* chooser = new FileChooserView(container->bounds(), mode);
    chooser->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container->addSubview(chooser);
    return chooser->dialog();
}

}  // namespace

void ImagePickerDelegate::imagePickerDidCancel(ImagePicker* picker) {
    picker->dismissViewControllerAnimated(true);
}

void ImagePickerDelegate::imagePickerDidFinishPickingMultiple(ImagePicker* picker, const QList<PickedMedia>& media) {
    if (!media.isEmpty())
        imagePickerDidFinishPicking(picker, media.first());
}

// Adapts a source that knows only single choices: one picture becomes a list of one, giving up
// stays nullopt, and the maximum is ignored.
void ImagePickerSource::beginPickingMany(ImagePicker& picker, View* container, int, FinishMany finish) {
    beginPicking(picker, container, [finish = std::move(finish)](const std::optional<PickedMedia>& media) {
        finish(media ? std::optional<QList<PickedMedia>>(QList<PickedMedia>{*media}) : std::nullopt);
    });
}

ImagePickerSource& ImagePickerSource::current() {
    return CurrentInstance<ImagePickerSource>::get(fileChooserSource);
}

void ImagePickerSource::setCurrent(ImagePickerSource* source) {
    CurrentInstance<ImagePickerSource>::install(source);
}

QString FileChooserImageSource::imageNameFilter() {
    static const QList<QByteArray> wanted{"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "heic"};
    // Formats that the installed Qt image plugins cannot read are left out, and the rest keep the
    // order of `wanted`: with png and jpg but no heic, the filter holds *.png *.jpg and no *.heic.
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const QByteArray& format : wanted) {
        if (supported.contains(format))
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool FileChooserImageSource::isSourceTypeAvailable(ImagePickerSourceType type) const {
    return type != ImagePickerSourceType::Camera;
}

std::optional<PickedMedia> FileChooserImageSource::readPictureFile(const QString& path) {
    const QByteArray format = QImageReader::imageFormat(path);
    QImageReader reader(path);
    // Must be set before read(). A photo stored as 4000 by 3000 with a quarter turn in its
    // orientation tag comes out as 3000 by 4000, and pixelWidth and pixelHeight below report the
    // turned size.
    reader.setAutoTransform(true);
    const QImage pixels = reader.read();
    if (pixels.isNull())
        return std::nullopt;
    PickedMedia media;
    media.mediaType = kMediaTypeImage;
    media.originalImage = Image(pixels);
    media.imageURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    for (const QString& key : pixels.textKeys())
        media.mediaMetadata.insert(key, pixels.text(key));
    // The fixed keys go in after the file's text keys, so a text key with the same name cannot
    // replace them.
    media.mediaMetadata.insert(QStringLiteral("fileName"), QFileInfo(path).fileName());
    media.mediaMetadata.insert(QStringLiteral("format"), QString::fromLatin1(format));
    media.mediaMetadata.insert(QStringLiteral("pixelWidth"), pixels.width());
    media.mediaMetadata.insert(QStringLiteral("pixelHeight"), pixels.height());
    return media;
}

void FileChooserImageSource::beginPicking(ImagePicker& picker, View* container, Finish finish) {
    QFileDialog* dialog = addChooser(container, QFileDialog::ExistingFile);
    // The dialog is the context of both connections, so they end with it. The picker is held
    // weakly and tested on the main thread, before finish is called.
    QPointer<ImagePicker> guard(&picker);
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [guard, finish] {
        if (guard)
            finish(std::nullopt);
    });
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [guard, finish, dialog](const QString& path) {
        QPointer<QFileDialog> dialogGuard(dialog);
        // Decoding a large photo is file work: off the main thread.
        globalQueue().async([guard, finish, dialogGuard, path] {
            const std::optional<PickedMedia> media = readPictureFile(path);
            dispatchMain([guard, finish, dialogGuard, media, path] {
                if (!guard)
                    return;
                if (media) {
                    finish(media);
                    return;
                }
                qWarning("image picker: %s is not a picture", qPrintable(path));
                // Accepting a file hides the dialog; showing it again keeps the choice open, and
                // finish stays uncalled until a picture is read or the user gives up.
                if (dialogGuard)
                    dialogGuard->show();
            });
        });
    });
}

void FileChooserImageSource::beginPickingMany(ImagePicker& picker, View* container, int maximum, FinishMany finish) {
    QFileDialog* dialog = addChooser(container, QFileDialog::ExistingFiles);
    QPointer<ImagePicker> guard(&picker);
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [guard, finish] {
        if (guard)
            finish(std::nullopt);
    });
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [guard, finish, dialog, maximum](const QStringList& paths) {
        QPointer<QFileDialog> dialogGuard(dialog);
        // Too many files refuse the choice as a whole instead of being cut down, before any is
        // decoded: with a maximum of 3, choosing 4 reports nothing.
        if (paths.size() > maximum) {
            qWarning("image picker: %lld files chosen, at most %d may be", qlonglong(paths.size()), maximum);
            dialog->show();
            return;
        }
        globalQueue().async([guard, finish, dialogGuard, paths] {
            // Filled in the order the dialog gave. Of 4 files with 1 that does not decode, 3 are
            // reported; an empty list keeps the chooser open.
            QList<PickedMedia> pictures;
            for (const QString& path : paths) {
                if (std::optional<PickedMedia> media = readPictureFile(path))
                    pictures.append(*media);
                else
                    qWarning("image picker: %s is not a picture", qPrintable(path));
            }
            dispatchMain([guard, finish, dialogGuard, pictures] {
                if (!guard)
                    return;
                if (!pictures.isEmpty()) {
                    finish(pictures);
                    return;
                }
                if (dialogGuard)
                    dialogGuard->show();
            });
        });
    });
}

QFileDialog* FileChooserImageSource::fileDialogOf(ImagePicker& picker) {
    if (!picker.isViewLoaded())
        return nullptr;
    return picker.view()->findChild<QFileDialog*>(QString::fromLatin1(kChooserName));
}

FakeImagePickerSource::FakeImagePickerSource() {
    m_available[ImagePickerSourceType::PhotoLibrary] = true;
    m_available[ImagePickerSourceType::SavedPhotosAlbum] = true;
    m_available[ImagePickerSourceType::Camera] = false;
}

bool FakeImagePickerSource::isSourceTypeAvailable(ImagePickerSourceType type) const {
    return m_available.value(type, false);
}

// Replaces a single choice still waiting, whose callback is then dropped. When the picker is gone,
// pick() still returns true but nothing is reported.
void FakeImagePickerSource::beginPicking(ImagePicker& picker, View*, Finish finish) {
    m_pickers.append(QPointer<ImagePicker>(&picker));
    m_maximum = 1;
    QPointer<ImagePicker> guard(&picker);
    m_finish = [guard, finish = std::move(finish)](const std::optional<PickedMedia>& media) {
        if (guard)
            finish(media);
    };
}

void FakeImagePickerSource::beginPickingMany(ImagePicker& picker, View*, int maximum, FinishMany finish) {
    m_pickers.append(QPointer<ImagePicker>(&picker));
    m_maximum = maximum;
    QPointer<ImagePicker> guard(&picker);
    m_finishMany = [guard, finish = std::move(finish)](const std::optional<QList<PickedMedia>>& media) {
        if (guard)
            finish(media);
    };
}

bool FakeImagePickerSource::pickMany(const QList<PickedMedia>& media) {
    if (!m_finishMany)
        return false;
    // Taken out before the call, because the callback may lead to a new choice that stores its own
    // callback here; clearing afterwards would wipe that one, and isPicking() would still be true
    // during the call.
    FinishMany finish = std::exchange(m_finishMany, nullptr);
    finish(media);
    return true;
}

bool FakeImagePickerSource::pick(const Image& image, const QVariantMap& metadata, const QString& mediaType) {
    PickedMedia media;
    media.mediaType = mediaType;
    media.originalImage = image;
    media.mediaMetadata = metadata;
    return pick(media);
}

bool FakeImagePickerSource::pick(const PickedMedia& media) {
    if (m_finishMany)
        return pickMany({media});
    if (!m_finish)
        return false;
    Finish finish = std::move(m_finish);
    // A moved-from std::function is in an unspecified state, so it is cleared by hand; otherwise
    // isPicking() could still report a waiting choice.
    m_finish = nullptr;
    finish(media);
    return true;
}

bool FakeImagePickerSource::cancel() {
    if (m_finishMany) {
        std::exchange(m_finishMany, nullptr)(std::nullopt);
        return true;
    }
    if (!m_finish)
        return false;
    Finish finish = std::move(m_finish);
    m_finish = nullptr;
    finish(std::nullopt);
    return true;
}

ImagePicker::ImagePicker(QObject* owner) : ViewController(owner) {}

ImagePicker::~ImagePicker() = default;

void ImagePicker::setMaximumSelectionCount(int count) {
    m_maximumSelection = std::clamp(count, 1, kMaximumSelectionLimit);
}

bool ImagePicker::isSourceTypeAvailable(ImagePickerSourceType type) {
    return ImagePickerSource::current().isSourceTypeAvailable(type);
}

void ImagePicker::loadView() {
    auto* root = new View(Screen::main().bounds());
    root->setBackgroundColor(white());
    setView(root);
}

void ImagePicker::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // The view can appear more than once, for example after a screen shown over it closes.
    // m_started is not reset, so a picker serves one choice and a second needs a new picker.
    if (!m_started)
        beginPicking();
}

void ImagePicker::beginPicking() {
    m_started = true;
    m_picking = true;
    QPointer<ImagePicker> guard(this);
    ImagePickerSource& source = ImagePickerSource::current();
    if (!source.isSourceTypeAvailable(m_sourceType)) {
        qWarning("image picker: the source type is not available");
        // Posted instead of called directly, so the delegate is not told, and does not dismiss the
        // picker, while viewDidAppear() is still running.
        dispatchMain([guard] {
            if (guard)
                guard->finish(std::nullopt);
        });
        return;
    }
    if (m_maximumSelection > 1) {
        source.beginPickingMany(*this, view(), m_maximumSelection,
                                [guard](const std::optional<QList<PickedMedia>>& media) {
                                    if (guard)
                                        guard->finishMany(media);
                                });
        return;
    }
    source.beginPicking(*this, view(), [guard](const std::optional<PickedMedia>& media) {
        if (guard)
            guard->finish(media);
    });
}

void ImagePicker::finishMany(const std::optional<QList<PickedMedia>>& media) {
    // Pictures only, and never more than the maximum, whatever the source gave.
    QList<PickedMedia> pictures;
    for (const PickedMedia& item : media ? *media : QList<PickedMedia>()) {
        // With a maximum of 2, a movie followed by pictures A, B and C leaves A and B.
        if (item.mediaType == kMediaTypeImage && pictures.size() < m_maximumSelection)
            pictures.append(item);
    }
    // The endings with no pictures to report go through finish(): it returns when an outcome was
    // already reported, dismisses when there is no delegate, and otherwise tells the delegate of a
    // cancel.
    if (pictures.isEmpty() || !m_delegate || m_finished) {
        finish(std::nullopt);
        return;
    }
    // Set before the delegate is called, which may dismiss or delete the picker or ask it for its
    // state; no member is touched after the call.
    m_finished = true;
    m_picking = false;
    m_delegate->imagePickerDidFinishPickingMultiple(this, pictures);
}

void ImagePicker::finish(const std::optional<PickedMedia>& media) {
    if (m_finished)
        return;
    m_finished = true;
    m_picking = false;
    if (!m_delegate) {
        dismissViewControllerAnimated(true);
        return;
    }
    // Unlike finishMany(), this passes the media on whatever its type, so a delegate can get a
    // movie here.
    if (media)
        m_delegate->imagePickerDidFinishPicking(this, *media);
    else
        m_delegate->imagePickerDidCancel(this);
}

}  // namespace os
