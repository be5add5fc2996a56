/*
 * Runs a title bar that opens a row of options, and a host that ties such a bar to a list. A tap
 * on the bar goes through dropDownMenu() to one of the two animation methods, which move the row
 * and the dimming layer and tell the delegate. The row asks the menu for its cells, and the menu
 * asks its data source for the titles; a choice sets the bar's title, reaches the delegate and
 * closes the row. m_isShow guards both animations and has to change after they are called. The
 * host serves as data source and delegate, and stops the list from scrolling while the row is
 * open.
 */
#include "Controllers/Common/TLDropFliterMenu.h"

#include "Controllers/Common/TLDropMenuCell.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Helpers/TLDisplayUtils.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

const QString kCellIdentifier = QStringLiteral("TLDropMenuCell");
constexpr double kAnimationDuration = 0.2;
constexpr double kOptionsRowDesignHeight = 50;
constexpr double kArrowWidth = 10;
constexpr double kArrowHeight = 6;
constexpr double kArrowGap = 5;

QColor textColor() { return os::rgb(43, 51, 59); }

// The bar's arrow: a small grey triangle pointing down.
os::Image arrowImage() {
    const double scale = os::Screen::main().scale();
    // At a scale of 2 the 10 by 6 point arrow is drawn on 20 by 12 pixels; passing the scale to
    // os::Image brings it back to its size in points.
    QImage pixels(int(std::ceil(kArrowWidth * scale)), int(std::ceil(kArrowHeight * scale)),
                  QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(pixels.width(), 0);
    path.lineTo(pixels.width() / 2.0, pixels.height());
    path.closeSubpath();
    painter.fillPath(path, os::rgb(113, 119, 125));
    painter.end();
    return os::Image(pixels, scale);
}

double screenWidth() { return os::Screen::main().bounds().width(); }
double screenHeight() { return os::Screen::main().bounds().height(); }

}  // namespace

TLDropFliterMenu::TLDropFliterMenu(const os::Rect& frame, const QString& firstItemTitle) : os::View(frame) {
    // Has to come first: it makes the label, the main view and the line constraint used by the
    // steps below.
    loadInterface();
    m_isShow = false;
    // The bar's bottom line is one device pixel.
    if (auto line = m_lineHeightConstraint.lock())
        line->setConstant(1 / os::Screen::main().scale());
    setTitle(firstItemTitle);
    // Outlets have their frames once loaded, as from an interface file.
    m_mainView->layoutIfNeeded();
    setUpOptionsRow();

    QPointer<TLDropFliterMenu> self(this);
    m_tapView->addGestureRecognizer(new os::TapGestureRecognizer([self](os::GestureRecognizer&) {
        if (self)
            self->dropDownMenu();
    }));
    // Without a parent until the first drop-down, which is why the destructor may have to delete
    // it.
    m_backgroundView = new os::View();
    m_backgroundView->addGestureRecognizer(new os::TapGestureRecognizer([self](os::GestureRecognizer&) {
        if (self)
            self->dismissMenu();
    }));
}

TLDropFliterMenu::~TLDropFliterMenu() {
    // The row and the dimming layer may live in the superview: they go with the menu.
    if (m_collectionView) {
        // Cut off first, because a row inside the bar is deleted only later, by the base class,
        // when the menu's own overrides can no longer be called.
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
        // A row whose parent is the menu is left to Qt, which deletes children with their parent;
        // deleting it by hand is needed just when it has another parent or none.
        if (m_collectionView->parent() != this)
            delete m_collectionView.data();
    }
    if (m_backgroundView && m_backgroundView->parent() != this)
        delete m_backgroundView.data();
}

