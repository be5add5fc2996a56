#pragma once

#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/PhotoLibrary.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>
#include <QVariantList>

#include <functional>

// The strip of attached pictures on compose screens: up to eight pictures
// followed by an add button, in a collection view that the strip follows
// in height. The add button offers to take a photo (or to choose one from
// the photo library); the owner presents the picker the strip prepares
// (imagePickerBlock) and hears of every change of the strip's height
// (imageFrameBlock). A picture added is first saved to the saved-photos
// album; the strip keeps the saved photo's asset and the picture itself
// re-encoded as JPEG at quality 0.4.
class TLImageAddingView : public os::View,
                          public os::CollectionViewDataSource,
                          public os::CollectionViewDelegateFlowLayout,
                          public os::ImagePickerDelegate {
    Q_OBJECT
public:
    using ImagePickerBlock = std::function<void(os::ImagePicker* picker)>;
    using ImageFrameBlock = std::function<void(double heightDifference)>;

    // At most this many pictures show; below it the add button follows them.
    static constexpr int kMaximumImageCount = 8;
    // The JPEG quality pictures are kept at.
    static constexpr double kStoredJpegQuality = 0.4;

    explicit TLImageAddingView(const os::Rect& frame = {});
    // The strip as its interface file makes it (375 points wide, one row).
    static TLImageAddingView* fromInterfaceFile();
    ~TLImageAddingView() override;

    // The attached pictures, in the order they were added.
    QList<os::Image> imageUrlDatas() const { return m_imageUrlDatas; }
    // Replaces the pictures (also kept as loadedImageDatas) and reloads.
    void setImageUrlDatas(const QList<os::Image>& images);
    QList<os::Image> loadedImageDatas() const { return m_loadedImageDatas; }
    void setLoadedImageDatas(const QList<os::Image>& images) { m_loadedImageDatas = images; }
    // The saved photos of the pictures added through a picker.
    QList<os::PhotoAsset> selectedImageAssets() const { return m_selectedImageAssets; }
    void setSelectedImageAssets(const QList<os::PhotoAsset>& assets) { m_selectedImageAssets = assets; }
    // Kept for the owner; the strip does not read it.
    QVariantList PhotoBrowserDataSource() const { return m_photoBrowserDataSource; }
    void setPhotoBrowserDataSource(const QVariantList& photos) { m_photoBrowserDataSource = photos; }
    // The photo album pictures are saved to and looked up in.
    os::PhotoLibrary* assetsLibrary() const { return m_assetsLibrary; }
    void setAssetsLibrary(os::PhotoLibrary* library) { m_assetsLibrary = library; }

    const ImagePickerBlock& imagePickerBlock() const { return m_imagePickerBlock; }
    void setImagePickerBlock(ImagePickerBlock block) { m_imagePickerBlock = std::move(block); }
    const ImageFrameBlock& imageFrameBlock() const { return m_imageFrameBlock; }
    void setImageFrameBlock(ImageFrameBlock block) { m_imageFrameBlock = std::move(block); }

    // Outlets of the interface file.
    os::CollectionView* collectionView() const { return m_collectionView; }
    os::Button* addButton() const { return m_addButton; }

    // Colours the collection view.
    void setBackColor(const QColor& color);

    // The add button's action: the action sheet over the window's root controller.
    void addImage(os::Control* sender);
    // The action sheet shown last, while it is up.
    os::AlertController* actionSheet() const { return m_actionSheet; }

    // The picture as the strip keeps it: encoded as JPEG at `quality`
    // (0 to 1) and decoded again.
    static os::Image jpegRecompressed(const os::Image& image, double quality);

    // Collection data source and delegate.
    int numberOfItemsInSection(os::CollectionView* collectionView, int section) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                   const os::IndexPath& indexPath) override;

    // Image picker delegate.
    void imagePickerDidFinishPicking(os::ImagePicker* picker, const os::PickedMedia& media) override;
    void imagePickerDidCancel(os::ImagePicker* picker) override;

private:
    void setup();
    void loadInterface();
    void contentSizeChanged(os::Size newSize);
    void preparePicker(os::ImagePickerSourceType type);
    void savePicture(const os::PickedMedia& media);
    void addSavedPhoto(const os::PhotoAsset& asset, const os::Image& image);
    void showFailure();

    QList<os::Image> m_imageUrlDatas;
    QList<os::Image> m_loadedImageDatas;
    QList<os::PhotoAsset> m_selectedImageAssets;
    QVariantList m_photoBrowserDataSource;
    os::PhotoLibrary* m_assetsLibrary = nullptr;
    ImagePickerBlock m_imagePickerBlock;
    ImageFrameBlock m_imageFrameBlock;
    QPointer<os::CollectionView> m_collectionView;
    int m_contentSizeObserver = 0;
    QPointer<os::Button> m_addButton;
    QPointer<os::AlertController> m_actionSheet;
    QList<QPointer<os::ImagePicker>> m_pickers;
};
