#pragma once

#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewLayout.h"

#include <vector>

namespace os {

class CollectionViewFlowLayout;

enum class CollectionViewScrollDirection { Vertical, Horizontal };

// The per-section and per-item answers a flow layout asks its collection
// view's delegate for; nullopt falls back on the layout's own property.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView*, CollectionViewLayout*, const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView*, CollectionViewLayout*, int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView*, CollectionViewLayout*, int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView*, CollectionViewLayout*,
                                                                           int) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView*, CollectionViewLayout*, int) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView*, CollectionViewLayout*, int) {
        return std::nullopt;
    }
};

// Lays items out in lines, like words in a paragraph: with vertical
// scrolling each line runs left to right and lines go down; horizontally,
// each line is a column running down and columns go right. A line takes
// as many items as fit between the section insets with at least the
// inter-item spacing between them (always at least one); the room left
// over is shared out between the items of a full line, so its first and
// last items touch the insets (one item alone sits at the start). The
// last line of a section keeps the gaps of the full line above it, so
// that equal items stay in columns (the minimum spacing when it is the
// only line). Items of a line are centred across it; lines are the line
// spacing apart. A section is: its header (reference height, or width
// when horizontal; the full breadth of the view), the insets around its
// lines (none for a section without items), then its footer; a
// reference size of 0 means no view. Widths that add up to the line
// exactly fit, whatever the rounding.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewFlowLayout();
    ~CollectionViewFlowLayout() override;

    CollectionViewScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    // Default 50 x 50.
    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size);
    // Between lines (default 10).
    double minimumLineSpacing() const { return m_minimumLineSpacing; }
    void setMinimumLineSpacing(double spacing);
    // Between items of a line (default 10).
    double minimumInteritemSpacing() const { return m_minimumInteritemSpacing; }
    void setMinimumInteritemSpacing(double spacing);
    EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(const EdgeInsets& inset);
    // Only the height counts with vertical scrolling, the width with horizontal.
    Size headerReferenceSize() const { return m_headerReferenceSize; }
    void setHeaderReferenceSize(Size size);
    Size footerReferenceSize() const { return m_footerReferenceSize; }
    void setFooterReferenceSize(Size size);

    void prepareLayout() override;
    Size collectionViewContentSize() const override;
    QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const QString& kind, const IndexPath& indexPath) const override;

private:
    struct Section {
        std::optional<Rect> header;
        std::optional<Rect> footer;
        std::vector<Rect> items;
        // Along the scroll axis: the furthest end of the items up to each
        // one, and the nearest start of the items from each one on. A rect
        // query skips the items that end before it and stops where all the
        // rest start after it, without looking at every item.
        std::vector<double> itemEndUpTo;
        std::vector<double> itemStartFrom;
    };
    // The same over whole sections (headers and footers included).
    struct SectionIndex {
        std::vector<double> endUpTo;
        std::vector<double> startFrom;
    };
    void indexFrames();

    CollectionViewDelegateFlowLayout* flowDelegate() const;
    Size itemSizeAt(const IndexPath& indexPath) const;
    EdgeInsets insetAt(int section) const;
    double lineSpacingAt(int section) const;
    double interitemSpacingAt(int section) const;
    Size headerSizeAt(int section) const;
    Size footerSizeAt(int section) const;
    // Lays out one section starting at `start` along the scroll axis;
    // returns where the next section starts.
    double layoutSection(int section, int itemCount, double start, double breadth);

    CollectionViewScrollDirection m_scrollDirection = CollectionViewScrollDirection::Vertical;
    Size m_itemSize{50, 50};
    double m_minimumLineSpacing = 10;
    double m_minimumInteritemSpacing = 10;
    EdgeInsets m_sectionInset;
    Size m_headerReferenceSize;
    Size m_footerReferenceSize;

    std::vector<Section> m_sections;
    SectionIndex m_index;
    Size m_contentSize;
};

}  // namespace os
