#include "Controllers/Explore/V9TLExploreViewController.h"

#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Explore/TLExploreHeaderView.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/TLExploreViewClassroomCell.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLCourseData.h"
#include "Models/TLSiteData.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PageControl.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"

namespace {

const QString kV9BannerIdentifier = QStringLiteral("bannerIdentifier");
const QString kV9CourseIdentifier = QStringLiteral("V9TLExploreViewCell");
const QString kV9ClassroomIdentifier = QStringLiteral("V9TLExploreViewClassroomCell");
const QString kV9HeaderIdentifier = QStringLiteral("categoryHeaderIdentifier");
const QString kV9FooterIdentifier = QStringLiteral("categoryFooterIdentifier");
constexpr int kV9FixedSections = 1;  // the carousel

bool isCourseType(const QString& type) { return type == tl_explore::kCourseType || type == tl_explore::kLiveType; }

// A live cell is never handed to another record: each has its own identifier.
QString liveCellIdentifier(const os::IndexPath& indexPath) {
    return QStringLiteral("V9TLExploreViewCell_live_%1_%2").arg(indexPath.section).arg(indexPath.item());
}

}  // namespace

V9TLExploreViewController::V9TLExploreViewController() {
    const auto& site = TLConfig::sharedConfig()->siteData();
    setTitle(site ? site->name : QString());
    tabBarItem()->setTitle(tr("课程"));
    tabBarItem()->setImage(tl_explore::untintedImage(QStringLiteral("ExploreIcon")));
    tabBarItem()->setSelectedImage(tl_explore::untintedImage(QStringLiteral("ExploreIconSelected")));
}

V9TLExploreViewController::~V9TLExploreViewController() {
    if (m_bannerView) {
        m_bannerView->setTapHandler(nullptr);
        if (!m_bannerView->superview())
            delete m_bannerView.data();
    }
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

unsigned V9TLExploreViewController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void V9TLExploreViewController::loadView() {
    m_collectionView = new os::CollectionView(os::Screen::main().bounds(),
                                              std::make_unique<os::CollectionViewFlowLayout>());
    m_collectionView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_collectionView->setBackgroundColor(os::white());
    m_collectionView->setAlwaysBounceVertical(true);
    setView(m_collectionView);
}

void V9TLExploreViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->registerClass<os::CollectionViewCell>(kV9BannerIdentifier);
    m_collectionView->registerClass<V9TLExploreViewCell>(kV9CourseIdentifier);
    m_collectionView->registerClass<V9TLExploreViewClassroomCell>(kV9ClassroomIdentifier);
    m_collectionView->registerClassForSupplementaryViewOfKind<TLExploreHeaderView>(
        os::kCollectionElementKindSectionHeader, kV9HeaderIdentifier);
    m_collectionView->registerClassForSupplementaryViewOfKind<TLExploreFooterView>(
        os::kCollectionElementKindSectionFooter, kV9FooterIdentifier);

    m_refreshHeader = new os::RefreshHeader([this] { requestExploreData(); });
    m_refreshHeader->lastUpdatedLabel()->setHidden(true);
    m_refreshHeader->stateLabel()->setHidden(true);
    m_refreshHeader->attachTo(m_collectionView);

    const double width = os::Screen::main().bounds().width();
    m_bannerView = new os::CyclingBanner(os::Rect(0, 0, width, width / 2.5));
    m_bannerView->pageControl()->setIndicatorDiameter(10);
    m_bannerView->pageControl()->setPageIndicatorTintColor(os::white(0.3));
    m_bannerView->pageControl()->setCurrentPageIndicatorTintColor(os::white());
    m_bannerView->setTapHandler([this](int index) { bannerTapped(index); });

    requestExploreData();
}

void V9TLExploreViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    m_shouldShowStudentNum = tl_explore::shouldShowStudentNumSetting();
}

void V9TLExploreViewController::setBannersData(BannerList banners) {
    m_bannersData = std::move(banners);
    QList<QUrl> urls;
    for (const auto& banner : m_bannersData)
        urls.append(QUrl(banner ? banner->url : QString()));
    if (m_bannerView)
        m_bannerView->setImageURLs(urls);
}

