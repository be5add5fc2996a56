#pragma once

#include "os/ui/CollectionReusableView.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/CollectionViewLayout.h"
#include "os/ui/IndexPath.h"
#include "os/ui/IndexPathUpdates.h"
#include "os/ui/ReusePool.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TouchSelection.h"
#include "os/ui/VisibleCells.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace os {

class CollectionView;

// Where scrollToItemAtIndexPath puts the item (None: as little scrolling as shows it).
enum class CollectionViewScrollPosition {
    None,
    Top,
    CenteredVertically,
    Bottom,
    Left,
    CenteredHorizontally,
    Right,
};

// Where the items come from. Only the item count and the cells are required.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView*) { return 1; }
    virtual int numberOfItemsInSection(CollectionView* collectionView, int section) = 0;
    // A cell for the item: usually dequeueReusableCellWithReuseIdentifier()
    // configured for it. The collection view takes ownership.
    virtual CollectionViewCell* cellForItemAtIndexPath(CollectionView* collectionView,
                                                       const IndexPath& indexPath) = 0;
    // A section header or footer (kind kCollectionElementKindSectionHeader
    // or ...Footer, index path (section, 0)): usually
    // dequeueReusableSupplementaryViewOfKind(). Null: none shows.
    virtual CollectionReusableView* viewForSupplementaryElementOfKind(CollectionView*, const QString& /*kind*/,
                                                                      const IndexPath&) {
        return nullptr;
    }
};

// What the collection view asks and tells about its items; every call has
// a default. (Flow layouts ask more: CollectionViewDelegateFlowLayout.)
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView*, const IndexPath&) { return true; }
    virtual void didHighlightItemAtIndexPath(CollectionView*, const IndexPath&) {}
    virtual void didUnhighlightItemAtIndexPath(CollectionView*, const IndexPath&) {}
    virtual bool shouldSelectItemAtIndexPath(CollectionView*, const IndexPath&) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView*, const IndexPath&) {}
    virtual bool shouldDeselectItemAtIndexPath(CollectionView*, const IndexPath&) { return true; }
    virtual void didDeselectItemAtIndexPath(CollectionView*, const IndexPath&) {}

    virtual void willDisplayCell(CollectionView*, CollectionViewCell*, const IndexPath&) {}
    virtual void didEndDisplayingCell(CollectionView*, CollectionViewCell*, const IndexPath&) {}
    virtual void willDisplaySupplementaryView(CollectionView*, CollectionReusableView*, const QString& /*kind*/,
                                              const IndexPath&) {}
    virtual void didEndDisplayingSupplementaryView(CollectionView*, CollectionReusableView*,
                                                   const QString& /*kind*/, const IndexPath&) {}
};

// A scrolling grid of items in sections, over a scroll view; the sibling
// of TableView. It holds no items itself: it asks its data source for
// counts and a cell per item, and its layout (it owns one, usually a
// CollectionViewFlowLayout) where each goes. Only the items in view exist
// as cells; a cell that scrolls out goes into a pool by reuse identifier,
// from which dequeueReusableCellWithReuseIdentifier() hands it out again.
// Section headers and footers work the same way per kind.
//
// The layout is computed lazily: at the next layout pass (before paint, or
// layoutIfNeeded()), after reloadData(), updates, or a change of size.
// contentSize() follows the layout; observers added with
// addContentSizeObserver() hear of each change with the old and new size.
//
// Tapping an item highlights it while the finger is down and selects it on
// lift (single selection; a second tap on a selected item keeps it
// selected; with multiple selection a tap toggles).
class CollectionView : public ScrollView {
    Q_OBJECT
public:
    using ContentSizeObserver = std::function<void(Size oldSize, Size newSize)>;

    // Takes ownership of the layout (null: a default flow layout).
    explicit CollectionView(const Rect& frame = {}, std::unique_ptr<CollectionViewLayout> layout = nullptr);
    ~CollectionView() override;

    CollectionViewLayout* collectionViewLayout() const { return m_layout.get(); }
    void setCollectionViewLayout(std::unique_ptr<CollectionViewLayout> layout);

    CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* delegate() const { return m_collectionDelegate; }
    void setDelegate(CollectionViewDelegate* delegate);

    // Selection: on by default; multiple selection off by default.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);

    // Registration: the factory makes a cell (or supplementary view)
    // whenever the pool of its identifier is empty.
    void registerClass(CollectionViewCellFactory factory, const QString& identifier);
    template <typename Cell>
    void registerClass(const QString& identifier) {
        registerClass([](const QString&) -> CollectionViewCell* { return new Cell(); }, identifier);
    }
    void registerClassForSupplementaryViewOfKind(CollectionReusableViewFactory factory, const QString& kind,
                                                 const QString& identifier);
    template <typename SupplementaryView>
    void registerClassForSupplementaryViewOfKind(const QString& kind, const QString& identifier) {
        registerClassForSupplementaryViewOfKind(
            [](const QString&) -> CollectionReusableView* { return new SupplementaryView(); }, kind, identifier);
    }
    // A pooled or newly made cell of a registered identifier, sized for the
    // item and showing whether the item is selected (the data source may
    // still change the cell's look after); null (and a warning) for an
    // identifier never registered.
    CollectionViewCell* dequeueReusableCellWithReuseIdentifier(const QString& identifier,
                                                               const IndexPath& indexPath);
    CollectionReusableView* dequeueReusableSupplementaryViewOfKind(const QString& kind, const QString& identifier,
                                                                   const IndexPath& indexPath);

