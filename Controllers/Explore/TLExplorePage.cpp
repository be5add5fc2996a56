/*
 * Lays out a collection view in which the fixed sections come first and each column follows as a
 * section of its own, so a column's index is its section less the number of fixed ones. Loading
 * the view registers the cells, makes the banner and the fixed views, and then requests data;
 * cached banners show first and a non-empty reply replaces them. The collection view asks this
 * page for counts, cells, headers and sizes, and the page passes column questions to its subclass.
 * The banner is a single view that its cell takes in when first asked for.
 */
#include "Controllers/Explore/TLExplorePage.h"

#include "Controllers/Explore/TLExploreHeaderView.h"
#include "Helpers/TLDataCache.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PageControl.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"

TLExplorePage::TLExplorePage(QStringList fixedSectionIdentifiers)
    : m_fixedSectionIdentifiers(std::move(fixedSectionIdentifiers)) {
    tabBarItem()->setTitle(tr("课程"));
    tabBarItem()->setImage(tl_explore::untintedImage(QStringLiteral("ExploreIcon")));
    tabBarItem()->setSelectedImage(tl_explore::untintedImage(QStringLiteral("ExploreIconSelected")));
}

// The views can outlive this destructor's body, so the callbacks that point back here are cut
// first. The banner is deleted only when no cell took it in; otherwise the cell's view tree owns
// it.
TLExplorePage::~TLExplorePage() {
    if (m_bannerView) {
        m_bannerView->setTapHandler(nullptr);
        if (!m_bannerView->superview())
            delete m_bannerView.data();
    }
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

unsigned TLExplorePage::supportedInterfaceOrientations() const { return os::InterfaceOrientationMaskPortrait; }

void TLExplorePage::loadView() {
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setScrollDirection(os::CollectionViewScrollDirection::Vertical);
    m_collectionView = new os::CollectionView(os::Screen::main().bounds(), std::move(layout));
    m_collectionView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_collectionView->setBackgroundColor(os::white());
    m_collectionView->setAlwaysBounceVertical(true);
    setView(m_collectionView);
}

void TLExplorePage::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    // Each fixed section gets an identifier of its own, so a reused cell that already holds one
    // section's view is not handed to another.
    for (const QString& identifier : m_fixedSectionIdentifiers)
        m_collectionView->registerClass<os::CollectionViewCell>(identifier);
    registerColumnCells(m_collectionView);
    m_collectionView->registerClassForSupplementaryViewOfKind<TLExploreHeaderView>(
        os::kCollectionElementKindSectionHeader, kCategoryHeaderIdentifier);
    m_collectionView->registerClassForSupplementaryViewOfKind<TLExploreFooterView>(
        os::kCollectionElementKindSectionFooter, kCategoryFooterIdentifier);

    m_refreshHeader = new os::RefreshHeader([this] { requestPageData(); });
    m_refreshHeader->lastUpdatedLabel()->setHidden(true);
    m_refreshHeader->stateLabel()->setHidden(true);
    m_refreshHeader->attachTo(m_collectionView);

    const double width = os::Screen::main().bounds().width();
    // At a screen width of 375 the banner is 150 high; sizeForItemAtIndexPath takes the cell's
    // size from this frame.
    m_bannerView = new os::CyclingBanner(os::Rect(0, 0, width, width / 2.5));
    m_bannerView->pageControl()->setIndicatorDiameter(10);
    m_bannerView->pageControl()->setPageIndicatorTintColor(os::white(0.3));
    m_bannerView->pageControl()->setCurrentPageIndicatorTintColor(os::white());
    m_bannerView->setTapHandler([this](int index) { bannerTapped(index); });
    makeFixedSectionViews(width);

    // Comes last because the first request fills the banner from the cache at once and asks the
    // subclass for columns, which may fill the fixed views made above.
    requestPageData();
}

void TLExplorePage::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // Read again at each appearance, so a setting that changed while another page was in front
    // takes effect; the headers' links use the value at the tap.
    m_shouldShowStudentNum = tl_explore::shouldShowStudentNumSetting();
}