void V9TLExploreViewController::setCategories(CategoryList categories) {
    m_categories = std::move(categories);
    if (m_collectionView)
        m_collectionView->reloadData();
}

void V9TLExploreViewController::requestExploreData() {
    TLDataCache* cache = TLDataCache::sharedCache();
    QPointer<V9TLExploreViewController> self(this);

    setBannersData(tl_explore::listFromArchive<TLBannerData>(cache->cachedDataWithKey(kBannersCacheKey)));
    TLBannerData::requestBannerDataWithCallback([self](std::optional<BannerList> banners, std::optional<os::Error>) {
        if (!self || !banners || banners->isEmpty())
            return;
        TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*banners), kBannersCacheKey, [] {});
        self->setBannersData(std::move(*banners));
    });

    const QVariantMap contents = cache->cachedDataWithKey(kCategoriesContentCacheKey).toMap();
    CategoryList cached = tl_explore::listFromArchive<TLECategoryData>(cache->cachedDataWithKey(kCategoriesCacheKey));
    for (const auto& category : cached) {
        if (isCourseType(category->type) && contents.contains(category->title))
            m_courseContents.insert(category->title,
                                    tl_explore::listFromArchive<V9TLCourseData>(contents.value(category->title)));
        else if (category->type == tl_explore::kClassroomType && contents.contains(category->title))
            m_classroomContents.insert(category->title,
                                       tl_explore::listFromArchive<V9TLClassroomData>(contents.value(category->title)));
    }
    setCategories(std::move(cached));

    TLECategoryData::requestCategoryDataWithCallback(
        [self](std::optional<CategoryList> categories, quint64, std::optional<os::Error>) {
            if (!self)
                return;
            if (categories && !categories->isEmpty()) {
                TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*categories), kCategoriesCacheKey,
                                                      [] {});
                self->setCategories(std::move(*categories));
            }
            self->requestContentsOfColumns();
            if (self->m_refreshHeader)
                self->m_refreshHeader->endRefreshing();
        });
}

void V9TLExploreViewController::requestContentsOfColumns() {
    QPointer<V9TLExploreViewController> self(this);
    for (const auto& category : m_categories) {
        QVariantMap params{{QStringLiteral("orderType"), category->orderType},
                           {QStringLiteral("categoryId"), category->categoryId},
                           {QStringLiteral("showCount"), category->showCount}};
        const QString title = category->title;
        if (isCourseType(category->type)) {
            params.insert(QStringLiteral("type"), category->type);
            V9TLCourseData::requestExploreCoursesWithParams(
                params, [self, title](std::optional<CourseList> courses, quint64, std::optional<os::Error>) {
                    if (!self || !courses || courses->isEmpty())
                        return;
                    self->m_courseContents.insert(title, std::move(*courses));
                    self->cacheContents();
                    if (self->m_collectionView)
                        self->m_collectionView->reloadData();
                });
        } else if (category->type == tl_explore::kClassroomType) {
            V9TLClassroomData::requestExploreClassroomDataWithParams(
                params, [self, title](std::optional<ClassroomList> classrooms, quint64, std::optional<os::Error>) {
                    if (!self || !classrooms || classrooms->isEmpty())
                        return;
                    self->m_classroomContents.insert(title, std::move(*classrooms));
                    self->cacheContents();
                    if (self->m_collectionView)
                        self->m_collectionView->reloadData();
                });
        }
    }
}

void V9TLExploreViewController::cacheContents() const {
    QVariantMap contents;
    for (auto it = m_courseContents.cbegin(); it != m_courseContents.cend(); ++it)
        contents.insert(it.key(), tl_explore::archivedList(it.value()));
    for (auto it = m_classroomContents.cbegin(); it != m_classroomContents.cend(); ++it)
        contents.insert(it.key(), tl_explore::archivedList(it.value()));
    TLDataCache::sharedCache()->cacheData(contents, kCategoriesContentCacheKey, [] {});
}

