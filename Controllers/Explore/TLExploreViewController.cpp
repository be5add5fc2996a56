#include "Controllers/Explore/TLExploreViewController.h"

#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Explore/TLCClassifyView.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLExploreHeaderView.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/TLExploreViewClassroomCell.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLClassroomData.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Application.h"
#include "os/ui/AppDelegate.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/PageControl.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/Window.h"

namespace {

constexpr int kFixedSections = 2;  // the carousel and the category grid

double screenWidth() { return os::Screen::main().bounds().width(); }

QString guestSetting(const QString& key, const QString& fallback) {
    const QString value = os::UserDefaults::standard().string(key);
    return value.isEmpty() ? fallback : value;
}

}  // namespace

QString TLExploreViewController::categoryCellIdentifier(const QString& type) {
    return QStringLiteral("categoryCellIdentifier_%1").arg(type);
}

TLExploreViewController::TLExploreViewController() {
    // The app's own name: the explore page is the school app's home.
    navigationItem()->setTitle(tr("Tolvane 网校"));
    const QString title = tr("课程");
    tabBarItem()->setTitle(title);
    tabBarItem()->setImage(tl_explore::untintedImage(QStringLiteral("ExploreIcon")));
    tabBarItem()->setSelectedImage(tl_explore::untintedImage(QStringLiteral("ExploreIconSelected")));
}

TLExploreViewController::~TLExploreViewController() {
    if (m_bannerView) {
        m_bannerView->setTapHandler(nullptr);
        if (!m_bannerView->superview())
            delete m_bannerView.data();
    }
    if (m_classifyView && !m_classifyView->superview())
        delete m_classifyView.data();
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

unsigned TLExploreViewController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void TLExploreViewController::loadView() {
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setScrollDirection(os::CollectionViewScrollDirection::Vertical);
    m_collectionView = new os::CollectionView(os::Screen::main().bounds(), std::move(layout));
    m_collectionView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_collectionView->setBackgroundColor(os::white());
    m_collectionView->setAlwaysBounceVertical(true);
    setView(m_collectionView);
}

void TLExploreViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    loginGuest();
    styleNavigationBar();

    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->registerClass<os::CollectionViewCell>(kBannerIdentifier);
    m_collectionView->registerClass<os::CollectionViewCell>(kClassifyIdentifier);
    m_collectionView->registerClass<TLExploreViewCell>(categoryCellIdentifier(tl_explore::kCourseType));
    m_collectionView->registerClass<TLExploreViewClassroomCell>(categoryCellIdentifier(tl_explore::kClassroomType));
    m_collectionView->registerClassForSupplementaryViewOfKind<TLExploreHeaderView>(
        os::kCollectionElementKindSectionHeader, kCategoryHeaderIdentifier);
    m_collectionView->registerClassForSupplementaryViewOfKind<TLExploreFooterView>(
        os::kCollectionElementKindSectionFooter, kCategoryFooterIdentifier);

    m_refreshHeader = new os::RefreshHeader([this] { requesetChannalsDataSource(); });
    m_refreshHeader->lastUpdatedLabel()->setHidden(true);
    m_refreshHeader->stateLabel()->setHidden(true);
    m_refreshHeader->attachTo(m_collectionView);

    const double width = screenWidth();
    m_bannerView = new os::CyclingBanner(os::Rect(0, 0, width, width / 2.5));
    m_bannerView->pageControl()->setIndicatorDiameter(10);
    m_bannerView->pageControl()->setPageIndicatorTintColor(os::white(0.3));
    m_bannerView->pageControl()->setCurrentPageIndicatorTintColor(os::white());
    m_bannerView->setTapHandler([this](int index) { bannerTapped(index); });

    m_classifyView = new TLCClassifyView(os::Rect(0, 0, width, (width - 70) * 0.5 + 55));

    requesetChannalsDataSource();

    // The launch advertisement lies over everything in the window.
    const auto& router = TLPageRouter::installed();
    os::Application* application = os::Application::shared();
    os::Window* window = application && application->delegate() ? application->delegate()->window() : nullptr;
    if (router.makeAdvertisement && window) {
        const auto& site = TLConfig::sharedConfig()->siteData();
        QString splash;
        if (site && !site->splashs.isEmpty())
            splash = site->splashs.first().toString();
        m_adView = router.makeAdvertisement(os::Screen::main().bounds(), splash);
        window->addSubview(m_adView);
    }
}

void TLExploreViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    m_shouldShowStudentNum = tl_explore::shouldShowStudentNumSetting();
}

void TLExploreViewController::viewDidAppear(bool animated) {
    os::ViewController::viewDidAppear(animated);
    os::StatusBar::shared().setStyle(os::StatusBarStyle::LightContent);
}

void TLExploreViewController::loginGuest() {
    const QVariantMap form{
        {QStringLiteral("_username"), guestSetting(kGuestUserNameKey, kDefaultGuestUserName)},
        {QStringLiteral("_password"), guestSetting(kGuestUserPasswordKey, kDefaultGuestUserPassword)},
    };
    TLUserData::loginParameters(form, [](std::shared_ptr<TLUserData>, QString token, std::optional<os::Error> error) {
        if (error)
            return;
        os::UserDefaults& defaults = os::UserDefaults::standard();
        defaults.setValue(TLConfig::kGuestUserTokenKey, token);
        defaults.synchronize();
    });
}

void TLExploreViewController::styleNavigationBar() {
    if (os::NavigationController* navigation = navigationController()) {
        os::NavigationBar* bar = navigation->navigationBar();
        bar->setBarTintColor(os::rgb(255, 114, 0));
        bar->setShadowImage(os::Image());
        bar->setShadowHidden(true);
        bar->setTintColor(os::white());
        bar->setTitleColor(os::white());
    }
    navigationItem()->setRightBarButtonItem(new os::BarButtonItem(
        os::Image::named(QStringLiteral("SearchIcon")), os::BarButtonItem::Style::Plain,
        [this](os::BarButtonItem*) { searchButtonTapped(); }, this));
}

void TLExploreViewController::setBannersData(BannerList banners) {
    m_bannersData = std::move(banners);
    QList<QUrl> urls;
    for (const auto& banner : m_bannersData)
        urls.append(QUrl(banner ? banner->url : QString()));
    if (m_bannerView)
        m_bannerView->setImageURLs(urls);
}

void TLExploreViewController::setChannals(ChannelList channels) {
    m_channals = std::move(channels);
    if (m_collectionView)
        m_collectionView->reloadData();
}

void TLExploreViewController::requesetChannalsDataSource() {
    TLDataCache* cache = TLDataCache::sharedCache();
    setBannersData(tl_explore::listFromArchive<TLBannerData>(cache->cachedDataWithKey(kBannersCacheKey)));
    QPointer<TLExploreViewController> self(this);
    TLBannerData::requestBannerDataWithCallback([self](std::optional<BannerList> banners, std::optional<os::Error>) {
        if (!self || !banners || banners->isEmpty())
            return;
        TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*banners), kBannersCacheKey, [] {});
        self->setBannersData(std::move(*banners));
    });

    setChannals(tl_explore::listFromArchive<TLChannelsData>(cache->cachedDataWithKey(kChannalsCacheKey)));
    TLChannelsData::requestChannelsDatasCallback([self](std::optional<ChannelList> channels,
                                                        std::optional<os::Error>) {
        if (!self)
            return;
        if (channels && !channels->isEmpty()) {
            TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*channels), kChannalsCacheKey, [] {});
            self->setChannals(std::move(*channels));
        }
        if (self->m_refreshHeader)
            self->m_refreshHeader->endRefreshing();
    });
}

void TLExploreViewController::push(os::ViewController* page) {
    tl_explore::pushHidingTabBar(navigationController(), page);
}