void TLExplorePage::setBannersData(BannerList banners) {
    m_bannersData = std::move(banners);
    QList<QUrl> urls;
    // A null banner still adds an empty address, so a position in the carousel stays the same
    // position in m_bannersData, which bannerTapped relies on.
    for (const auto& banner : m_bannersData)
        urls.append(QUrl(banner ? banner->url : QString()));
    if (m_bannerView)
        m_bannerView->setImageURLs(urls);
}

// Also runs on each pull to refresh. The columns are requested without waiting for the banner
// reply, and ending the refresh is left to requestColumns.
void TLExplorePage::requestPageData() {
    TLDataCache* cache = TLDataCache::sharedCache();
    setBannersData(tl_explore::listFromArchive<TLBannerData>(cache->cachedDataWithKey(kBannersCacheKey)));
    QPointer<TLExplorePage> self(this);
    TLBannerData::requestBannerDataWithCallback([self](std::optional<BannerList> banners, std::optional<os::Error>) {
        // The reply can arrive after the page is gone. A failed or empty reply leaves both the
        // shown banners and the cache as they were.
        if (!self || !banners || banners->isEmpty())
            return;
        // Archived first, because the list is moved from right after.
        TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*banners), kBannersCacheKey, [] {});
        self->setBannersData(std::move(*banners));
    });
    requestColumns();
}

void TLExplorePage::endRefreshing() {
    if (m_refreshHeader)
        m_refreshHeader->endRefreshing();
}

void TLExplorePage::reloadColumns() {
    if (m_collectionView)
        m_collectionView->reloadData();
}

void TLExplorePage::push(os::ViewController* page) { tl_explore::pushHidingTabBar(navigationController(), page); }

void TLExplorePage::bannerTapped(int index) {
    // Null entries are kept in the list, so a valid position can still have no banner to open.
    if (index < 0 || index >= m_bannersData.size() || !m_bannersData.at(index))
        return;
    const TLBannerData& banner = *m_bannersData.at(index);
    // Counted before the target is known, so a tap that opens nothing is counted too.
    tl_explore::countBannerTap(index, banner.action);
    const tl_explore::BannerTarget target = tl_explore::bannerTarget(banner.action, banner.params);
    switch (target.kind) {
    case tl_explore::BannerTarget::Nothing:
        return;
    case tl_explore::BannerTarget::Course:
    case tl_explore::BannerTarget::CourseSet:
    case tl_explore::BannerTarget::Classroom:
        openBannerPage(target);
        return;
    case tl_explore::BannerTarget::WebPage:
        tl_explore::pushWebPage(navigationController(), target.address);
        return;
    }
}

// Null for the sections past the first unless a subclass overrides this; such a section then gets
// an empty cell of zero size.
os::View* TLExplorePage::fixedSectionView(int section) const {
    return section == 0 ? m_bannerView.data() : nullptr;
}

std::optional<TLExplorePage::Column> TLExplorePage::columnOfSection(int section) const {
    // With two fixed sections, section 3 is column 1, while section 1 gives -1 and so no column.
    const int index = section - fixedSections();
    return index >= 0 && index < numberOfColumns() ? columnAt(index) : std::nullopt;
}

// ---- Collection view --------------------------------------------------------------

int TLExplorePage::numberOfSectionsInCollectionView(os::CollectionView*) {
    return numberOfColumns() + fixedSections();
}

int TLExplorePage::numberOfItemsInSection(os::CollectionView*, int section) {
    if (section < fixedSections())
        return 1;
    return columnOfSection(section) ? numberOfItemsInColumn(section - fixedSections()) : 0;
}

os::CollectionViewCell* TLExplorePage::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                              const os::IndexPath& indexPath) {
    if (indexPath.section < fixedSections()) {
        os::CollectionViewCell* cell = collectionView->dequeueReusableCellWithReuseIdentifier(
            m_fixedSectionIdentifiers.at(indexPath.section), indexPath);
        os::View* shown = fixedSectionView(indexPath.section);
        // The view is added once and then travels with its cell through reuse.
        if (shown && !shown->superview())
            cell->contentView()->addSubview(shown);
        return cell;
    }
    return cellForColumnItem(collectionView, indexPath, indexPath.section - fixedSections());
}

