/*
 * Lays the tiles out in a sheet over a dimmed backdrop, slides it in within its own window and
 * takes it off again. The constructor builds the whole view at once, so show only opens the window
 * and animates. A tile, the cancel button, the backdrop and a rotation all lead to
 * dismissWithAnimation, whose completion calls tearDownWindow. Ownership of the tiles moves during
 * this: a cell holds them while they are displayed, and the teardown hands them back for the
 * destructor to delete. A panel can be shown once, since m_dismissing is never cleared.
 */
#include "Controllers/Login/TLShareActivityViewController.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <cmath>

namespace {

// Registration and dequeuing must use the same identifier.
const QString kTileCellIdentifier = QStringLiteral("Cell");
const QColor kPanelText = os::rgb(43, 51, 59);

}  // namespace

TLShareActivityViewController::TLShareActivityViewController(const QList<TLShareActivity*>& shareActivityItems,
                                                             const QVariantList& applicationActivities,
                                                             unsigned shareActivityType)
    : m_applicationActivities(applicationActivities), m_shareActivityType(shareActivityType) {
    for (TLShareActivity* tile : shareActivityItems)
        m_shareActivityItems.append(tile);
    // The tile list has to be filled first: loading the view runs configUI, which reloads the grid
    // from that list.
    loadViewIfNeeded();
}

TLShareActivityViewController::~TLShareActivityViewController() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    // The collection view can outlive this part of the object, so it must not keep pointing to it
    // as its data source.
    if (m_collectionView)
        m_collectionView->setDataSource(nullptr);
    // Tiles never placed in a cell are still ours.
    for (const QPointer<TLShareActivity>& tile : m_shareActivityItems) {
        // A tile that still has a superview is left to that view; deleting it here as well would
        // free it twice.
        if (tile && !tile->superview())
            delete tile.data();
    }
}

// Returns the first match, so a second tile of the same type can't be found this way.
TLShareActivity* TLShareActivityViewController::tile(quint64 platformType) const {
    for (const QPointer<TLShareActivity>& tile : m_shareActivityItems) {
        if (tile && tile->platformType() == platformType)
            return tile;
    }
    return nullptr;
}

void TLShareActivityViewController::loadView() {
    setView(new os::View(os::Screen::main().bounds()));
    configUI();
}

void TLShareActivityViewController::configUI() {
    os::View* root = view();
    // The orientation is read once, while the panel is built. There is no second layout, which is
    // why a rotation closes the panel.
    const bool landscape = os::isLandscape(os::DeviceOrientationSource::current().orientation());
    const int columns = landscape ? 6 : 3;
    const double gridHeight = landscape ? 90 : 190;
    const double w = root->bounds().width();
    const double h = root->bounds().height();

    root->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { cancelButtonClick(); }));
    root->setBackgroundColor(os::black(0.2));

    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setScrollDirection(os::CollectionViewScrollDirection::Horizontal);
    layout->setItemSize(os::Size{kTileWidth, kTileHeight});
    layout->setMinimumInteritemSpacing(5);
    // One gap goes before, between and after the columns. At width 375 with 3 columns, (375 - 180)
    // / 4 is 48.75 and becomes 48; rounding down keeps the row at 372, within the width.
    const double gap = std::trunc((w - columns * kTileWidth) / (columns + 1));
    layout->setMinimumLineSpacing(gap);
    layout->setSectionInset(os::EdgeInsets{5, gap, 15, gap});

    m_collectionView = new os::CollectionView(os::Rect(0, 50, w, gridHeight), std::move(layout));
    m_collectionView->setScrollEnabled(false);
    m_collectionView->setBackgroundColor(os::white());
    m_collectionView->registerClass<os::CollectionViewCell>(kTileCellIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->reloadData();

    // In portrait the sheet is 296 high: 50 for the title, 190 for the grid and 56 for the
    // separator and the button. It starts 294 above the screen's bottom, so its last 2 points lie
    // below the edge.
    m_containerView = new os::View(os::Rect(0, h - gridHeight - 104, w, gridHeight + 106));
    m_containerView->setBackgroundColor(os::white());
    m_containerView->setUserInteractionEnabled(true);
    m_containerView->addSubview(m_collectionView);
    const double sheetWidth = m_containerView->bounds().width();
    const double sheetHeight = m_containerView->bounds().height();

    auto* title = new os::Label(os::Rect(0, 0, w, 50));
    title->setTextAlignment(os::TextAlignment::Center);
    title->setText(QStringLiteral("分享至"));
    title->setFont(os::systemFont(15));
    title->setTextColor(kPanelText);
    m_containerView->addSubview(title);

    auto* separator = new os::View(os::Rect(0, sheetHeight - 55, sheetWidth, 0.5));
    separator->setBackgroundColor(os::rgb(216, 216, 216));
    m_containerView->addSubview(separator);

    m_cancelButton = new os::Button(os::Rect(0, sheetHeight - 54, sheetWidth, 55));
    m_cancelButton->titleLabel()->setFont(os::systemFont(15));
    m_cancelButton->setBackgroundColor(os::white());
    m_cancelButton->setTitle(QStringLiteral("取消"));
    m_cancelButton->setTitleColor(kPanelText);
    m_cancelButton->addTarget([this](os::Control&) { cancelButtonClick(); }, os::ControlEventTouchUpInside);
    m_containerView->addSubview(m_cancelButton);

    root->addSubview(m_containerView);

    // Repaints the three white surfaces made above, so it has to come after them.
    if (m_shareActivityType == 1) {
        for (os::View* dark : {static_cast<os::View*>(m_containerView.data()),
                               static_cast<os::View*>(m_collectionView.data()),
                               static_cast<os::View*>(m_cancelButton.data())})
            dark->setBackgroundColor(kPanelText);
    }
}