void TLExploreViewController::searchButtonTapped() {
    os::UsageStatistics::current().event(QStringLiteral("find_searchButton"));
    tl_explore::pushWebPage(navigationController(), tl_explore::searchAddress(m_shouldShowStudentNum));
}

void TLExploreViewController::bannerTapped(int index) {
    if (index < 0 || index >= m_bannersData.size() || !m_bannersData.at(index))
        return;
    const TLBannerData& banner = *m_bannersData.at(index);
    tl_explore::countBannerTap(index, banner.action);
    const tl_explore::BannerTarget target = tl_explore::bannerTarget(banner.action, banner.params);
    switch (target.kind) {
    case tl_explore::BannerTarget::Nothing:
        return;
    case tl_explore::BannerTarget::Course:
        push(TLCourseViewController::initWithCourseId(target.identifier));
        return;
    case tl_explore::BannerTarget::CourseSet:
        push(TLCourseViewController::initWithCourseSetId(target.identifier));
        return;
    case tl_explore::BannerTarget::Classroom: {
        auto classroom = std::make_shared<TLClassroomData>();
        classroom->classroomIdentifier = target.identifier;
        push(TLCourseViewController::initWithClassroomData(classroom));
        return;
    }
    case tl_explore::BannerTarget::WebPage:
        tl_explore::pushWebPage(navigationController(), target.address);
        return;
    }
}

void TLExploreViewController::openColumnMore(const std::shared_ptr<TLChannelsData>& channel) {
    tl_explore::openColumnMore(navigationController(), channel->type, channel->categoryId, channel->orderType,
                               m_shouldShowStudentNum);
}

std::shared_ptr<TLChannelsData> TLExploreViewController::channelOfSection(int section) const {
    const int index = section - kFixedSections;
    return index >= 0 && index < m_channals.size() ? m_channals.at(index) : nullptr;
}

// ---- Collection view --------------------------------------------------------------

int TLExploreViewController::numberOfSectionsInCollectionView(os::CollectionView*) {
    return int(m_channals.size()) + kFixedSections;
}

int TLExploreViewController::numberOfItemsInSection(os::CollectionView*, int section) {
    if (section < kFixedSections)
        return 1;
    const auto channel = channelOfSection(section);
    // A column of a type the page has no cell for shows its header only.
    if (!channel || (channel->type != tl_explore::kCourseType && channel->type != tl_explore::kLiveType && channel->type != tl_explore::kClassroomType))
        return 0;
    return int(channel->data.size());
}

os::CollectionViewCell* TLExploreViewController::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                        const os::IndexPath& indexPath) {
    if (indexPath.section < kFixedSections) {
        const bool banner = indexPath.section == 0;
        os::CollectionViewCell* cell =
            collectionView->dequeueReusableCellWithReuseIdentifier(banner ? kBannerIdentifier : kClassifyIdentifier,
                                                                   indexPath);
        os::View* shown = banner ? static_cast<os::View*>(m_bannerView) : static_cast<os::View*>(m_classifyView);
        if (shown && !shown->superview())
            cell->contentView()->addSubview(shown);
        return cell;
    }
    const auto channel = channelOfSection(indexPath.section);
    const auto record = channel->data.at(indexPath.item());
    if (channel->type == tl_explore::kClassroomType) {
        auto* cell = static_cast<TLExploreViewClassroomCell*>(
            collectionView->dequeueReusableCellWithReuseIdentifier(categoryCellIdentifier(tl_explore::kClassroomType), indexPath));
        cell->exploreCellData(record);
        return cell;
    }
    auto* cell = static_cast<TLExploreViewCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(categoryCellIdentifier(tl_explore::kCourseType), indexPath));
    cell->exploreCellData(record, channel->type == tl_explore::kLiveType ? TLExploreViewCell::LiveColumn
                                                             : TLExploreViewCell::CourseColumn,
                          m_shouldShowStudentNum);
    return cell;
}

