#pragma once

#include "Models/TLBannerData.h"
#include "Models/TLECategoryData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/CyclingBanner.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/ViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

// The second generation's explore page (tab 0): the poster carousel and the
// school's discovery columns, each filled with the column's courses, live
// courses or classrooms. It shows the cached columns and contents first and
// replaces them by non-empty replies.
class V9TLExploreViewController : public os::ViewController,
                                  private os::CollectionViewDataSource,
                                  private os::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    using BannerList = QList<std::shared_ptr<TLBannerData>>;
    using CategoryList = QList<std::shared_ptr<TLECategoryData>>;
    using CourseList = QList<std::shared_ptr<V9TLCourseData>>;
    using ClassroomList = QList<std::shared_ptr<V9TLClassroomData>>;

    // Data cache keys: the columns, and their contents keyed by column title.
    static inline const QString kCategoriesCacheKey = QStringLiteral("categoriesDataCache");
    static inline const QString kCategoriesContentCacheKey = QStringLiteral("categoriesContentDataCache");
    static inline const QString kBannersCacheKey = QStringLiteral("bannersDataCache");

    V9TLExploreViewController();
    ~V9TLExploreViewController() override;

    os::CollectionView* collectionView() const { return m_collectionView; }
    os::CyclingBanner* bannerView() const { return m_bannerView; }
    os::RefreshHeader* refreshHeader() const { return m_refreshHeader; }

    const BannerList& bannersData() const { return m_bannersData; }
    void setBannersData(BannerList banners);
    const CategoryList& categories() const { return m_categories; }
    // The contents shown for a column title.
    CourseList coursesOfColumn(const QString& title) const { return m_courseContents.value(title); }
    ClassroomList classroomsOfColumn(const QString& title) const { return m_classroomContents.value(title); }
    bool shouldShowStudentNum() const { return m_shouldShowStudentNum; }

    // Shows the cached banners and columns and asks for fresh ones and for
    // each column's contents; run when the view loads and by pull-to-refresh.
    void requestExploreData();
    void bannerTapped(int index);

    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setCategories(CategoryList categories);
    void requestContentsOfColumns();
    void cacheContents() const;
    void push(os::ViewController* page);
    std::shared_ptr<TLECategoryData> categoryOfSection(int section) const;

    int numberOfSectionsInCollectionView(os::CollectionView*) override;
    int numberOfItemsInSection(os::CollectionView*, int section) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                   const os::IndexPath& indexPath) override;
    os::CollectionReusableView* viewForSupplementaryElementOfKind(os::CollectionView* collectionView,
                                                                  const QString& kind,
                                                                  const os::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) override;
    std::optional<os::Size> sizeForItemAtIndexPath(os::CollectionView*, os::CollectionViewLayout*,
                                                   const os::IndexPath& indexPath) override;
    std::optional<os::EdgeInsets> insetForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                         int section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                              int section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                                   int section) override;
    std::optional<os::Size> referenceSizeForHeaderInSection(os::CollectionView*, os::CollectionViewLayout*,
                                                            int section) override;
    std::optional<os::Size> referenceSizeForFooterInSection(os::CollectionView*, os::CollectionViewLayout*,
                                                            int section) override;

    QPointer<os::CollectionView> m_collectionView;
    QPointer<os::RefreshHeader> m_refreshHeader;
    QPointer<os::CyclingBanner> m_bannerView;
    BannerList m_bannersData;
    CategoryList m_categories;
    QHash<QString, CourseList> m_courseContents;
    QHash<QString, ClassroomList> m_classroomContents;
    QSet<QString> m_liveCellIdentifiers;
    bool m_shouldShowStudentNum = false;
};
