/*
 * Shows a sideways-scrolling grid of fixed categories and opens the chosen one's course list as a
 * web page. The constructor turns the category table into entries of image name, title and
 * address, which the collection view's callbacks read by item index. The scroll callbacks treat
 * the grid as two pages: they compare the current offset with m_offer and hand larger moves to
 * scrollToNextPage. m_offer is renewed only when an animated scroll ends, so until then moves are
 * still measured from the previous resting place.
 */
#include "Controllers/Explore/TLCClassifyView.h"

#include "Controllers/Explore/TLClassifyItemCell.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewController.h"

namespace {

const QString kCellID = QStringLiteral("CellID");

struct Category {
    const char* image;
    const char* title;
    const char* categoryId;
};

// The order here is the order of the items, and an entry's position is its item index.
// scrollToNextPage aims at item 9, so the table has to keep at least ten entries.
constexpr Category kCategories[] = {
    {"CFA_Icon", "CFA", "201"},
    {"Bank_Icon", "银行从业", "161"},
    {"FRM_Icon", "FRM", "205"},
    {"Fund_Icon", "基金从业", "162"},
    {"ACCA_Icon", "ACCA", "172"},
    {"Security_Icon", "证券从业", "163"},
    {"CIMA_Icon", "CIMA", "206"},
    {"Futures_Icon", "期货从业", "164"},
    {"IntermediateEconomist_Icon", "中级经济师", "216"},
    {"Perspective_Icon", "透视金融圈", "131"},
    {"ChFP_Icon", "ChFP", "165"},
    {"Retail_Icon", "零售金融", "150"},
};

// A drag released further than this from the last resting offset snaps;
// once momentum carries it, a smaller move does.
constexpr double kDragSnapDistance = 20;
constexpr double kDecelerationSnapDistance = 10;

}  // namespace

TLCClassifyView::TLCClassifyView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::white());
    const double width = frame.width();
    // In a width of 375 a side is 76.25. The left inset, four cells and three gaps take 365, and a
    // fifth column would begin at 380, just past the edge, so four columns show at rest.
    const double side = (width - 70) / 4;
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setScrollDirection(os::CollectionViewScrollDirection::Horizontal);
    layout->setItemSize(os::Size(side, side));
    layout->setSectionInset(os::EdgeInsets(15, 15, 15, 15));
    layout->setMinimumLineSpacing(15);
    layout->setMinimumInteritemSpacing(0);

    m_collectionView = new os::CollectionView(os::Rect(0, 0, width, frame.height() - 10), std::move(layout));
    m_collectionView->setBackgroundColor(os::white());
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->registerClass<TLClassifyItemCell>(kCellID);
    addSubview(m_collectionView);

    for (const Category& category : kCategories) {
        // The positions matter: cells read 0 and 1, a tap reads 2. The address is fixed here, so a
        // base address changed later does not reach a view already built.
        m_dataArray.append({QString::fromUtf8(category.image), QString::fromUtf8(category.title),
                            getClassifyUrlWithCategoryId(QString::fromUtf8(category.categoryId))});
    }

    // Sits in the strip of 10 left free below the collection view, and takes its width from the
    // screen rather than from the frame.
    m_pageControl = new os::PageControl(
        os::Rect(0, m_collectionView->frame().maxY(), os::Screen::main().bounds().width(), 2));
    m_pageControl->setNumberOfPages(2);
    m_pageControl->setCurrentPageIndicatorTintColor(os::rgb(255, 114, 0));
    addSubview(m_pageControl);
}

TLCClassifyView::~TLCClassifyView() {
    // The collection view may still exist while the rest of this object is torn down, and must not
    // call back into it.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

QString TLCClassifyView::getClassifyUrlWithCategoryId(const QString& categoryId) {
    // Both values go in with a single arg call, so a percent sequence inside the base address is
    // not mistaken for the second placeholder.
    return QStringLiteral("%1/mobile/main#/courselist/normal/?categoryId=%2&orderType=recommend&shouldShowStudentNum=1")
        .arg(TLConfig::sharedConfig()->apiBaseURLString(), categoryId);
}

int TLCClassifyView::numberOfItemsInSection(os::CollectionView*, int) { return int(m_dataArray.size()); }

os::CollectionViewCell* TLCClassifyView::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                const os::IndexPath& indexPath) {
    // The cast relies on TLClassifyItemCell being the class registered under kCellID in the
    // constructor; change both together.
    auto* cell = static_cast<TLClassifyItemCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(kCellID, indexPath));
    const QStringList& entry = m_dataArray.at(indexPath.item());
    cell->setClassifyImage(os::Image::named(entry.at(0)));
    cell->setClassifyTitle(entry.at(1));
    return cell;
}

void TLCClassifyView::didHighlightItemAtIndexPath(os::CollectionView* collectionView,
                                                  const os::IndexPath& indexPath) {
    if (os::CollectionViewCell* cell = collectionView->cellForItemAtIndexPath(indexPath))
        cell->setBackgroundColor(os::rgb(230, 230, 230));
}

void TLCClassifyView::didUnhighlightItemAtIndexPath(os::CollectionView* collectionView,
                                                    const os::IndexPath& indexPath) {
    if (os::CollectionViewCell* cell = collectionView->cellForItemAtIndexPath(indexPath))
        cell->setBackgroundColor(os::white());
}

void TLCClassifyView::didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) {
    // Without such a controller there is nowhere to push the page, and the tap does nothing. With
    // one, item 2 opens the list for categoryId 205.
    os::ViewController* owner = TLTools::viewControllerHasNavgation(this);
    if (!owner)
        return;
    tl_explore::pushWebPage(owner->navigationController(), m_dataArray.at(indexPath.item()).at(2));
}

void TLCClassifyView::scrollViewDidEndScrollingAnimation(os::ScrollView* scrollView) {
    m_offer = scrollView->contentOffset().x;
}

void TLCClassifyView::scrollViewWillBeginDecelerating(os::ScrollView* scrollView) {
    // Catches short flicks: from a resting offset of 0, a release at 15 is too little for the drag
    // limit of 20 but passes the limit of 10 here.
    if (std::abs(scrollView->contentOffset().x - m_offer) > kDecelerationSnapDistance)
        scrollToNextPage(scrollView);
}

void TLCClassifyView::scrollViewWillEndDragging(os::ScrollView* scrollView, os::Point, os::Point*) {
    if (std::abs(scrollView->contentOffset().x - m_offer) > kDragSnapDistance)
        scrollToNextPage(scrollView);
}

void TLCClassifyView::scrollToNextPage(os::ScrollView*) {
    if (!m_collectionView)
        return;
    // If the end of a drag and the start of its momentum both lead here, the second call still
    // compares with the old m_offer. An offset that remains on the same side of it therefore gives
    // the same target, item 9 for the second page or item 0 for the first.
    const bool towardsEnd = m_collectionView->contentOffset().x > m_offer;
    m_pageControl->setCurrentPage(towardsEnd ? 1 : 0);
    m_collectionView->scrollToItemAtIndexPath(os::IndexPath::forItem(towardsEnd ? 9 : 0, 0),
                                              os::CollectionViewScrollPosition::CenteredHorizontally, true);
}