os::CollectionReusableView* TLExplorePage::viewForSupplementaryElementOfKind(os::CollectionView* collectionView,
                                                                             const QString& kind,
                                                                             const os::IndexPath& indexPath) {
    const bool fixed = indexPath.section < fixedSections();
    if (kind == os::kCollectionElementKindSectionFooter) {
        // Must agree with referenceSizeForFooterInSection, which gives this section the same
        // height.
        if (fixed && fixedSectionFooterHeight(indexPath.section) <= 0)
            return nullptr;
        return collectionView->dequeueReusableSupplementaryViewOfKind(kind, kCategoryFooterIdentifier, indexPath);
    }
    if (fixed)
        return nullptr;
    // The cast holds because viewDidLoad registers TLExploreHeaderView under this identifier.
    auto* header = static_cast<TLExploreHeaderView*>(
        collectionView->dequeueReusableSupplementaryViewOfKind(kind, kCategoryHeaderIdentifier, indexPath));
    if (const std::optional<Column> column = columnOfSection(indexPath.section)) {
        header->setHeaderTitleString(column->title);
        QPointer<TLExplorePage> self(this);
        // The column is copied into the action, so the link keeps working from its own data if the
        // columns are reloaded; the page is held weakly because a header may outlive it.
        header->setMoreAction([self, column = *column] {
            if (self)
                tl_explore::openColumnMore(self->navigationController(), column.type, column.categoryId,
                                           column.orderType, self->m_shouldShowStudentNum);
        });
    }
    return header;
}

void TLExplorePage::didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) {
    // Taps on fixed sections end here; the banner reports its own through its tap handler.
    if (columnOfSection(indexPath.section))
        didSelectColumnItem(indexPath.section - fixedSections(), indexPath.item());
}

std::optional<os::Size> TLExplorePage::sizeForItemAtIndexPath(os::CollectionView* collectionView,
                                                              os::CollectionViewLayout*,
                                                              const os::IndexPath& indexPath) {
    if (indexPath.section < fixedSections()) {
        os::View* shown = fixedSectionView(indexPath.section);
        return shown ? shown->frame().size : os::Size();
    }
    const std::optional<Column> column = columnOfSection(indexPath.section);
    return tl_explore::columnItemSize(collectionView->bounds().width(),
                                      os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad,
                                      column && column->type == tl_explore::kClassroomType);
}

std::optional<os::EdgeInsets> TLExplorePage::insetForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                                   int section) {
    return tl_explore::sectionInset(section < fixedSections());
}

std::optional<double> TLExplorePage::minimumLineSpacingForSectionAtIndex(os::CollectionView*,
                                                                        os::CollectionViewLayout*, int section) {
    return tl_explore::sectionLineSpacing(section < fixedSections());
}

std::optional<double> TLExplorePage::minimumInteritemSpacingForSectionAtIndex(os::CollectionView*,
                                                                             os::CollectionViewLayout*, int) {
    // The gap between cards comes from the width columnItemSize leaves over, not from this
    // minimum.
    return 0.0;
}

std::optional<os::Size> TLExplorePage::referenceSizeForHeaderInSection(os::CollectionView* collectionView,
                                                                       os::CollectionViewLayout*, int section) {
    return os::Size(collectionView->bounds().width(), tl_explore::sectionHeaderHeight(section < fixedSections()));
}

// A column keeps 20 points below it, the last none.
std::optional<os::Size> TLExplorePage::referenceSizeForFooterInSection(os::CollectionView* collectionView,
                                                                       os::CollectionViewLayout*, int section) {
    const double width = collectionView->bounds().width();
    if (section < fixedSections())
        return os::Size(width, fixedSectionFooterHeight(section));
    // Counts the fixed sections too: with one of them and three columns the sections run from 0 to
    // 3, and section 3 gets no footer height.
    const bool last = section == numberOfSectionsInCollectionView(collectionView) - 1;
    return os::Size(width, last ? 0 : 20);
}
