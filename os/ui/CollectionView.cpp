/*
 * Shows a data source's items as recycled cells and supplementary views, placed where a layout
 * object says. A layout pass applies waiting updates, prepares the layout against the cached
 * counts and the current size, and then makes the two visible maps match the elements in the
 * visible rect. Scrolling over a valid layout runs just that last step. Reloads and updates mark
 * counts and layout as out of date, and the next query or pass works them out again. Selection is
 * kept by index path, apart from the cells, so it outlives a cell that scrolls out of view.
 */
#include "os/ui/CollectionView.h"

#include "os/ui/SelectionRules.h"

#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/Touch.h"

#include <QDebug>

#include <algorithm>

namespace os {

namespace {

// Observers that resize the view answer with a new layout; a few rounds
// settle any sane observer, an endless one is cut off here.
constexpr int kMaximumPrepareRounds = 8;

}  // namespace

// The touch callbacks read the delegate and the selection flag when a touch arrives, so later
// changes to either take effect without rebuilding m_touchSelection. A null layout is fine here,
// since setCollectionViewLayout() puts a flow layout in its place.
CollectionView::CollectionView(const Rect& frame, std::unique_ptr<CollectionViewLayout> layout)
    : ScrollView(frame),
      m_touchSelection({
          .pathAt = [this](const Touch& touch) { return indexPathForItemAtPoint(touch.locationInView(this)); },
          .allowsSelection = [this] { return m_allowsSelection; },
          .shouldHighlight =
              [this](const IndexPath& item) {
                  return !m_collectionDelegate || m_collectionDelegate->shouldHighlightItemAtIndexPath(this, item);
              },
          .setHighlighted = [this](const std::optional<IndexPath>& item) { setItemHighlighted(item); },
          .select = [this](const IndexPath& item) { selectItemByUser(item); },
      }) {
    setCollectionViewLayout(std::move(layout));
}

// Both maps are moved into locals first, so the members do not list views that are being deleted.
// A supplementary entry may be null, which delete accepts.
CollectionView::~CollectionView() {
    auto cells = std::move(m_visibleCells);
    for (auto& [path, cell] : cells)
        delete cell;
    auto views = std::move(m_visibleSupplementary);
    for (auto& [key, view] : views)
        delete view;
}

// Leaves m_layout non-null whatever is passed in, and the other methods use it without a check.
// The old layout is detached before the assignment destroys it, and the new one is attached before
// anything is invalidated. Switching layouts also clears the selection, by way of
// invalidateEverything().
void CollectionView::setCollectionViewLayout(std::unique_ptr<CollectionViewLayout> layout) {
    if (!layout)
        layout = std::make_unique<CollectionViewFlowLayout>();
    if (m_layout)
        m_layout->attach(nullptr);
    m_layout = std::move(layout);
    m_layout->attach(this);
    invalidateEverything();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    m_dataSource = dataSource;
    reloadData();
}

// One object serves as both the collection delegate and the scroll delegate, so this call replaces
// both.
void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
    m_collectionDelegate = delegate;
    setScrollDelegate(delegate);
    // A flow layout asks the delegate for sizes.
    m_layout->invalidateLayout();
}

// Turning selection off passes deselectItemAtIndexPath() as the way to drop a path, so a visible
// cell loses its selected state along with the entry in m_selected. The delegate is not told, as
// the change comes from code and not from the user.
void CollectionView::setAllowsSelection(bool allows) {
    m_allowsSelection = allows;
    if (!allows)
        selection::deselectAll(m_selected, [this](const IndexPath& path) { deselectItemAtIndexPath(path, false); });
}

void CollectionView::setAllowsMultipleSelection(bool allows) {
    m_allowsMultipleSelection = allows;
    if (!allows)
        selection::keepFirst(m_selected, [this](const IndexPath& path) { deselectItemAtIndexPath(path, false); });
}

// Registration and reuse.

void CollectionView::registerClass(CollectionViewCellFactory factory, const QString& identifier) {
    m_cellPool.registerFactory(identifier, std::move(factory));
}

// The pool key is the pair of kind and identifier, so a header and a footer can share an
// identifier and still have separate factories and separate waiting views.
void CollectionView::registerClassForSupplementaryViewOfKind(CollectionReusableViewFactory factory,
                                                             const QString& kind, const QString& identifier) {
    m_supplementaryPool.registerFactory({kind, identifier}, std::move(factory));
}