// The bar as its interface file makes it: the title centred with the arrow
// at its right, a tap area over everything and a hairline at the bottom.
void TLDropFliterMenu::loadInterface() {
    using os::LayoutAttribute;
    using os::LayoutConstraint;
    using os::LayoutRelation;

    m_mainView = new os::View(bounds());
    m_mainView->setBackgroundColor(os::white());
    addSubview(m_mainView);

    m_menuTitleLabel = new os::Label();
    m_menuTitleLabel->setFont(os::systemFont(15));
    m_menuTitleLabel->setTextColor(textColor());
    m_mainView->addSubview(m_menuTitleLabel);

    m_arrowImageView = new os::ImageView(arrowImage());
    m_arrowImageView->setFrame({0, 0, kArrowWidth, kArrowHeight});
    m_mainView->addSubview(m_arrowImageView);

    m_lineView = new os::View();
    m_lineView->setBackgroundColor(os::rgb(216, 216, 216));
    m_mainView->addSubview(m_lineView);

    m_tapView = new os::View();
    // Added after the title, the arrow and the line so that it lies in front of them and gets the
    // taps.
    m_mainView->addSubview(m_tapView);

    // Ties the same attribute of two views together, with an optional offset.
    const auto pin = [](os::View* view, os::View* to, LayoutAttribute attribute, double constant = 0) {
        return LayoutConstraint::make(view, attribute, LayoutRelation::Equal, to, attribute, 1, constant);
    };
    auto lineHeight = LayoutConstraint::make(m_lineView, LayoutAttribute::Height, LayoutRelation::Equal, 1);
    // The member is weak and the local pointer ends with this function, so afterwards the
    // constraint lives only as long as something else holds it; users have to lock and check it.
    m_lineHeightConstraint = lineHeight;
    // The title sits (10 + 5) / 2 = 7.5 left of the centre, so that title, gap and arrow are
    // centred as a group. In a bar 375 wide, a title of 100 spans 130 to 230 and the arrow 235 to
    // 245, with their common middle at 187.5.
    LayoutConstraint::activate({
        pin(m_menuTitleLabel, m_mainView, LayoutAttribute::CenterX, -(kArrowWidth + kArrowGap) / 2),
        pin(m_menuTitleLabel, m_mainView, LayoutAttribute::CenterY),
        LayoutConstraint::make(m_arrowImageView, LayoutAttribute::Left, LayoutRelation::Equal, m_menuTitleLabel,
                               LayoutAttribute::Right, 1, kArrowGap),
        pin(m_arrowImageView, m_menuTitleLabel, LayoutAttribute::CenterY),
        LayoutConstraint::make(m_arrowImageView, LayoutAttribute::Width, LayoutRelation::Equal, kArrowWidth),
        LayoutConstraint::make(m_arrowImageView, LayoutAttribute::Height, LayoutRelation::Equal, kArrowHeight),
        pin(m_tapView, m_mainView, LayoutAttribute::Left),
        pin(m_tapView, m_mainView, LayoutAttribute::Right),
        pin(m_tapView, m_mainView, LayoutAttribute::Top),
        pin(m_tapView, m_mainView, LayoutAttribute::Bottom),
        pin(m_lineView, m_mainView, LayoutAttribute::Left),
        pin(m_lineView, m_mainView, LayoutAttribute::Right),
        pin(m_lineView, m_mainView, LayoutAttribute::Bottom),
        lineHeight,
    });
}