void V9TLExploreViewController::push(os::ViewController* page) {
    tl_explore::pushHidingTabBar(navigationController(), page);
}

void V9TLExploreViewController::bannerTapped(int index) {
    if (index < 0 || index >= m_bannersData.size() || !m_bannersData.at(index))
        return;
    const TLBannerData& banner = *m_bannersData.at(index);
    tl_explore::countBannerTap(index, banner.action);
    const tl_explore::BannerTarget target = tl_explore::bannerTarget(banner.action, banner.params);
    switch (target.kind) {
    case tl_explore::BannerTarget::Nothing:
        return;
    case tl_explore::BannerTarget::Course:
    case tl_explore::BannerTarget::CourseSet: {
        // This generation's schools know courses only.
        auto course = std::make_shared<TLCourseData>();
        course->courseId = target.identifier;
        push(new V9TLCourseViewController(course));
        return;
    }
    case tl_explore::BannerTarget::Classroom: {
        auto classroom = std::make_shared<V9TLClassroomData>();
        classroom->classroomIdentifier = target.identifier;
        push(new V9TLCourseViewController(classroom));
        return;
    }
    case tl_explore::BannerTarget::WebPage:
        tl_explore::pushWebPage(navigationController(), target.address);
        return;
    }
}

std::shared_ptr<TLECategoryData> V9TLExploreViewController::categoryOfSection(int section) const {
    const int index = section - kV9FixedSections;
    return index >= 0 && index < m_categories.size() ? m_categories.at(index) : nullptr;
}

// ---- Collection view --------------------------------------------------------------

int V9TLExploreViewController::numberOfSectionsInCollectionView(os::CollectionView*) {
    return int(m_categories.size()) + kV9FixedSections;
}

int V9TLExploreViewController::numberOfItemsInSection(os::CollectionView*, int section) {
    if (section < kV9FixedSections)
        return 1;
    const auto category = categoryOfSection(section);
    if (!category)
        return 0;
    if (isCourseType(category->type))
        return int(m_courseContents.value(category->title).size());
    if (category->type == tl_explore::kClassroomType)
        return int(m_classroomContents.value(category->title).size());
    // A column of a type the page has no cell for shows its header only.
    return 0;
}

os::CollectionViewCell* V9TLExploreViewController::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                          const os::IndexPath& indexPath) {
    if (indexPath.section < kV9FixedSections) {
        os::CollectionViewCell* cell = collectionView->dequeueReusableCellWithReuseIdentifier(kV9BannerIdentifier,
                                                                                              indexPath);
        if (m_bannerView && !m_bannerView->superview())
            cell->contentView()->addSubview(m_bannerView);
        return cell;
    }
    const auto category = categoryOfSection(indexPath.section);
    if (category->type == tl_explore::kClassroomType) {
        auto* cell = static_cast<V9TLExploreViewClassroomCell*>(
            collectionView->dequeueReusableCellWithReuseIdentifier(kV9ClassroomIdentifier, indexPath));
        cell->exploreCellData(m_classroomContents.value(category->title).at(indexPath.item()));
        return cell;
    }
    const auto course = m_courseContents.value(category->title).at(indexPath.item());
    if (category->type == tl_explore::kLiveType) {
        const QString identifier = liveCellIdentifier(indexPath);
        if (!m_liveCellIdentifiers.contains(identifier)) {
            collectionView->registerClass<V9TLExploreViewCell>(identifier);
            m_liveCellIdentifiers.insert(identifier);
        }
        auto* cell = static_cast<V9TLExploreViewCell*>(
            collectionView->dequeueReusableCellWithReuseIdentifier(identifier, indexPath));
        cell->exploreCellData(course, V9TLExploreViewCell::LiveColumn, m_shouldShowStudentNum);
        cell->checkLiveCourseLivingLesson(course);
        return cell;
    }
    auto* cell = static_cast<V9TLExploreViewCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(kV9CourseIdentifier, indexPath));
    cell->exploreCellData(course, V9TLExploreViewCell::CourseColumn, m_shouldShowStudentNum);
    return cell;
}