// Takes a waiting cell or has the pool make one, then gives it the frame and selected state of
// indexPath before the data source fills it in. Returns null when no cell can be made; makeCell()
// covers that case if the data source passes the null on.
CollectionViewCell* CollectionView::dequeueReusableCellWithReuseIdentifier(const QString& identifier,
                                                                           const IndexPath& indexPath) {
    CollectionViewCell* cell = m_cellPool.take(identifier);
    if (!cell) {
        cell = m_cellPool.makeNew(identifier, identifier, "CollectionView");
        if (!cell)
            return nullptr;
        cell->setReuseIdentifier(identifier);
    }
    // A data source may call this outside a layout pass, when the layout has not been prepared
    // yet; during a pass this normally returns at once.
    prepareLayoutIfNeeded();
    if (const auto attributes = m_layout->layoutAttributesForItemAtIndexPath(indexPath))
        cell->setFrame(attributes->frame);
    // The collection view's selection first: the data source may still change it.
    const bool selected = m_selected.count(indexPath) > 0;
    // A recycled cell can still carry the selected state of its last item. Comparing first keeps
    // setSelected() from running when nothing changes.
    if (cell->isSelected() != selected)
        cell->setSelected(selected);
    return cell;
}

CollectionReusableView* CollectionView::dequeueReusableSupplementaryViewOfKind(const QString& kind,
                                                                               const QString& identifier,
                                                                               const IndexPath& indexPath) {
    CollectionReusableView* view = m_supplementaryPool.take({kind, identifier});
    if (!view) {
        const auto* factory = m_supplementaryPool.factoryFor({kind, identifier});
        if (!factory) {
            qWarning("CollectionView: no \"%s\" view registered for the reuse identifier \"%s\"", qPrintable(kind),
                     qPrintable(identifier));
            return nullptr;
        }
        view = (*factory)(identifier);
        if (!view)
            return nullptr;
        // Identifier and kind together are the key under which enqueueSupplementaryView() later
        // pools the view, so both must be set before it is handed out.
        view->setReuseIdentifier(identifier);
        view->setElementKind(kind);
    }
    prepareLayoutIfNeeded();
    if (const auto attributes = m_layout->layoutAttributesForSupplementaryViewOfKind(kind, indexPath))
        view->setFrame(attributes->frame);
    return view;
}

int CollectionView::reusableCellCount() const { return m_cellPool.waitingCount(); }

int CollectionView::reusableSupplementaryViewCount() const { return m_supplementaryPool.waitingCount(); }

// The delegate hears first, while the cell still has the state it was shown with. The path is the
// one the cell was displayed at, which during an update is the path from before it.
void CollectionView::enqueueCell(CollectionViewCell* cell, const IndexPath& indexPath) {
    if (m_collectionDelegate)
        m_collectionDelegate->didEndDisplayingCell(this, cell, indexPath);
    cell->setHighlighted(false);
    m_cellPool.recycle(cell, cell->reuseIdentifier());
}

// A null view is the mark for a place where the data source had nothing to show, so there is
// nothing to report or pool.
void CollectionView::enqueueSupplementaryView(CollectionReusableView* view, const SupplementaryKey& key) {
    if (!view)
        return;
    if (m_collectionDelegate)
        m_collectionDelegate->didEndDisplayingSupplementaryView(this, view, key.first, key.second);
    // The view's own kind picks the pool, not the kind in the key: a data source may answer with a
    // view that was dequeued for another kind. A view without a kind has no pool to go to and is
    // dropped; deleteLater() keeps it alive until control returns to the event loop.
    const QString kind = view->elementKind();
    if (kind.isEmpty()) {
        view->removeFromSuperview();
        view->deleteLater();
        return;
    }
    // Headers and footers wait hidden where they are: they stay above the
    // cells, which come in at the back.
    m_supplementaryPool.recycle(view, {kind, view->reuseIdentifier()}, true);
}

