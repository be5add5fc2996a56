/*
 * Lays out the emotion panel and keeps its three parts in step. A reload asks the data source for
 * the sets, hands them to the bar, keeps the selected set and derives the page count and tiles
 * from it. The collection view's callbacks then read that kept set and do not ask the data source
 * again. A tap in the bar changes the selected index and reloads; a tap on a tile goes out to the
 * delegate.
 */
#include "ChatKit/QVEmotionManagerView.h"

#include "ChatKit/QVPanelPaging.h"
#include "os/ui/Color.h"
#include "os/ui/Screen.h"

QVEmotionManagerView::QVEmotionManagerView(const os::Rect& frame) : os::View(frame) { setup(); }

QVEmotionManagerView::~QVEmotionManagerView() {
    // The collection view may still exist after this body has run, when the parts of this object
    // that answer its calls are gone, so both pointers are cleared while the object is whole. The
    // view may also have been deleted earlier, hence the check.
    if (m_emotionCollectionView) {
        m_emotionCollectionView->setDelegate(nullptr);
        m_emotionCollectionView->setDataSource(nullptr);
    }
}

int QVEmotionManagerView::emotionsPerPage() {
    return os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad ? 20 : 8;
}

void QVEmotionManagerView::setup() {
    setAutoresizingMask(os::AutoresizingFlexibleWidth);
    const QColor background = os::rgbF(0.961, 0.961, 0.961);
    setBackgroundColor(background);
    // Has to be set before the bar is made below, since the bar's constructor decides from it
    // whether to build the store button.
    m_isShowEmotionStoreButton = true;
    const double width = bounds().width();
    // The tiles get what the two fixed strips leave: a height of 216 gives 216 - 38 - 36 = 142. A
    // panel lower than 74 gives 0, not a negative height.
    const double tilesHeight = std::max(0.0, bounds().height() - kPageControlHeight - kSectionBarHeight);
    if (!m_emotionCollectionView) {
        m_emotionCollectionView = new os::CollectionView(os::Rect(0, 0, width, tilesHeight),
                                                         std::make_unique<QVEmotionCollectionViewFlowLayout>());
        m_emotionCollectionView->setBackgroundColor(background);
        m_emotionCollectionView->registerClass<QVEmotionCollectionViewCell>(QVEmotionCollectionViewCell::kIdentifier);
        m_emotionCollectionView->setPagingEnabled(true);
        m_emotionCollectionView->setShowsHorizontalScrollIndicator(false);
        m_emotionCollectionView->setShowsVerticalScrollIndicator(false);
        m_emotionCollectionView->setDelegate(this);
        m_emotionCollectionView->setDataSource(this);
        addSubview(m_emotionCollectionView);
    }
    if (!m_emotionPageControl) {
        m_emotionPageControl = new os::PageControl(os::Rect(0, tilesHeight, width, kPageControlHeight));
        m_emotionPageControl->setCurrentPageIndicatorTintColor(os::rgbF(0.471, 0.471, 0.471));
        m_emotionPageControl->setPageIndicatorTintColor(os::rgbF(0.678, 0.678, 0.678));
        m_emotionPageControl->setBackgroundColor(background);
        m_emotionPageControl->setHidesForSinglePage(true);
        m_emotionPageControl->setDefersCurrentPageDisplay(true);
        addSubview(m_emotionPageControl);
    }
    if (!m_emotionSectionBar) {
        m_emotionSectionBar =
            new QVEmotionSectionBar(os::Rect(0, tilesHeight + kPageControlHeight, width, kSectionBarHeight),
                                    m_isShowEmotionStoreButton);
        m_emotionSectionBar->setAutoresizingMask(os::AutoresizingFlexibleWidth);
        m_emotionSectionBar->setBackgroundColor(os::rgbF(0.886, 0.886, 0.886));
        m_emotionSectionBar->setDelegate(this);
        addSubview(m_emotionSectionBar);
    }
}

void QVEmotionManagerView::didMoveToSuperview() {
    os::View::didMoveToSuperview();
    // This also runs when the view leaves its superview; there is nothing to load then.
    if (superview())
        reloadData();
}

void QVEmotionManagerView::reloadData() {
    if (!m_dataSource)
        return;
    // Returning here leaves the bar, the page count and the tiles as they were.
    if (m_dataSource->numberOfEmotionManagers() <= 0)
        return;
    // The list goes in first because the bar's reload builds its buttons from the list it holds.
    m_emotionSectionBar->setEmotionManagers(m_dataSource->emotionManagersAtManager());
    m_emotionSectionBar->reloadData();
    // No set there (null) shows no tiles.
    m_shownManager = m_dataSource->emotionManagerForColumn(int(m_selectedIndex));
    const int count = m_shownManager ? int(m_shownManager->emotions.size()) : 0;
    const int perPage = emotionsPerPage();
    // Rounds up: with 8 to a page, 16 emotions make 2 pages, 17 make 3, and an empty set makes 0.
    m_emotionPageControl->setNumberOfPages(count / perPage + (count % perPage ? 1 : 0));
    m_emotionCollectionView->reloadData();
}

int QVEmotionManagerView::numberOfItemsInSection(os::CollectionView*, int) {
    return m_shownManager ? int(m_shownManager->emotions.size()) : 0;
}

os::CollectionViewCell* QVEmotionManagerView::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                     const os::IndexPath& indexPath) {
    auto* cell = static_cast<QVEmotionCollectionViewCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(QVEmotionCollectionViewCell::kIdentifier, indexPath));
    // The row is checked against the kept set, which may be null.
    if (cell && m_shownManager && indexPath.row < m_shownManager->emotions.size())
        cell->setEmotion(m_shownManager->emotions[indexPath.row]);
    return cell;
}

void QVEmotionManagerView::didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) {
    if (!m_delegate || !m_shownManager || indexPath.row < 0 || indexPath.row >= m_shownManager->emotions.size())
        return;
    m_delegate->didSelecteEmotion(m_shownManager->emotions[indexPath.row], indexPath);
}

void QVEmotionManagerView::scrollViewDidEndDecelerating(os::ScrollView* scrollView) {
    // The indicator moves when a swipe has come to rest, not while the tiles are still sliding.
    m_emotionPageControl->setCurrentPage(QVPageForScrollView(scrollView));
}

void QVEmotionManagerView::didSelecteEmotionManager(const std::shared_ptr<QVEmotionManager>&, int section) {
    // Only the index is kept; the set passed in is ignored, as reloadData() fetches it from the
    // data source by this index.
    m_selectedIndex = section;
    m_emotionPageControl->setCurrentPage(0);
    reloadData();
}