void TLDropFliterMenu::setUpOptionsRow() {
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    // No spacing, because sizeForItemAtIndexPath() shares out the whole width among the options.
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(0);
    const os::Rect f = frame();
    // Starts with no height at the bar's lower edge and is not yet in any superview; opening the
    // menu or setAlwaysShowMenu() places it.
    m_collectionView = new os::CollectionView(os::Rect(f.x(), f.maxY(), screenWidth(), 0), std::move(layout));
    m_collectionView->setBackgroundColor(os::white());
    m_collectionView->registerClass<TLDropMenuCell>(kCellIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->setBounces(false);
    m_collectionView->setScrollEnabled(false);
}

void TLDropFliterMenu::setTitle(const QString& title) {
    UILabelExtension::setText(m_menuTitleLabel, title, 15, -2);
    m_menuTitleLabel->setTextColor(textColor());
    // The arrow hangs on the title's right edge, so a title of another width needs a new measure
    // and a new layout.
    m_menuTitleLabel->invalidateIntrinsicContentSize();
    m_mainView->setNeedsLayout();
}

double TLDropFliterMenu::optionsRowHeight() const { return TLDisplayUtils::getHeight(kOptionsRowDesignHeight); }

void TLDropFliterMenu::setAlwaysShowMenu(bool alwaysShowMenu) {
    m_alwaysShowMenu = alwaysShowMenu;
    if (alwaysShowMenu) {
        // The row covers the bar and its tap area. Its frame is taken from the bounds at this
        // moment and does not follow a later resize.
        m_collectionView->setFrame(bounds());
        addSubview(m_collectionView);
        m_collectionView->reloadData();
    } else if (m_collectionView->superview() == this) {
        m_collectionView->removeFromSuperview();
    }
}

// The flag changes after the animation call because both animation methods return early on it: set
// beforehand, it would make them do nothing. It also means that a delegate told of the opening
// still reads isShow() as false. Code that calls the animation methods directly has to keep the
// flag itself.
void TLDropFliterMenu::dropDownMenu() {
    if (m_isShow) {
        dismissAnimation();
        m_isShow = false;
    } else {
        dropDownAnimation();
        m_isShow = true;
    }
}

// On a closed menu this has no effect, and the delegate is not told.
void TLDropFliterMenu::dismissMenu() {
    dismissAnimation();
    m_isShow = false;
}

void TLDropFliterMenu::needDismissMenu() { dismissMenu(); }

void TLDropFliterMenu::dropDownAnimation() {
    if (m_isShow)
        return;
    ++m_showCount;
    // The row and the layer go into the bar's superview, so they are placed in the same
    // coordinates as the bar's frame: a bar at y 64 and 50 high puts them at 114.
    const double top = frame().maxY();
    m_collectionView->setFrame({0, top, screenWidth(), 0});
    m_backgroundView->setFrame({0, top, screenWidth(), screenHeight()});
    m_backgroundView->setBackgroundColor(os::rgb(0, 0, 0, 0.2));
    m_collectionView->reloadData();
    if (os::View* parent = superview()) {
        // The layer goes in before the row, so that the row lies in front of it and takes its own
        // taps.
        parent->addSubview(m_backgroundView);
        parent->addSubview(m_collectionView);
    }
    QPointer<TLDropFliterMenu> self(this);
    const double height = optionsRowHeight();
    os::animate(kAnimationDuration, [self, top, height] {
        if (!self)
            return;
        // Half a turn is added to the present transform on opening and again on closing, so the
        // pair brings the arrow back to where it was.
        self->m_arrowImageView->setTransform(self->m_arrowImageView->transform() * os::View::rotation(std::numbers::pi));
        self->m_collectionView->setFrame({0, top, screenWidth(), height});
    });
    // Told as soon as the animation has been requested, without waiting for a completion callback.
    if (m_delegate)
        m_delegate->didClickedMenuTitleAtMenu(this);
}

void TLDropFliterMenu::dismissAnimation() {
    if (!m_isShow)
        return;
    QPointer<TLDropFliterMenu> self(this);
    const double top = frame().maxY();
    // Remembers which opening is being closed. If the first opening is closed with 1 and the menu
    // is opened again before the animation ends, the count is 2, and the completion below leaves
    // the row and the layer alone.
    const int showCount = m_showCount;
    os::animate(
        kAnimationDuration,
        [self, top] {
            if (!self)
                return;
            self->m_arrowImageView->setTransform(self->m_arrowImageView->transform() *
                                                 os::View::rotation(std::numbers::pi));
            const os::Rect row = self->m_collectionView->frame();
            self->m_collectionView->setFrame({row.x(), top, row.width(), 0});
            self->m_backgroundView->setBackgroundColor(os::clearColor());
        },
        [self, showCount](bool) {
            // A drop-down opened again before the end keeps its row.
            if (!self || self->m_showCount != showCount)
                return;
            // A row that has been moved inside the bar in the meantime stays there; the layer goes
            // in either case.
            if (self->m_collectionView->superview() != self.data())
                self->m_collectionView->removeFromSuperview();
            self->m_backgroundView->removeFromSuperview();
        });
    if (m_delegate)
        m_delegate->dismissMenu();
}

// The options row.

int TLDropFliterMenu::numberOfItemsInSection(os::CollectionView*, int) {
    // No data source, or a negative count from one, gives an empty row.
    return m_dataSource ? std::max(0, m_dataSource->numberOfRowsInMenu()) : 0;
}

os::CollectionViewCell* TLDropFliterMenu::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                 const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLDropMenuCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    cell->setBackgroundColor(os::rgb(246, 246, 246));
    const QString title = m_dataSource ? m_dataSource->menuTitleForRowAtIndexPath(this, indexPath) : QString();
    cell->textLabel()->setText(title);
    // The option in force is found by its text, so a bar title that matches no option leaves all
    // of them unselected.
    cell->setSelected(title == m_menuTitleLabel->text());
    return cell;
}