// The maps are emptied before the first delegate call, so a delegate that queries the view from
// didEndDisplayingCell() neither disturbs these loops nor finds views that are on their way to the
// pool.
void CollectionView::recycleAll() {
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (auto& [path, cell] : cells)
        enqueueCell(cell, path);
    auto views = std::move(m_visibleSupplementary);
    m_visibleSupplementary.clear();
    for (auto& [key, view] : views)
        enqueueSupplementaryView(view, key);
}

// Loading.

void CollectionView::invalidateEverything() {
    // Selection and highlight go without delegate calls, because the same paths may stand for
    // other items after this. The counts are only marked as out of date; the data source is asked
    // when something next needs them.
    recycleAll();
    m_selected.clear();
    m_highlightedItem.reset();
    m_touchSelection.forget();
    m_countsValid = false;
    m_layout->invalidateLayout();
}

// Recorded updates are discarded because they describe steps from the old counts to the new ones.
// The reload reads the new counts directly, so applying the steps as well would count them twice.
void CollectionView::reloadData() {
    m_batch.discard();
    invalidateEverything();
}

void CollectionView::ensureCounts() {
    if (m_countsValid)
        return;
    // Set before the data source is asked, so that a data source which queries the counts while
    // answering gets what has been cached so far instead of starting an endless recursion.
    m_countsValid = true;
    m_itemCounts.clear();
    if (!m_dataSource)
        return;
    // A negative answer counts as zero, here and for the items below, which keeps the conversion
    // to size_t valid.
    const int sections = std::max(0, m_dataSource->numberOfSectionsInCollectionView(this));
    m_itemCounts.reserve(size_t(sections));
    for (int section = 0; section < sections; ++section)
        m_itemCounts.push_back(std::max(0, m_dataSource->numberOfItemsInSection(this, section)));
}

int CollectionView::numberOfSections() {
    ensureCounts();
    return int(m_itemCounts.size());
}

// A section out of range has no items, so callers such as itemExists() need not check the upper
// bound themselves.
int CollectionView::numberOfItemsInSection(int section) {
    ensureCounts();
    if (section < 0 || section >= int(m_itemCounts.size()))
        return 0;
    return m_itemCounts[size_t(section)];
}

// In a section of 3 items, items 0 to 2 exist; item 3, item -1 and anything in an unknown section
// do not. May load the counts from the data source.
bool CollectionView::itemExists(const IndexPath& indexPath) {
    return indexPath.section >= 0 && indexPath.item() >= 0 && indexPath.item() < numberOfItemsInSection(indexPath.section);
}

// Cheap when nothing has changed, so queries call it freely. A size other than the one last
// prepared for forces a new preparation even if the layout did not ask for one in setFrame().
void CollectionView::prepareLayoutIfNeeded() {
    if (m_preparedSize && !(*m_preparedSize == size()))
        m_layout->invalidateLayout();
    if (m_layout->isValid())
        return;
    ensureCounts();
    // Size and mark are recorded before prepareLayout() runs. A resize or an invalidation that
    // happens in there, or in a content size observer, therefore stays visible afterwards and
    // layoutPass() can go another round.
    m_preparedSize = size();
    m_layout->markPrepared();
    m_layout->prepareLayout();
    updateContentSize();
}

void CollectionView::updateContentSize() {
    const Size before = contentSize();
    const Size after = m_layout->collectionViewContentSize();
    if (before == after)
        return;
    setContentSize(after);
    // Keep the offset within the new content.
    const Point offset = contentOffset();
    const Point clamped = clampedOffset(offset);
    if (!(clamped == offset))
        setContentOffset(clamped);
    // Runs over a copy, because an observer may add or remove observers while it is called. The
    // lookup by token skips one that an earlier observer has just removed; one added meanwhile
    // waits for the next change.
    const auto observers = m_contentSizeObservers;
    for (const auto& [token, observer] : observers) {
        if (m_contentSizeObservers.count(token) && observer)
            observer(before, after);
    }
}

// Tokens count upwards and are not handed out again after removal, so removing an old token twice
// cannot hit a newer observer.
int CollectionView::addContentSizeObserver(ContentSizeObserver observer) {
    const int token = m_nextObserverToken++;
    m_contentSizeObservers[token] = std::move(observer);
    return token;
}

void CollectionView::removeContentSizeObserver(int token) { m_contentSizeObservers.erase(token); }

// Layout.