    // Asks the data source again for everything; cells in view go back to
    // their pools. The selection is cleared.
    void reloadData();
    // Item and section changes: the data source must already answer the
    // new counts. Selected items move with the changes.
    void reloadItemsAtIndexPaths(const QList<IndexPath>& indexPaths);
    void insertItemsAtIndexPaths(const QList<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const QList<IndexPath>& indexPaths);
    void reloadSections(const QList<int>& sections);
    void insertSections(const QList<int>& sections);
    void deleteSections(const QList<int>& sections);
    // Runs `updates` (calls of the above) and applies them together; the
    // completion runs once they are applied (finished = true).
    void performBatchUpdates(const std::function<void()>& updates,
                             const std::function<void(bool finished)>& completion = {});

    int numberOfSections();
    int numberOfItemsInSection(int section);

    QList<IndexPath> indexPathsForSelectedItems() const;
    // Selects without asking the delegate (as code does); nullopt clears
    // the selection. Scrolls the item into view by `scrollPosition`.
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                               CollectionViewScrollPosition scrollPosition);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

    // The cells in view (lays out first), in index path order.
    QList<CollectionViewCell*> visibleCells();
    QList<IndexPath> indexPathsForVisibleItems();
    // The cell of an item in view, else null.
    CollectionViewCell* cellForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    // The item at a point in content coordinates.
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    // The supplementary view in view of a kind for a section, else null.
    CollectionReusableView* supplementaryViewForElementKind(const QString& kind, const IndexPath& indexPath);
    QList<CollectionReusableView*> visibleSupplementaryViewsOfKind(const QString& kind);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);

    // Content-size observation: called after every change of contentSize()
    // made by the layout, with the size before and after. Returns a token
    // for removeContentSizeObserver().
    int addContentSizeObserver(ContentSizeObserver observer);
    void removeContentSizeObserver(int token);

    // The pools' sizes (views waiting to be reused), for tests.
    int reusableCellCount() const;
    int reusableSupplementaryViewCount() const;

    void setFrame(const Rect& frame) override;
    void layoutSubviews() override;

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

protected:
    void contentOffsetDidChange() override;

private:
    using SupplementaryKey = std::pair<QString, IndexPath>;
    using PendingUpdates = IndexPathUpdates;

    void ensureCounts();
    void prepareLayoutIfNeeded();
    void updateContentSize();
    void layoutPass();
    void placeVisibleElements();
    CollectionViewCell* makeCell(const IndexPath& indexPath);
    CollectionReusableView* makeSupplementaryView(const QString& kind, const IndexPath& indexPath);
    void enqueueCell(CollectionViewCell* cell, const IndexPath& indexPath);
    void enqueueSupplementaryView(CollectionReusableView* view, const SupplementaryKey& key);
    void recycleAll();
    void invalidateEverything();
    void beginUpdates();
    void endUpdates();
    template <typename Item>
    void recordUpdate(std::set<Item> PendingUpdates::*list, const QList<Item>& items);
    void applyUpdates(const PendingUpdates& updates);
    bool itemExists(const IndexPath& indexPath);
    Rect visibleRect() const;

    // Touches on items: highlight, then selection on lift.
    void selectItemByUser(const IndexPath& indexPath);
    void setItemHighlighted(const std::optional<IndexPath>& indexPath);

    std::unique_ptr<CollectionViewLayout> m_layout;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_collectionDelegate = nullptr;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;

    bool m_countsValid = false;
    std::vector<int> m_itemCounts;
    bool m_inLayoutPass = false;
    UpdateBatch m_batch;
    // The bounds size the layout was last prepared for.
    std::optional<Size> m_preparedSize;

    ReusePool<CollectionViewCell> m_cellPool;
    // Keyed by kind and reuse identifier.
    ReusePool<CollectionReusableView, std::pair<QString, QString>> m_supplementaryPool;
    VisibleCells<CollectionViewCell> m_visibleCells;
    std::map<SupplementaryKey, CollectionReusableView*> m_visibleSupplementary;
    std::set<IndexPath> m_selected;

    std::map<int, ContentSizeObserver> m_contentSizeObservers;
    int m_nextObserverToken = 1;

    TouchSelection m_touchSelection;
    std::optional<IndexPath> m_highlightedItem;
};

}  // namespace os
