#pragma once

#include "Controllers/Explore/TLCClassifyView.h"
#include "Controllers/Explore/TLChannelsData.h"
#include "Models/TLBannerData.h"
#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/CyclingBanner.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

// The first generation's explore page (tab 0 of its root tab controller): a
// cycling banner of the school's posters, the category grid and the school's
// channel columns of course sets, live courses and classrooms. Loading its
// view signs in the built-in guest account and lays the launch
// advertisement over the window.
class TLExploreViewController : public os::ViewController,
                                private os::CollectionViewDataSource,
                                private os::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    using BannerList = QList<std::shared_ptr<TLBannerData>>;
    using ChannelList = QList<std::shared_ptr<TLChannelsData>>;

    // User defaults of the guest account's name and password (its token goes
    // under TLConfig::kGuestUserTokenKey). The account is the school's; a
    // settings file may name another.
    static inline const QString kGuestUserNameKey = QStringLiteral("guestUserName");
    static inline const QString kGuestUserPasswordKey = QStringLiteral("guestUserPassword");
    static inline const QString kDefaultGuestUserName = QStringLiteral("tolvane_guest");
    static inline const QString kDefaultGuestUserPassword = QStringLiteral("520520");
    // Data cache keys of the last non-empty lists.
    static inline const QString kBannersCacheKey = QStringLiteral("bannersDataCache");
    static inline const QString kChannalsCacheKey = QStringLiteral("channals");
    // Cell and supplementary view identifiers.
    static inline const QString kBannerIdentifier = QStringLiteral("bannerIdentifier");
    static inline const QString kClassifyIdentifier = QStringLiteral("classifyIdentifier");
    static inline const QString kCategoryHeaderIdentifier = QStringLiteral("categoryHeaderIdentifier");
    static inline const QString kCategoryFooterIdentifier = QStringLiteral("categoryFooterIdentifier");
    static QString categoryCellIdentifier(const QString& type);

    TLExploreViewController();
    ~TLExploreViewController() override;

    os::CollectionView* collectionView() const { return m_collectionView; }
    os::CyclingBanner* bannerView() const { return m_bannerView; }
    TLCClassifyView* classifyView() const { return m_classifyView; }
    os::View* adView() const { return m_adView; }
    os::RefreshHeader* refreshHeader() const { return m_refreshHeader; }

    const BannerList& bannersData() const { return m_bannersData; }
    // Hands the carousel the banners' picture addresses, in order.
    void setBannersData(BannerList banners);
    const ChannelList& channals() const { return m_channals; }
    // Reloads the collection view.
    void setChannals(ChannelList channels);
    bool shouldShowStudentNum() const { return m_shouldShowStudentNum; }

    // Shows the cached banners and channels and asks for fresh ones; run when
    // the view loads and by pull-to-refresh. Only the channel reply ends the
    // refresh.
    void requesetChannalsDataSource();
    void searchButtonTapped();
    // What a tap on poster `index` does.
    void bannerTapped(int index);

    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void loginGuest();
    void styleNavigationBar();
    void openColumnMore(const std::shared_ptr<TLChannelsData>& channel);
    void push(os::ViewController* page);
    std::shared_ptr<TLChannelsData> channelOfSection(int section) const;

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
    // One of each serves every reuse of its cell; the page deletes them
    // only while no cell holds them.
    QPointer<os::CyclingBanner> m_bannerView;
    QPointer<TLCClassifyView> m_classifyView;
    QPointer<os::View> m_adView;
    BannerList m_bannersData;
    ChannelList m_channals;
    bool m_shouldShowStudentNum = false;
};