void CollectionView::setFrame(const Rect& frame) {
    // The bounds of a scroll view start at its content offset. The layout is asked before the base
    // class takes the new frame, so it can still compare these bounds with the view's current
    // ones.
    const Rect newBounds{contentOffset(), frame.size};
    const bool invalidate = m_layout->shouldInvalidateLayoutForBoundsChange(newBounds);
    ScrollView::setFrame(frame);
    if (invalidate)
        m_layout->invalidateLayout();
    setNeedsLayout();
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    layoutPass();
}

// Inside a pass nothing is placed here, since the pass places everything at its end. With an
// invalid layout the attributes are out of date, so placing waits for the next pass.
void CollectionView::contentOffsetDidChange() {
    // Items scrolling in show at once, not only at the next paint.
    if (!m_inLayoutPass && m_layout->isValid())
        placeVisibleElements();
}

// Data source, delegate and observers are called from within a pass and may ask for layout
// themselves; the flag turns such nested calls into no-ops.
void CollectionView::layoutPass() {
    if (m_inLayoutPass)
        return;
    m_inLayoutPass = true;
    // Waiting updates come first: they change the counts and invalidate the layout, which the
    // rounds below then prepare.
    if (const std::unique_ptr<PendingUpdates> pending = m_batch.takeUnapplied())
        applyUpdates(*pending);
    for (int round = 0; round < kMaximumPrepareRounds; ++round) {
        prepareLayoutIfNeeded();
        // An observer that resizes the view in the first round makes the two sizes differ, so a
        // second round prepares for the new size. If nothing changes, one round is enough.
        if (m_layout->isValid() && m_preparedSize && *m_preparedSize == size())
            break;
    }
    placeVisibleElements();
    m_inLayoutPass = false;
}

Rect CollectionView::visibleRect() const { return bounds(); }

// Works in three steps: collect the elements the layout wants in the visible rect, hand back the
// views that are no longer wanted, then create or reuse what is new and set the frame of every
// wanted view. Expects a prepared layout.
void CollectionView::placeVisibleElements() {
    const QList<CollectionViewLayoutAttributes> wanted = m_layout->layoutAttributesForElementsInRect(visibleRect());
    std::set<IndexPath> wantedCells;
    std::set<SupplementaryKey> wantedViews;
    for (const auto& attributes : wanted) {
        if (attributes.isCell()) {
            // The layout may still list items that the data source no longer counts; asking for a
            // cell at such a path would send the data source out of range.
            if (itemExists(attributes.indexPath))
                wantedCells.insert(attributes.indexPath);
        } else {
            wantedViews.insert({attributes.elementKind, attributes.indexPath});
        }
    }
    // What left the view goes back to its pool first, so that what comes in can reuse it.
    removeCellsNotWanted<CollectionViewCell>(m_visibleCells, wantedCells,
                                             [this](CollectionViewCell* cell, const IndexPath& path) {
                                                 if (m_highlightedItem == path)
                                                     m_highlightedItem.reset();
                                                 enqueueCell(cell, path);
                                             });
    for (auto it = m_visibleSupplementary.begin(); it != m_visibleSupplementary.end();) {
        if (wantedViews.count(it->first)) {
            ++it;
            continue;
        }
        CollectionReusableView* view = it->second;
        // Copied because erase() destroys the entry, while the pool and the delegate still need
        // the key.
        const SupplementaryKey key = it->first;
        it = m_visibleSupplementary.erase(it);
        enqueueSupplementaryView(view, key);
    }
    for (const auto& attributes : wanted) {
        if (attributes.isCell()) {
            if (!wantedCells.count(attributes.indexPath))
                continue;
            CollectionViewCell* cell = nullptr;
            if (auto it = m_visibleCells.find(attributes.indexPath); it != m_visibleCells.end()) {
                cell = it->second;
            } else {
                cell = makeCell(attributes.indexPath);
                // Recorded before the delegate call, so a delegate that looks up the cell from
                // willDisplayCell() finds it.
                m_visibleCells[attributes.indexPath] = cell;
                if (m_collectionDelegate)
                    m_collectionDelegate->willDisplayCell(this, cell, attributes.indexPath);
            }
            // Cells that stayed get their frame too, since a new preparation may have moved them.
            cell->setFrame(attributes.frame);
        } else {
            const SupplementaryKey key{attributes.elementKind, attributes.indexPath};
            CollectionReusableView* view = nullptr;
            if (auto it = m_visibleSupplementary.find(key); it != m_visibleSupplementary.end()) {
                view = it->second;
            } else {
                view = makeSupplementaryView(attributes.elementKind, attributes.indexPath);
                // A null entry remembers that the data source has no view here.
                m_visibleSupplementary[key] = view;
                if (view && m_collectionDelegate)
                    m_collectionDelegate->willDisplaySupplementaryView(this, view, attributes.elementKind,
                                                                       attributes.indexPath);
            }
            if (view)
                view->setFrame(attributes.frame);
        }
    }
}

