#pragma once

#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/PageControl.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

// The fixed grid of twelve subject categories at the top of the first
// generation's explore page: two rows that scroll sideways in two pages,
// each item opening the school's course list page of its category.
class TLCClassifyView : public os::View, private os::CollectionViewDataSource,
                        private os::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    explicit TLCClassifyView(const os::Rect& frame);
    ~TLCClassifyView() override;

    os::CollectionView* collectionView() const { return m_collectionView; }
    os::PageControl* pageControl() const { return m_pageControl; }
    // Twelve entries of (image name, title, list address).
    const QList<QStringList>& dataArray() const { return m_dataArray; }
    // The horizontal offset at which the last scroll animation ended.
    double offer() const { return m_offer; }

    // The course list address of a category, recommended first.
    static QString getClassifyUrlWithCategoryId(const QString& categoryId);
    // Snaps to page 1 (item 9 centred) when the offset went beyond `offer`,
    // else to page 0 (item 0 centred), animated.
    void scrollToNextPage(os::ScrollView* scrollView);

private:
    int numberOfItemsInSection(os::CollectionView*, int) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                   const os::IndexPath& indexPath) override;
    void didHighlightItemAtIndexPath(os::CollectionView* collectionView, const os::IndexPath& indexPath) override;
    void didUnhighlightItemAtIndexPath(os::CollectionView* collectionView, const os::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(os::CollectionView* collectionView, const os::IndexPath& indexPath) override;
    void scrollViewDidEndScrollingAnimation(os::ScrollView* scrollView) override;
    void scrollViewWillBeginDecelerating(os::ScrollView* scrollView) override;
    void scrollViewWillEndDragging(os::ScrollView* scrollView, os::Point velocity, os::Point* target) override;

    QPointer<os::CollectionView> m_collectionView;
    QPointer<os::PageControl> m_pageControl;
    QList<QStringList> m_dataArray;
    double m_offer = 0;
};
