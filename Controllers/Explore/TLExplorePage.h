#pragma once

#include "Controllers/Explore/TLExploreSupport.h"
#include "Models/TLBannerData.h"
#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/CyclingBanner.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The explore page of both screen generations (tab 0): a cycling banner of
// the school's posters over fixed sections, then the school's columns, each
// under a header with its "more" button. A generation says which columns
// there are, what fills them, which fixed sections follow the banner and
// which pages a banner or an item opens (TLExploreViewController,
// V9TLExploreViewController).
class TLExplorePage : public os::ViewController,
                      private os::CollectionViewDataSource,
                      private os::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    using BannerList = QList<std::shared_ptr<TLBannerData>>;

    // Data cache key of the last non-empty banner list.
    static inline const QString kBannersCacheKey = QStringLiteral("bannersDataCache");
    // Cell and supplementary view identifiers.
    static inline const QString kBannerIdentifier = QStringLiteral("bannerIdentifier");
    static inline const QString kCategoryHeaderIdentifier = QStringLiteral("categoryHeaderIdentifier");
    static inline const QString kCategoryFooterIdentifier = QStringLiteral("categoryFooterIdentifier");

    ~TLExplorePage() override;

    os::CollectionView* collectionView() const { return m_collectionView; }
    os::CyclingBanner* bannerView() const { return m_bannerView; }
    os::RefreshHeader* refreshHeader() const { return m_refreshHeader; }

    const BannerList& bannersData() const { return m_bannersData; }
    // Hands the carousel the banners' picture addresses, in order.
    void setBannersData(BannerList banners);
    bool shouldShowStudentNum() const { return m_shouldShowStudentNum; }
    // What a tap on poster `index` does.
    void bannerTapped(int index);

    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

protected:
    // A school column as the page shows it.
    struct Column {
        QString type;
        QString title;
        QString categoryId;
        QString orderType;
    };

    // One cell identifier per fixed section, the carousel's first.
    explicit TLExplorePage(QStringList fixedSectionIdentifiers);

    void loadView() override;
    // Registers the cells, attaches pull-to-refresh, makes the carousel and
    // asks for the page's data.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Shows the cached banners and asks for fresh ones, then asks the
    // generation for its columns (requestColumns).
    void requestPageData();
    void endRefreshing();
    void reloadColumns();
    void push(os::ViewController* page);
    int fixedSections() const { return int(m_fixedSectionIdentifiers.size()); }

    // ---- What a generation says ----
    // Its column cells, registered when the view loads.
    virtual void registerColumnCells(os::CollectionView* collectionView) = 0;
    // Made when the view loads, before the first request.
    virtual void makeFixedSectionViews(double /*width*/) {}
    // The view a fixed section shows (the carousel in section 0).
    virtual os::View* fixedSectionView(int section) const;
    // The footer's height under a fixed section (0: none).
    virtual double fixedSectionFooterHeight(int /*section*/) const { return 0; }
    // Shows its cached columns and asks for fresh ones; ends the refresh.
    virtual void requestColumns() = 0;
    virtual int numberOfColumns() const = 0;
    virtual std::optional<Column> columnAt(int index) const = 0;
    // 0 for a column of a type the page has no cell for: it shows its header only.
    virtual int numberOfItemsInColumn(int index) const = 0;
    virtual os::CollectionViewCell* cellForColumnItem(os::CollectionView* collectionView,
                                                      const os::IndexPath& indexPath, int column) = 0;
    virtual void didSelectColumnItem(int column, int item) = 0;
    // A banner's course, course set or classroom.
    virtual void openBannerPage(const tl_explore::BannerTarget& target) = 0;

private:
    // The column of a section below the fixed ones.
    std::optional<Column> columnOfSection(int section) const;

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

    const QStringList m_fixedSectionIdentifiers;
    QPointer<os::CollectionView> m_collectionView;
    QPointer<os::RefreshHeader> m_refreshHeader;
    // One serves every reuse of its cell; the page deletes it only while no
    // cell holds it.
    QPointer<os::CyclingBanner> m_bannerView;
    BannerList m_bannersData;
    bool m_shouldShowStudentNum = false;
};