// Turns the data source's answer into a visible subview and does not return null, so
// m_visibleCells can be used without null checks. Without a data source it takes the same path as
// a missing cell.
CollectionViewCell* CollectionView::makeCell(const IndexPath& indexPath) {
    CollectionViewCell* cell = m_dataSource ? m_dataSource->cellForItemAtIndexPath(this, indexPath) : nullptr;
    if (!cell) {
        // A data source that gives no cell gets an empty item instead of a crash.
        qWarning("CollectionView: the data source gave no cell for item %d of section %d", indexPath.item(),
                 indexPath.section);
        cell = new CollectionViewCell;
    }
    m_cellPool.forget(cell);
    // Cells go in at the back, so headers, footers and scroll indicators stay above them.
    insertSubview(cell, 0);
    cell->setHidden(false);
    return cell;
}

// No view is a normal answer here, so unlike makeCell() it returns null without a warning. A view
// that already waits in this collection view keeps its place among the subviews. For another one
// the index is the number of visible cells: with five cells at indices 0 to 4, it goes in at 5,
// just above them.
CollectionReusableView* CollectionView::makeSupplementaryView(const QString& kind, const IndexPath& indexPath) {
    CollectionReusableView* view =
        m_dataSource ? m_dataSource->viewForSupplementaryElementOfKind(this, kind, indexPath) : nullptr;
    if (!view)
        return nullptr;
    m_supplementaryPool.forget(view);
    // A view the data source built without dequeuing has no kind yet, and needs one to be pooled
    // later.
    if (view->elementKind().isEmpty())
        view->setElementKind(kind);
    // Above the cells, below the scroll indicators; a reused one waited
    // there.
    if (view->superview() != this)
        insertSubview(view, int(m_visibleCells.size()));
    view->setHidden(false);
    return view;
}

// Queries.

QList<CollectionViewCell*> CollectionView::visibleCells() {
    // The visible maps are current only after a pass, so the queries that read them run one first
    // if it is due.
    layoutIfNeeded();
    return cellsIn(m_visibleCells);
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfNeeded();
    return indexPathsIn(m_visibleCells);
}

CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) {
    layoutIfNeeded();
    return visibleCellAt(m_visibleCells, indexPath);
}

// Being const, this runs no layout and answers from the last placement.
std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    return indexPathOfVisibleCell(m_visibleCells, cell);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) {
    layoutIfNeeded();
    // The layout may be out of date even when no pass ran above, for instance when the call comes
    // from inside one.
    prepareLayoutIfNeeded();
    // The 2 by 2 rect only narrows the search: for the point (100, 50) it spans 99 to 101 and 49
    // to 51. The exact test is contains() below. Going backwards lets the later of two overlapping
    // items win.
    const auto near = m_layout->layoutAttributesForElementsInRect({point.x - 1, point.y - 1, 2, 2});
    for (auto it = near.rbegin(); it != near.rend(); ++it) {
        if (it->isCell() && it->frame.contains(point) && itemExists(it->indexPath))
            return it->indexPath;
    }
    return std::nullopt;
}

// Null means either that the place is not visible or that the data source gave no view for it.
CollectionReusableView* CollectionView::supplementaryViewForElementKind(const QString& kind,
                                                                        const IndexPath& indexPath) {
    layoutIfNeeded();
    const auto it = m_visibleSupplementary.find({kind, indexPath});
    return it == m_visibleSupplementary.end() ? nullptr : it->second;
}

QList<CollectionReusableView*> CollectionView::visibleSupplementaryViewsOfKind(const QString& kind) {
    layoutIfNeeded();
    QList<CollectionReusableView*> views;
    for (auto& [key, view] : m_visibleSupplementary) {
        if (key.first == kind && view)
            views.append(view);
    }
    return views;
}

