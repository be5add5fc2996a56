#pragma once

#include "Controllers/Explore/TLCClassifyView.h"
#include "Controllers/Explore/TLChannelsData.h"
#include "Controllers/Explore/TLExplorePage.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

// The first generation's explore page (tab 0 of its root tab controller): a
// cycling banner of the school's posters, the category grid and the school's
// channel columns of course sets, live courses and classrooms. Loading its
// view signs in the built-in guest account and lays the launch
// advertisement over the window.
class TLExploreViewController : public TLExplorePage {
    Q_OBJECT
public:
    using ChannelList = QList<std::shared_ptr<TLChannelsData>>;

    // User defaults of the guest account's name and password (its token goes
    // under TLConfig::kGuestUserTokenKey). The account is the school's; a
    // settings file may name another.
    static inline const QString kGuestUserNameKey = QStringLiteral("guestUserName");
    static inline const QString kGuestUserPasswordKey = QStringLiteral("guestUserPassword");
    static inline const QString kDefaultGuestUserName = QStringLiteral("tolvane_guest");
    static inline const QString kDefaultGuestUserPassword = QStringLiteral("520520");
    // Data cache key of the last non-empty channel list.
    static inline const QString kChannalsCacheKey = QStringLiteral("channals");
    // Cell identifiers of the category grid and of a column type's items.
    static inline const QString kClassifyIdentifier = QStringLiteral("classifyIdentifier");
    static QString categoryCellIdentifier(const QString& type);

    TLExploreViewController();
    ~TLExploreViewController() override;

    TLCClassifyView* classifyView() const { return m_classifyView; }
    os::View* adView() const { return m_adView; }

    const ChannelList& channals() const { return m_channals; }
    // Reloads the collection view.
    void setChannals(ChannelList channels);

    // Shows the cached banners and channels and asks for fresh ones; run when
    // the view loads and by pull-to-refresh. Only the channel reply ends the
    // refresh.
    void requesetChannalsDataSource() { requestPageData(); }
    void searchButtonTapped();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void loginGuest();
    void styleNavigationBar();
    void showAdvertisement();

    void registerColumnCells(os::CollectionView* collectionView) override;
    void makeFixedSectionViews(double width) override;
    os::View* fixedSectionView(int section) const override;
    double fixedSectionFooterHeight(int section) const override;
    void requestColumns() override;
    int numberOfColumns() const override { return int(m_channals.size()); }
    std::optional<Column> columnAt(int index) const override;
    int numberOfItemsInColumn(int index) const override;
    os::CollectionViewCell* cellForColumnItem(os::CollectionView* collectionView, const os::IndexPath& indexPath,
                                              int column) override;
    void didSelectColumnItem(int column, int item) override;
    void openBannerPage(const tl_explore::BannerTarget& target) override;

    // One serves every reuse of its cell; the page deletes it only while no
    // cell holds it.
    QPointer<TLCClassifyView> m_classifyView;
    QPointer<os::View> m_adView;
    ChannelList m_channals;
};