int TLShareActivityViewController::numberOfItemsInSection(os::CollectionView*, int) {
    return m_shareActivityItems.size();
}

os::CollectionViewCell* TLShareActivityViewController::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                             const os::IndexPath& indexPath) {
    os::CollectionViewCell* cell = collectionView->dequeueReusableCellWithReuseIdentifier(kTileCellIdentifier, indexPath);
    // A reused cell gives back the tile it held.
    for (os::View* subview : cell->contentView()->subviews()) {
        if (auto* held = qobject_cast<TLShareActivity*>(subview))
            held->removeFromSuperview();
    }
    TLShareActivity* tile = m_shareActivityItems.value(indexPath.item());
    // An index past the list or a tile already destroyed gives null, and the cell stays empty.
    if (!tile)
        return cell;
    tile->title()->setTextColor(m_shareActivityType == 0 ? os::rgb(113, 119, 125) : os::white());
    QPointer<TLShareActivityViewController> self(this);
    // The block only closes the panel; the tile schedules its share itself once the block returns.
    tile->setShareActivityClicked([self] {
        if (self)
            self->dismissWithAnimation();
    });
    cell->contentView()->addSubview(tile);
    return cell;
}

void TLShareActivityViewController::show() {
    if (m_overlay.window() || m_dismissing)
        return;
    // The window must be open before showAnimation, which uses it without a check.
    m_overlay.open(this, view()->frame());
    os::NotificationCenter::defaultCenter().addObserver(
        os::DeviceOrientationSource::didChangeNotification,
        [this](const os::Notification&) { willRotateToInterfaceOrientation(0); }, this);
    showAnimation();
}

// Takes the laid-out frame as the end position and starts from the screen's bottom edge: in
// portrait on a height of 667 the sheet rises from y 667 to 373.
void TLShareActivityViewController::showAnimation() {
    m_overlay.window()->setHidden(false);
    const os::Rect shown = m_containerView->frame();
    const double h = view()->bounds().height();
    m_containerView->setFrame(os::Rect(shown.x(), h, shown.width(), shown.height()));
    QPointer<os::View> sheet = m_containerView;
    os::animateWithSpring(0.5, 0, 1.0, 0, os::AnimationOptionCurveLinear, [sheet, shown] {
        if (sheet)
            sheet->setFrame(shown);
    });
}

void TLShareActivityViewController::cancelButtonClick() { dismissWithAnimation(); }

void TLShareActivityViewController::willRotateToInterfaceOrientation(double) {
    // Does nothing unless the panel's window is open.
    if (m_overlay.window())
        dismissWithAnimation();
}

void TLShareActivityViewController::dismissWithAnimation() {
    if (m_dismissing)
        return;
    // Set before anything else so that a second trigger during the animation, such as a tap and
    // then a rotation, can't start another teardown.
    m_dismissing = true;
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    const os::Rect frame = m_containerView->frame();
    const double h = view()->bounds().height();
    QPointer<TLShareActivityViewController> self(this);
    // Takes 0.3 seconds, less than the 0.7 a tapped tile waits, so the sheet is meant to be gone
    // before the share starts. If the panel is destroyed meanwhile, both blocks do nothing.
    os::animateWithSpring(
        0.3, 0, 0.9, 0, os::AnimationOptionCurveLinear,
        [self, frame, h] {
            if (!self)
                return;
            self->m_containerView->setFrame(os::Rect(frame.x(), h, frame.width(), frame.height()));
            self->view()->setAlpha(0);
        },
        [self](bool) {
            if (self)
                self->tearDownWindow();
        });
}

// Detaches the tiles before their cells are deleted, because a cell would take the tiles it holds
// with it.
void TLShareActivityViewController::tearDownWindow() {
    // The tiles stay the panel's until it goes (its destructor deletes them).
    for (const QPointer<TLShareActivity>& tile : m_shareActivityItems) {
        if (tile && tile->superview())
            tile->removeFromSuperview();
    }
    if (m_cancelButton)
        m_cancelButton->removeFromSuperview();
    if (m_collectionView)
        m_collectionView->removeFromSuperview();
    if (m_containerView)
        m_containerView->removeFromSuperview();
    for (os::View* gone : {static_cast<os::View*>(m_cancelButton.data()), static_cast<os::View*>(m_collectionView.data()),
                           static_cast<os::View*>(m_containerView.data())}) {
        // Deletion waits for the event loop, as this can run while one of these views is still
        // handling the event that closed the panel.
        if (gone)
            gone->deleteLater();
    }
    m_overlay.close();
}