// Needs the layout only, so it also answers for items that are not visible.
std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) {
    prepareLayoutIfNeeded();
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

// Updates.

void CollectionView::beginUpdates() { m_batch.begin(); }

// The callback lets the batch apply its updates here; whatever it still holds unapplied when a
// pass starts is taken up by layoutPass().
void CollectionView::endUpdates() {
    if (m_batch.end([this](PendingUpdates& updates) { applyUpdates(updates); }))
        setNeedsLayout();
}

// A lone update call is a batch of one; inside a batch it joins the batch.
template <typename Item>
void CollectionView::recordUpdate(std::set<Item> PendingUpdates::*list, const QList<Item>& items) {
    beginUpdates();
    m_batch.add(list, items);
    endUpdates();
}

// The six update calls differ only in the list they fill. Nothing is checked at this point:
// applyUpdates() compares the lists with the data source's counts, so the data must have changed
// by the time they are applied.
void CollectionView::reloadItemsAtIndexPaths(const QList<IndexPath>& indexPaths) {
    recordUpdate(&PendingUpdates::reloadedPaths, indexPaths);
}

void CollectionView::insertItemsAtIndexPaths(const QList<IndexPath>& indexPaths) {
    recordUpdate(&PendingUpdates::insertedPaths, indexPaths);
}

void CollectionView::deleteItemsAtIndexPaths(const QList<IndexPath>& indexPaths) {
    recordUpdate(&PendingUpdates::deletedPaths, indexPaths);
}

void CollectionView::reloadSections(const QList<int>& sections) {
    recordUpdate(&PendingUpdates::reloadedSections, sections);
}

void CollectionView::insertSections(const QList<int>& sections) {
    recordUpdate(&PendingUpdates::insertedSections, sections);
}

void CollectionView::deleteSections(const QList<int>& sections) {
    recordUpdate(&PendingUpdates::deletedSections, sections);
}

// Either function may be empty. The completion runs before this returns and gets true in every
// case, as there is no animation to wait for.
void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         const std::function<void(bool)>& completion) {
    beginUpdates();
    if (updates)
        updates();
    endUpdates();
    layoutIfNeeded();
    if (completion)
        completion(true);
}

// Compares the recorded changes with the data source's new counts and then carries visible cells
// and selection over to their new paths. If the numbers do not add up it falls back to a full
// reload, which also loses the selection.
void CollectionView::applyUpdates(const PendingUpdates& updates) {
    if (!m_countsValid) {
        // Nothing was loaded yet: the data source's counts are the truth.
        m_layout->invalidateLayout();
        return;
    }
    // The old counts must be copied before ensureCounts() overwrites them, as the check below
    // needs both.
    const std::vector<int> oldCounts = m_itemCounts;
    const int oldSections = int(oldCounts.size());
    m_countsValid = false;
    ensureCounts();
    const int newSections = int(m_itemCounts.size());

    // With 3 sections, 1 deleted and 2 inserted, the data source must now report 4.
    bool consistent =
        newSections == oldSections - int(updates.deletedSections.size()) + int(updates.insertedSections.size());
    for (int old = 0; consistent && old < oldSections; ++old) {
        const auto mapped = updates.mapSection(old);
        if (!mapped)
            continue;
        if (*mapped >= newSections) {
            consistent = false;
            break;
        }
        if (updates.reloadedSections.count(old))
            continue;  // a reloaded section may change its count
        // Deletions are given in the old numbering and insertions in the new. If old section 1 had
        // 5 items and is now section 2, two deletions in section 1 and one insertion in section 2
        // must leave 4. A deletion past the old end is not counted.
        int expected = oldCounts[size_t(old)];
        for (const IndexPath& d : updates.deletedPaths)
            expected -= d.section == old && d.item() < oldCounts[size_t(old)] ? 1 : 0;
        for (const IndexPath& i : updates.insertedPaths)
            expected += i.section == *mapped ? 1 : 0;
        if (m_itemCounts[size_t(*mapped)] != expected)
            consistent = false;
    }
    if (!consistent) {
        qWarning("CollectionView: the data source's counts do not match the inserted and deleted items; reloading");
        reloadData();
        return;
    }

    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (auto& [path, cell] : cells) {
        const auto mapped = updates.mapPath(path);
        // Cells of deleted or reloaded items go back to the pool, and the next placement asks for
        // reloaded ones afresh. Other cells are kept and only filed under their new path: with
        // item 0 deleted, the cell of item 2 becomes that of item 1.
        if (!mapped || updates.reloads(path) || !itemExists(*mapped)) {
            enqueueCell(cell, path);
            continue;
        }
        m_visibleCells[*mapped] = cell;
    }
    // Headers and footers are asked for again: their sections may have moved.
    auto views = std::move(m_visibleSupplementary);
    m_visibleSupplementary.clear();
    for (auto& [key, view] : views)
        enqueueSupplementaryView(view, key);

    // The selection follows the same mapping as the cells, so a deleted or reloaded item is no
    // longer selected. A new set is built because old and new paths can overlap.
    std::set<IndexPath> selected;
    for (const IndexPath& path : m_selected) {
        if (const auto mapped = updates.mapPath(path); mapped && !updates.reloads(path) && itemExists(*mapped))
            selected.insert(*mapped);
    }
    m_selected = std::move(selected);
    for (auto& [path, cell] : m_visibleCells) {
        const bool isSelected = m_selected.count(path) > 0;
        if (cell->isSelected() != isSelected)
            cell->setSelected(isSelected);
    }
    // Paths noted before the update use the old numbering and could now point to another item.
    m_highlightedItem.reset();
    m_touchSelection.forget();
    m_layout->invalidateLayout();
}