os::CollectionReusableView* V9TLExploreViewController::viewForSupplementaryElementOfKind(
    os::CollectionView* collectionView, const QString& kind, const os::IndexPath& indexPath) {
    if (indexPath.section < kV9FixedSections)
        return nullptr;
    if (kind == os::kCollectionElementKindSectionFooter)
        return collectionView->dequeueReusableSupplementaryViewOfKind(kind, kV9FooterIdentifier, indexPath);
    auto* header = static_cast<TLExploreHeaderView*>(
        collectionView->dequeueReusableSupplementaryViewOfKind(kind, kV9HeaderIdentifier, indexPath));
    if (const auto category = categoryOfSection(indexPath.section)) {
        header->setHeaderTitleString(category->title);
        QPointer<V9TLExploreViewController> self(this);
        header->setMoreAction([self, category] {
            if (!self)
                return;
            tl_explore::openColumnMore(self->navigationController(), category->type, category->categoryId,
                                       category->orderType, self->m_shouldShowStudentNum);
        });
    }
    return header;
}

void V9TLExploreViewController::didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) {
    const auto category = categoryOfSection(indexPath.section);
    if (!category)
        return;
    if (category->type == tl_explore::kClassroomType) {
        const ClassroomList classrooms = m_classroomContents.value(category->title);
        if (indexPath.item() >= classrooms.size() || !classrooms.at(indexPath.item()))
            return;
        auto classroom = std::make_shared<V9TLClassroomData>();
        classroom->classroomIdentifier = classrooms.at(indexPath.item())->classroomIdentifier;
        push(new V9TLCourseViewController(classroom));
        return;
    }
    const CourseList courses = m_courseContents.value(category->title);
    if (indexPath.item() >= courses.size() || !courses.at(indexPath.item()))
        return;
    auto course = std::make_shared<TLCourseData>();
    course->courseId = courses.at(indexPath.item())->courseId;
    push(new V9TLCourseViewController(course));
}

std::optional<os::Size> V9TLExploreViewController::sizeForItemAtIndexPath(os::CollectionView* collectionView,
                                                                          os::CollectionViewLayout*,
                                                                          const os::IndexPath& indexPath) {
    if (indexPath.section < kV9FixedSections)
        return m_bannerView ? m_bannerView->frame().size : os::Size();
    const auto category = categoryOfSection(indexPath.section);
    return tl_explore::columnItemSize(collectionView->bounds().width(),
                                      os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad,
                                      category && category->type == tl_explore::kClassroomType);
}

std::optional<os::EdgeInsets> V9TLExploreViewController::insetForSectionAtIndex(os::CollectionView*,
                                                                               os::CollectionViewLayout*,
                                                                               int section) {
    return tl_explore::sectionInset(section < kV9FixedSections);
}

std::optional<double> V9TLExploreViewController::minimumLineSpacingForSectionAtIndex(os::CollectionView*,
                                                                                    os::CollectionViewLayout*,
                                                                                    int section) {
    return tl_explore::sectionLineSpacing(section < kV9FixedSections);
}

std::optional<double> V9TLExploreViewController::minimumInteritemSpacingForSectionAtIndex(os::CollectionView*,
                                                                                         os::CollectionViewLayout*,
                                                                                         int) {
    return 0.0;
}

std::optional<os::Size> V9TLExploreViewController::referenceSizeForHeaderInSection(
    os::CollectionView* collectionView, os::CollectionViewLayout*, int section) {
    return os::Size(collectionView->bounds().width(), tl_explore::sectionHeaderHeight(section < kV9FixedSections));
}

std::optional<os::Size> V9TLExploreViewController::referenceSizeForFooterInSection(
    os::CollectionView* collectionView, os::CollectionViewLayout*, int section) {
    const bool last = section == numberOfSectionsInCollectionView(collectionView) - 1;
    return os::Size(collectionView->bounds().width(), section < kV9FixedSections || last ? 0 : 20);
}