os::CollectionReusableView* TLExploreViewController::viewForSupplementaryElementOfKind(
    os::CollectionView* collectionView, const QString& kind, const os::IndexPath& indexPath) {
    if (indexPath.section < kFixedSections && kind == os::kCollectionElementKindSectionHeader)
        return nullptr;
    if (kind == os::kCollectionElementKindSectionFooter)
        return collectionView->dequeueReusableSupplementaryViewOfKind(kind, kCategoryFooterIdentifier, indexPath);
    auto* header = static_cast<TLExploreHeaderView*>(
        collectionView->dequeueReusableSupplementaryViewOfKind(kind, kCategoryHeaderIdentifier, indexPath));
    const auto channel = channelOfSection(indexPath.section);
    if (channel) {
        header->setHeaderTitleString(channel->title);
        QPointer<TLExploreViewController> self(this);
        header->setMoreAction([self, channel] {
            if (self)
                self->openColumnMore(channel);
        });
    }
    return header;
}

void TLExploreViewController::didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) {
    const auto channel = channelOfSection(indexPath.section);
    if (!channel || indexPath.item() >= channel->data.size())
        return;
    const auto& record = channel->data.at(indexPath.item());
    if (!record)
        return;
    if (channel->type == tl_explore::kClassroomType) {
        auto classroom = std::make_shared<TLClassroomData>();
        classroom->classroomIdentifier = record->courseId;
        classroom->price = record->price;
        classroom->studentNum = record->studentNum;
        classroom->title = record->title;
        classroom->coverLarge = record->coverLarge;
        push(TLCourseViewController::initWithClassroomData(classroom));
        return;
    }
    push(TLCourseViewController::initWithCourseSetId(record->courseId));
}

std::optional<os::Size> TLExploreViewController::sizeForItemAtIndexPath(os::CollectionView* collectionView,
                                                                        os::CollectionViewLayout*,
                                                                        const os::IndexPath& indexPath) {
    if (indexPath.section == 0)
        return m_bannerView ? m_bannerView->frame().size : os::Size();
    if (indexPath.section == 1)
        return m_classifyView ? m_classifyView->frame().size : os::Size();
    const auto channel = channelOfSection(indexPath.section);
    return tl_explore::columnItemSize(collectionView->bounds().width(),
                                      os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad,
                                      channel && channel->type == tl_explore::kClassroomType);
}

std::optional<os::EdgeInsets> TLExploreViewController::insetForSectionAtIndex(os::CollectionView*,
                                                                             os::CollectionViewLayout*,
                                                                             int section) {
    return tl_explore::sectionInset(section < kFixedSections);
}

std::optional<double> TLExploreViewController::minimumLineSpacingForSectionAtIndex(os::CollectionView*,
                                                                                  os::CollectionViewLayout*,
                                                                                  int section) {
    return tl_explore::sectionLineSpacing(section < kFixedSections);
}

std::optional<double> TLExploreViewController::minimumInteritemSpacingForSectionAtIndex(os::CollectionView*,
                                                                                       os::CollectionViewLayout*,
                                                                                       int) {
    return 0.0;
}

std::optional<os::Size> TLExploreViewController::referenceSizeForHeaderInSection(os::CollectionView* collectionView,
                                                                                 os::CollectionViewLayout*,
                                                                                 int section) {
    return os::Size(collectionView->bounds().width(), tl_explore::sectionHeaderHeight(section < kFixedSections));
}

std::optional<os::Size> TLExploreViewController::referenceSizeForFooterInSection(os::CollectionView* collectionView,
                                                                                 os::CollectionViewLayout*,
                                                                                 int section) {
    const double width = collectionView->bounds().width();
    if (section == 0)
        return os::Size(width, 0);
    if (section == 1)
        return os::Size(width, 15);
    const bool last = section == numberOfSectionsInCollectionView(collectionView) - 1;
    return os::Size(width, last ? 0 : 20);
}