// Selection.

QList<IndexPath> CollectionView::indexPathsForSelectedItems() const { return {m_selected.begin(), m_selected.end()}; }

// The helper checks the request and updates m_selected; when it returns false, nothing else
// happens. The delegate is not told of a selection made from code.
void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                           CollectionViewScrollPosition scrollPosition) {
    if (!selection::selectFromCode(
            indexPath, m_allowsSelection, m_allowsMultipleSelection,
            [this](const IndexPath& path) { return itemExists(path); }, m_selected,
            [this, animated](const IndexPath& path) { deselectItemAtIndexPath(path, animated); }))
        return;
    if (auto* shown = visibleCellAt(m_visibleCells, *indexPath))
        shown->setSelected(true);
    // None leaves the offset alone here, while scrollToItemAtIndexPath() takes it to mean the
    // smallest scroll that shows the item.
    if (scrollPosition != CollectionViewScrollPosition::None)
        scrollToItemAtIndexPath(*indexPath, scrollPosition, animated);
}

// Also right for an item that is not visible or not selected. Tells the delegate nothing;
// selectItemByUser() does that after calling it.
void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool) {
    m_selected.erase(indexPath);
    if (auto* shown = visibleCellAt(m_visibleCells, indexPath))
        shown->setSelected(false);
}

void CollectionView::selectItemByUser(const IndexPath& tapped) {
    if (!m_allowsSelection || !itemExists(tapped))
        return;
    // Only multiple selection toggles. In single selection a tap on the selected item goes on
    // below, and the delegate hears didSelectItemAtIndexPath() again.
    if (m_allowsMultipleSelection && m_selected.count(tapped)) {
        if (m_collectionDelegate && !m_collectionDelegate->shouldDeselectItemAtIndexPath(this, tapped))
            return;
        deselectItemAtIndexPath(tapped, false);
        if (m_collectionDelegate)
            m_collectionDelegate->didDeselectItemAtIndexPath(this, tapped);
        return;
    }
    // Asked before the previous item is deselected, so a refusal leaves the selection as it was.
    if (m_collectionDelegate && !m_collectionDelegate->shouldSelectItemAtIndexPath(this, tapped))
        return;
    if (!m_allowsMultipleSelection) {
        // Loops over a copy, since deselectItemAtIndexPath() erases from m_selected.
        for (const IndexPath& previous : QList<IndexPath>(m_selected.begin(), m_selected.end())) {
            if (previous == tapped)
                continue;
            deselectItemAtIndexPath(previous, false);
            if (m_collectionDelegate)
                m_collectionDelegate->didDeselectItemAtIndexPath(this, previous);
        }
    }
    m_selected.insert(tapped);
    if (auto* shown = visibleCellAt(m_visibleCells, tapped))
        shown->setSelected(true);
    if (m_collectionDelegate)
        m_collectionDelegate->didSelectItemAtIndexPath(this, tapped);
}