std::optional<os::Size> TLDropFliterMenu::sizeForItemAtIndexPath(os::CollectionView* collectionView,
                                                                 os::CollectionViewLayout*, const os::IndexPath&) {
    // Three options in a row 375 wide get 125 each; the minimum of 1 avoids a division by zero in
    // an empty row.
    const int count = std::max(1, collectionView->numberOfItemsInSection(0));
    const os::Size row = collectionView->frame().size;
    return os::Size{row.width / count, row.height};
}

std::optional<os::EdgeInsets> TLDropFliterMenu::insetForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                                       int) {
    return os::EdgeInsets{};
}

bool TLDropFliterMenu::shouldSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath&) {
    return m_delegate && m_delegate->respondsToDidSelectRow();
}

void TLDropFliterMenu::didSelectItemAtIndexPath(os::CollectionView* collectionView, const os::IndexPath& indexPath) {
    if (!m_delegate || !m_delegate->respondsToDidSelectRow())
        return;
    // The title changes before the delegate is called, so the delegate already finds the new one
    // on the bar.
    if (m_dataSource)
        setTitle(m_dataSource->menuTitleForRowAtIndexPath(this, indexPath));
    // The delegate may destroy the menu while handling the choice; after that no member may be
    // touched, hence the check.
    QPointer<TLDropFliterMenu> self(this);
    m_delegate->menuDidSelectRowAtIndexPath(this, indexPath);
    if (!self)
        return;
    dismissMenu();
    // An always shown row is not rebuilt by opening, so it is reloaded here to move the selection
    // to the new title.
    if (m_alwaysShowMenu)
        collectionView->reloadData();
}

// ---- TLDropFliterMenuHost ------------------------------------------------------------

TLDropFliterMenuHost::~TLDropFliterMenuHost() {
    // The menu keeps plain pointers to the host and may outlive it, so they are cleared here.
    if (m_menu) {
        m_menu->setDataSource(nullptr);
        m_menu->setDelegate(nullptr);
    }
}

TLDropFliterMenu* TLDropFliterMenuHost::makeFilterMenu(const QString& title) {
    const double height = TLDisplayUtils::getHeight(50);
    auto* menu = new TLDropFliterMenu(os::Rect(0, 0, os::Screen::main().bounds().width(), height), title);
    menu->setDelegate(this);
    menu->setDataSource(this);
    // The former menu is only cut off, not deleted: it may still be in use elsewhere, but it no
    // longer gets options from this host or reports to it.
    if (m_menu) {
        m_menu->setDataSource(nullptr);
        m_menu->setDelegate(nullptr);
    }
    // Held without ownership. The new menu has no superview yet, so the caller has to place it and
    // see to its lifetime.
    m_menu = menu;
    return menu;
}

void TLDropFliterMenuHost::didClickedMenuTitleAtMenu(TLDropFliterMenu*) {
    if (os::ScrollView* list = filterMenuList())
        list->setScrollEnabled(false);
}

// The delegate callback for a closed menu, not a command to close one. It turns scrolling on
// whatever the setting was before the menu opened; a host without a list skips it.
void TLDropFliterMenuHost::dismissMenu() {
    if (os::ScrollView* list = filterMenuList())
        list->setScrollEnabled(true);
}
