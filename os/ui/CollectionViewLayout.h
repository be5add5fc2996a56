#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/IndexPath.h"

#include <QList>
#include <QString>

#include <optional>

namespace os {

class CollectionView;

// Where one element of a collection view goes: a cell (empty kind) or a
// supplementary view of a kind (section header, footer).
struct CollectionViewLayoutAttributes {
    enum class Category { Cell, SupplementaryView };

    Category category = Category::Cell;
    QString elementKind;
    IndexPath indexPath;
    Rect frame;

    bool isCell() const { return category == Category::Cell; }
    static CollectionViewLayoutAttributes cell(const IndexPath& indexPath, const Rect& frame) {
        return {Category::Cell, {}, indexPath, frame};
    }
    static CollectionViewLayoutAttributes supplementary(const QString& kind, const IndexPath& indexPath,
                                                        const Rect& frame) {
        return {Category::SupplementaryView, kind, indexPath, frame};
    }
};

// Decides where a collection view's items and supplementary views go and
// how large its content is. The collection view owns its layout, calls
// prepareLayout() when the layout was invalidated (data reloaded, bounds
// changed size) and then asks for the elements in the visible rectangle.
class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout();

    // The collection view the layout serves (set when it is given to one).
    CollectionView* collectionView() const { return m_collectionView; }

    // Computes the geometry; called by the collection view before it asks
    // for anything when the layout is invalid.
    virtual void prepareLayout() {}
    virtual Size collectionViewContentSize() const = 0;
    // Every element whose frame meets `rect` (content coordinates).
    virtual QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const QString& kind, const IndexPath& indexPath) const = 0;
    // Whether a change of the collection view's bounds to `newBounds`
    // needs a new layout (default: when the size changed).
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;

    // Marks the geometry stale: the collection view lays out again.
    void invalidateLayout();
    bool isValid() const { return m_valid; }

private:
    friend class CollectionView;
    void attach(CollectionView* collectionView) { m_collectionView = collectionView; }
    void markPrepared() { m_valid = true; }

    CollectionView* m_collectionView = nullptr;
    bool m_valid = false;
};

}  // namespace os