// Moving from item 1 to item 2 first unlights 1 and tells the delegate, then lights 2 and tells it
// again. The same path twice does nothing, so the delegate gets no repeated calls.
void CollectionView::setItemHighlighted(const std::optional<IndexPath>& indexPath) {
    if (m_highlightedItem == indexPath)
        return;
    if (m_highlightedItem) {
        const IndexPath previous = *m_highlightedItem;
        // Cleared before the callbacks, so while the delegate hears of the old item none counts as
        // highlighted.
        m_highlightedItem.reset();
        if (auto* shown = visibleCellAt(m_visibleCells, previous))
            shown->setHighlighted(false);
        if (m_collectionDelegate)
            m_collectionDelegate->didUnhighlightItemAtIndexPath(this, previous);
    }
    m_highlightedItem = indexPath;
    if (m_highlightedItem) {
        if (auto* shown = visibleCellAt(m_visibleCells, *m_highlightedItem))
            shown->setHighlighted(true);
        if (m_collectionDelegate)
            m_collectionDelegate->didHighlightItemAtIndexPath(this, *m_highlightedItem);
    }
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position,
                                             bool animated) {
    layoutIfNeeded();
    prepareLayoutIfNeeded();
    // The frame comes from the layout and not from a cell, so items far outside the visible rect
    // can be reached.
    const auto attributes = m_layout->layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes || !itemExists(indexPath))
        return;
    const Rect rect = attributes->frame;
    const Size visible = size();
    const EdgeInsets inset = contentInset();
    Point offset = contentOffset();
    switch (position) {
    case CollectionViewScrollPosition::Top:
        // An item at y 500 with a top inset of 20 gives 480, which leaves it just below the inset.
        offset.y = rect.minY() - inset.top;
        break;
    case CollectionViewScrollPosition::CenteredVertically:
        offset.y = rect.midY() - visible.height / 2;
        break;
    case CollectionViewScrollPosition::Bottom:
        // An item ending at 600 in a view 400 high with a bottom inset of 30 gives 230, so it ends
        // 30 above the lower edge.
        offset.y = rect.maxY() - visible.height + inset.bottom;
        break;
    case CollectionViewScrollPosition::Left:
        offset.x = rect.minX() - inset.left;
        break;
    case CollectionViewScrollPosition::CenteredHorizontally:
        offset.x = rect.midX() - visible.width / 2;
        break;
    case CollectionViewScrollPosition::Right:
        offset.x = rect.maxX() - visible.width + inset.right;
        break;
    case CollectionViewScrollPosition::None:
        // As little as shows the item, along both axes.
        if (rect.minY() < offset.y + inset.top)
            offset.y = rect.minY() - inset.top;
        else if (rect.maxY() > offset.y + visible.height - inset.bottom)
            offset.y = rect.maxY() - visible.height + inset.bottom;
        // Each axis is handled by itself, and an item that already fits leaves the offset
        // unchanged. The near edge is tested first.
        if (rect.minX() < offset.x + inset.left)
            offset.x = rect.minX() - inset.left;
        else if (rect.maxX() > offset.x + visible.width - inset.right)
            offset.x = rect.maxX() - visible.width + inset.right;
        break;
    }
    // Centring an item near the start can ask for a negative offset, so the result is clamped to
    // the content before it is set.
    setContentOffset(clampedOffset(offset), animated);
    layoutIfNeeded();
}

// Touches on items.

void CollectionView::touchesBegan(const std::vector<Touch>& touches) { m_touchSelection.touchesBegan(touches); }

// The touch handlers pass straight to m_touchSelection, which reports back through the callbacks
// given in the constructor; the base class handlers are not called.
void CollectionView::touchesMoved(const std::vector<Touch>& touches) { m_touchSelection.touchesMoved(touches); }

void CollectionView::touchesEnded(const std::vector<Touch>& touches) { m_touchSelection.touchesEnded(touches); }

void CollectionView::touchesCancelled(const std::vector<Touch>&) { m_touchSelection.touchesCancelled(); }

}  // namespace os
