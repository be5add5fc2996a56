/*
 * Shows attached pictures in a non-scrolling collection view and resizes itself to that view's
 * content. A tap on the add button opens a sheet, the chosen source makes a picker, and the
 * owner's block receives it. Once the picker is dismissed, its picture is written to the album,
 * looked up again as an asset and only then appended to the list. Cells are built from
 * m_imageUrlDatas, so a change to that list needs a reload. The later steps arrive as callbacks,
 * which hold the strip by QPointer and stop when it has gone.
 */
#include "Controllers/Common/TLImageAddingView.h"

#include "Controllers/Common/TLHUDView.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString kImageCellIdentifier = QStringLiteral("imageCell");

// The interface file's layout: four 80-point squares to a row of the
// 375-point screen, 10 points apart and from the edges.
constexpr double kInterfaceWidth = 375;
// Four squares take 4 x 80 + 3 x 10 + 2 x 10 = 370 of the 375 points, so a fifth starts a new row.
constexpr double kItemSide = 80;
constexpr double kSpacing = 10;
constexpr double kInterfaceHeight = kItemSide + 2 * kSpacing;

// A grey "+" on the pale background the add button shows.
os::Image addIcon() {
    // Drawn in device pixels and handed over with the scale, so it stays 80 points wide: at scale
    // 2 the side is 160 pixels.
    const double scale = os::Screen::main().scale();
    const int side = static_cast<int>(std::lround(kItemSide * scale));
    QImage pixels(side, side, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(os::rgb(246, 246, 246));
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen border(os::rgb(216, 216, 216), scale, Qt::DashLine);
    painter.setPen(border);
    // Inset by half the pen width, so the border's outer half is not cut off at the image edge.
    painter.drawRect(QRectF(scale / 2, scale / 2, side - scale, side - scale));
    QPen plus(os::rgb(113, 119, 125), 2 * scale, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(plus);
    const double c = side / 2.0;
    const double arm = side * 0.2;
    painter.drawLine(QPointF(c - arm, c), QPointF(c + arm, c));
    painter.drawLine(QPointF(c, c - arm), QPointF(c, c + arm));
    // The painter must let go of the pixels before they are passed on as an image.
    painter.end();
    return os::Image(pixels, scale);
}

}  // namespace

TLImageAddingView::TLImageAddingView(const os::Rect& frame) : os::View(frame) {
    setup();
}

TLImageAddingView* TLImageAddingView::fromInterfaceFile() {
    return new TLImageAddingView(os::Rect{{0, 0}, {kInterfaceWidth, kInterfaceHeight}});
}

TLImageAddingView::~TLImageAddingView() {
    // Pickers and the album may answer after the strip has gone.
    for (const QPointer<os::ImagePicker>& picker : m_pickers) {
        if (picker && picker->delegate() == this)
            picker->setDelegate(nullptr);
    }
    // The observer and both pointers lead back to this object, so they are detached before the
    // collection view can call a strip that is being destroyed.
    if (m_collectionView) {
        m_collectionView->removeContentSizeObserver(m_contentSizeObserver);
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
    // The add button is ours while no cell shows it.
    if (m_addButton && !m_addButton->parent())
        delete m_addButton.data();
}

void TLImageAddingView::loadInterface() {
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setItemSize({kItemSide, kItemSide});
    layout->setMinimumLineSpacing(kSpacing);
    layout->setMinimumInteritemSpacing(kSpacing);
    layout->setSectionInset({kSpacing, kSpacing, kSpacing, kSpacing});
    m_collectionView = new os::CollectionView(os::Rect{{0, 0}, {kInterfaceWidth, kInterfaceHeight}}, std::move(layout));
    m_collectionView->setBackgroundColor(os::white());
    m_collectionView->setScrollEnabled(false);

    // Created without a superview: cellForItemAtIndexPath puts this one button into whichever cell
    // follows the pictures.
    m_addButton = new os::Button(os::Rect{{0, 0}, {kItemSide, kItemSide}});
    m_addButton->setImage(addIcon());
    m_addButton->setAdjustsImageWhenHighlighted(true);
    QPointer<TLImageAddingView> self(this);
    m_addButton->addTarget(
        [self](os::Control& sender) {
            if (self)
                self->addImage(&sender);
        },
        os::ControlEventTouchUpInside);
}

void TLImageAddingView::setup() {
    loadInterface();
    m_collectionView->setFrame(bounds());
    m_collectionView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    addSubview(m_collectionView);

    m_collectionView->registerClass<os::CollectionViewCell>(kImageCellIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);

    QPointer<TLImageAddingView> self(this);
    // The returned id is kept because the destructor needs it to remove the observer.
    m_contentSizeObserver = m_collectionView->addContentSizeObserver([self](os::Size, os::Size newSize) {
        if (self)
            self->contentSizeChanged(newSize);
    });

    m_assetsLibrary = &os::PhotoLibrary::current();
    m_imageUrlDatas.clear();
    m_selectedImageAssets.clear();
}

void TLImageAddingView::contentSizeChanged(os::Size newSize) {
    // Read before any frame changes, since resizing the strip also resizes the collection view.
    // Going from three pictures to four makes five items and a second row: the height goes from
    // 100 to 190 and the block hears 90.
    const double heightBefore = m_collectionView->frame().size.height;
    // The strip first: its autoresizing would otherwise stretch the
    // collection view a second time.
    os::Rect strip = frame();
    strip.size = newSize;
    setFrame(strip);
    os::Rect collection = m_collectionView->frame();
    collection.size = newSize;
    m_collectionView->setFrame(collection);
    if (m_imageFrameBlock)
        m_imageFrameBlock(newSize.height - heightBefore);
}

void TLImageAddingView::setImageUrlDatas(const QList<os::Image>& images) {
    m_imageUrlDatas = images;
    // This copy stays as it was set, while m_imageUrlDatas goes on to grow with each picture added
    // through a picker.
    m_loadedImageDatas = images;
    m_collectionView->reloadData();
}

void TLImageAddingView::setBackColor(const QColor& color) {
    m_collectionView->setBackgroundColor(color);
}

int TLImageAddingView::numberOfItemsInSection(os::CollectionView*, int) {
    const int pictures = static_cast<int>(m_imageUrlDatas.size());
    // The extra item is the add button: no pictures give 1 item, seven give 8, and eight also give
    // 8, with the button gone. From a longer list only the first eight show.
    return pictures < kMaximumImageCount ? pictures + 1 : kMaximumImageCount;
}

os::CollectionViewCell* TLImageAddingView::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                  const os::IndexPath& indexPath) {
    os::CollectionViewCell* cell = collectionView->dequeueReusableCellWithReuseIdentifier(kImageCellIdentifier, indexPath);
    if (!cell)
        return nullptr;
    os::View* content = cell->contentView();
    // A recycled cell still holds its former content. Old picture views are deleted, but the add
    // button is shared between cells and is only taken out.
    for (os::View* old : content->subviews()) {
        old->removeFromSuperview();
        if (old != m_addButton)
            old->deleteLater();
    }
    const os::Rect fill = content->bounds();
    // An index past the last picture can only be the add button's item, as numberOfItemsInSection
    // adds just one.
    if (indexPath.item() >= m_imageUrlDatas.size()) {
        m_addButton->setFrame(fill);
        m_addButton->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        content->addSubview(m_addButton);
        return cell;
    }
    auto* picture = new os::ImageView(fill);
    picture->setImage(m_imageUrlDatas[indexPath.item()]);
    picture->setContentMode(os::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    content->addSubview(picture);
    return cell;
}

void TLImageAddingView::addImage(os::Control*) {
    os::Window* host = window();
    os::ViewController* root = host ? host->rootViewController() : nullptr;
    if (!root)
        return;
    // A root that presents a screen (the strip's own compose screen, say)
    // cannot present again: the sheet goes over the front-most screen.
    root = root->frontmostPresentedViewController();
    auto* sheet = new os::AlertController(QStringLiteral("添加图片"), QString(), os::AlertController::Style::ActionSheet);
    // The sheet's actions can run after the strip has been destroyed, hence the guarded pointer in
    // place of a plain this.
    QPointer<TLImageAddingView> self(this);
    sheet->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
    sheet->addAction({QStringLiteral("拍摄"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
                          if (self)
                              self->preparePicker(os::ImagePickerSourceType::Camera);
                      }});
    sheet->addAction({QStringLiteral("从相册选择"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
                          if (self)
                              self->preparePicker(os::ImagePickerSourceType::PhotoLibrary);
                      }});
    m_actionSheet = sheet;
    root->presentViewController(sheet, true);
}

void TLImageAddingView::preparePicker(os::ImagePickerSourceType type) {
    // Without the source (a desktop has no camera) nothing happens.
    if (!os::ImagePicker::isSourceTypeAvailable(type))
        return;
    auto* picker = new os::ImagePicker;
    picker->setSourceType(type);
    picker->setDelegate(this);
    // Presenting is the owner's part. With no block to take the picker nobody would show or own
    // it, so it is deleted here.
    if (!m_imagePickerBlock) {
        delete picker;
        return;
    }
    // Entries whose picker has been destroyed have turned null and are dropped. The list does not
    // own the pickers; it lets the destructor clear their delegates.
    m_pickers.removeAll(nullptr);
    m_pickers.append(picker);
    m_imagePickerBlock(picker);
}

void TLImageAddingView::imagePickerDidFinishPicking(os::ImagePicker* picker, const os::PickedMedia& media) {
    QPointer<TLImageAddingView> self(this);
    // The loading HUD comes up once the picker has gone, and the saving
    // starts only then, so that its end always finds the HUD to dismiss.
    picker->dismissViewControllerAnimated(true, [self, media] {
        if (!self || media.mediaType != os::kMediaTypeImage)
            return;
        TLHUDView::showLoading();
        self->savePicture(media);
    });
}

void TLImageAddingView::imagePickerDidCancel(os::ImagePicker* picker) {
    picker->dismissViewControllerAnimated(true);
}

void TLImageAddingView::savePicture(const os::PickedMedia& media) {
    if (!m_assetsLibrary) {
        showFailure();
        return;
    }
    QPointer<TLImageAddingView> self(this);
    // The picture is carried through both callbacks, so the strip shows what the picker returned
    // and needs the album only for the asset.
    const os::Image taken = media.originalImage;
    m_assetsLibrary->writeImageToSavedPhotosAlbum(
        taken, media.mediaMetadata, [self, taken](const QUrl& assetURL, const std::optional<os::Error>& error) {
            if (!self)
                return;
            // The library is checked again because setAssetsLibrary may have cleared it while the
            // write was running.
            if (error || !self->m_assetsLibrary) {
                self->showFailure();
                return;
            }
            self->m_assetsLibrary->assetForURL(
                assetURL,
                [self, taken](const std::optional<os::PhotoAsset>& asset) {
                    if (!self)
                        return;
                    if (!asset) {
                        self->showFailure();
                        return;
                    }
                    self->addSavedPhoto(*asset, taken);
                },
                [self](const os::Error&) {
                    if (self)
                        self->showFailure();
                });
        });
}

void TLImageAddingView::addSavedPhoto(const os::PhotoAsset& asset, const os::Image& image) {
    // Only pictures from a picker get an asset, so once setImageUrlDatas has supplied others, the
    // same index in the two lists no longer means the same picture.
    m_selectedImageAssets.append(asset);
    m_imageUrlDatas.append(jpegRecompressed(image, kStoredJpegQuality));
    // Reload after both appends: the data source counts m_imageUrlDatas, and a new row then
    // reaches contentSizeChanged through the observer.
    m_collectionView->reloadData();
    TLHUDView::dismiss();
}

void TLImageAddingView::showFailure() {
    // No separate dismiss is needed: showing the error HUD first hides the one already on that
    // window, here the loading spinner.
    TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("出错了"));
}

os::Image TLImageAddingView::jpegRecompressed(const os::Image& image, double quality) {
    if (image.isNull())
        return image;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt takes quality as 0 to 100, so 0.4 becomes 40. Rounding matters: 0.29 * 100 falls just
    // below 29 and a plain cast would give 28.
    const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    // If encoding or decoding fails, the picture is returned as it came, so the caller never loses
    // it.
    if (!image.pixels().save(&buffer, "JPG", percent))
        return image;
    // The original scale is passed on so that the decoded picture keeps its size in points.
    const os::Image decoded = os::Image::fromData(bytes, image.scale());
    return decoded.isNull() ? image : decoded;
}
