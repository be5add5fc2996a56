#pragma once

#include "os/ui/CurrentInstance.h"
#include "os/ui/Image.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QFileDialog;

namespace os {

class ImagePicker;

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// The media types of still pictures and of movies.
inline const QString kMediaTypeImage = QStringLiteral("public.image");
inline const QString kMediaTypeMovie = QStringLiteral("public.movie");

// What the user picked.
struct PickedMedia {
    QString mediaType = kMediaTypeImage;
    // The picture as it was taken or stored.
    Image originalImage;
    // What the source knows of the picture: for a chosen file "fileName",
    // "format", "pixelWidth", "pixelHeight" and the file's own text keys.
    QVariantMap mediaMetadata;
    // The picked file, when the picture came from one.
    QUrl imageURL;
    // The movie's file, for a movie (mediaType kMediaTypeMovie).
    QUrl mediaURL;
};

// Told what came of a picker. Neither call dismisses the picker: the
// delegate does, as it sees fit (the default cancel dismisses it, animated).
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePicker* picker, const PickedMedia& media) = 0;
    virtual void imagePickerDidCancel(ImagePicker* picker);
    // The pictures of a picker that allows more than one, in the order they
    // were chosen (at least one, at most its maximum, pictures only). By
    // default the first goes to imagePickerDidFinishPicking().
    virtual void imagePickerDidFinishPickingMultiple(ImagePicker* picker, const QList<PickedMedia>& media);
};

// Where pictures come from: the stand-in for the phone's camera and photo
// library screens. The process uses one source (ImagePickerSource::current()):
// the file chooser unless a test double stands in through
// ImagePickerSourceOverride.
class ImagePickerSource {
public:
    using Finish = std::function<void(const std::optional<PickedMedia>& media)>;

    virtual ~ImagePickerSource() = default;

    virtual bool isSourceTypeAvailable(ImagePickerSourceType type) const = 0;
    // Starts a choice for `picker` (of an available source type), whose view
    // is `container`: the source may fill it with views of its own. Calls
    // `finish` once, with the media picked or nullopt when the user gave up,
    // unless the picker goes away first.
    virtual void beginPicking(ImagePicker& picker, View* container, Finish finish) = 0;
    // The same for a choice of up to `maximum` pictures: `finish` gets them
    // in the order chosen, or nullopt. By default a choice of one.
    using FinishMany = std::function<void(const std::optional<QList<PickedMedia>>& media)>;
    virtual void beginPickingMany(ImagePicker& picker, View* container, int maximum, FinishMany finish);

    // The source in use (never null).
    static ImagePickerSource& current();
    // Replaces the source process-wide (the caller keeps ownership); null
    // goes back to the file chooser.
    static void setCurrent(ImagePickerSource* source);
};

// The desktop's source: the photo library and the saved-photos album are
// the user's picture files, chosen in a file chooser (Qt's own dialog,
// not the platform's, showing image files only) that fills the picker's
// view; the chosen file is decoded on a background queue (a file that
// does not decode leaves the chooser open). A choice of several takes
// several files: more than the maximum, or none that decodes, leaves the
// chooser open; files that do not decode are left out. A desktop has no
// camera picker: the camera source is unavailable.
class FileChooserImageSource : public ImagePickerSource {
public:
    // The file types the chooser offers.
    static QString imageNameFilter();

    bool isSourceTypeAvailable(ImagePickerSourceType type) const override;
    void beginPicking(ImagePicker& picker, View* container, Finish finish) override;
    void beginPickingMany(ImagePicker& picker, View* container, int maximum, FinishMany finish) override;

    // The chooser showing in a picker's view, null when none.
    static QFileDialog* fileDialogOf(ImagePicker& picker);
    // Reads a picture file as the chooser does (decoded with its orientation
    // applied); nullopt when it is not a picture.
    static std::optional<PickedMedia> readPictureFile(const QString& path);
};

// Test double: the source types available are set by the test (the photo
// library and the album by default, as on a desktop); a begun choice waits
// until the test picks a picture or cancels.
class FakeImagePickerSource : public ImagePickerSource {
public:
    FakeImagePickerSource();

    bool isSourceTypeAvailable(ImagePickerSourceType type) const override;
    void beginPicking(ImagePicker& picker, View* container, Finish finish) override;
    void beginPickingMany(ImagePicker& picker, View* container, int maximum, FinishMany finish) override;

    void setSourceTypeAvailable(ImagePickerSourceType type, bool available) { m_available[type] = available; }
    // The pickers whose choice began, oldest first (null once deleted).
    QList<QPointer<ImagePicker>> pickers() const { return m_pickers; }
    // True while a choice waits for pick() or cancel().
    bool isPicking() const { return m_finish || m_finishMany; }
    // The maximum of the waiting choice: 1 for a choice of one.
    int maximum() const { return m_maximum; }
    // Ends the waiting choice as the user would; false when none waits. A
    // choice of several gets the one picture as its list.
    bool pick(const Image& image, const QVariantMap& metadata = {}, const QString& mediaType = kMediaTypeImage);
    bool pick(const PickedMedia& media);
    // Ends a waiting choice of several with these, as given (the picker
    // holds them to its maximum and to pictures); false when none waits.
    bool pickMany(const QList<PickedMedia>& media);
    bool cancel();

private:
    QMap<ImagePickerSourceType, bool> m_available;
    QList<QPointer<ImagePicker>> m_pickers;
    Finish m_finish;
    FinishMany m_finishMany;
    int m_maximum = 1;
};

// Puts a ImagePickerSource in place for a scope (a test) and restores the
// previous one after.
using ImagePickerSourceOverride = ScopedCurrentInstance<ImagePickerSource>;

// The screen that lets the user take or choose a picture, presented like
// any controller. When its view first appears it asks the current source
// for a picture of its source type and tells its delegate what came of
// it; a source type that is not available ends as a cancel. Without a
// delegate the picker dismisses itself. With a maximum above one it asks
// for several pictures and reports pictures only, at most the maximum, in
// the order chosen (imagePickerDidFinishPickingMultiple); a choice left
// with none ends as a cancel.
class ImagePicker : public ViewController {
    Q_OBJECT
public:
    explicit ImagePicker(QObject* owner = nullptr);
    ~ImagePicker() override;

    static bool isSourceTypeAvailable(ImagePickerSourceType type);

    ImagePickerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(ImagePickerSourceType type) { m_sourceType = type; }
    ImagePickerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImagePickerDelegate* delegate) { m_delegate = delegate; }
    // How many pictures one choice may take: 1 (the default) to
    // kMaximumSelectionLimit; other values are held to that range. Set
    // before the view appears.
    static constexpr int kMaximumSelectionLimit = 9;
    int maximumSelectionCount() const { return m_maximumSelection; }
    void setMaximumSelectionCount(int count);

    // True from the start of the choice until its outcome was reported.
    bool isPicking() const { return m_picking; }
    bool hasFinished() const { return m_finished; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void beginPicking();
    void finish(const std::optional<PickedMedia>& media);
    void finishMany(const std::optional<QList<PickedMedia>>& media);

    ImagePickerSourceType m_sourceType = ImagePickerSourceType::PhotoLibrary;
    int m_maximumSelection = 1;
    ImagePickerDelegate* m_delegate = nullptr;
    bool m_started = false;
    bool m_picking = false;
    bool m_finished = false;
};

}  // namespace os
