/*
 * Supplies the parts that TLExplorePage leaves to its subclass: the category grid as fixed section
 * 1 and the columns built from the channel list. That list, m_channals, is the shared state:
 * requestColumns fills it from the data cache first and from the server's reply later, and each
 * replacement reloads the collection view. Headings, item counts, cells and taps are then answered
 * by channel index, so they must all read the same list. Taps on items and banners end in a pushed
 * course page. Loading the view also starts the guest sign-in, whose token arrives later in the
 * user defaults.
 */
#include "Controllers/Explore/TLExploreViewController.h"

#include "Controllers/Common/routes/IntroRoutes.h"
#include "Controllers/Explore/TLCClassifyView.h"
#include "Controllers/Explore/TLCourseViewController.h"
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
#include "os/ui/AppDelegate.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/Window.h"

namespace {

// An empty stored value counts as not set. Name and password fall back separately, so settings
// that name another account need both entries; a name alone would be paired with the default
// password.
QString guestSetting(const QString& key, const QString& fallback) {
    const QString value = os::UserDefaults::standard().string(key);
    return value.isEmpty() ? fallback : value;
}

// Asked for by every shown item: built once.
const QString& courseCellIdentifier() {
    static const QString identifier = TLExploreViewController::categoryCellIdentifier(tl_explore::kCourseType);
    return identifier;
}

// Built on first use instead of at program start, so it does not depend on the order in which
// other files' constants are initialised.
const QString& classroomCellIdentifier() {
    static const QString identifier = TLExploreViewController::categoryCellIdentifier(tl_explore::kClassroomType);
    return identifier;
}

}  // namespace

// The type becomes the suffix: a type "x" gives "categoryCellIdentifier_x". Registering and
// dequeuing must both go through this form, or the collection view finds no cell class.
QString TLExploreViewController::categoryCellIdentifier(const QString& type) {
    return QStringLiteral("categoryCellIdentifier_%1").arg(type);
}

// The identifiers are in section order: the grid comes second and is section 1 in the methods
// below.
TLExploreViewController::TLExploreViewController() : TLExplorePage({kBannerIdentifier, kClassifyIdentifier}) {
    // The app's own name: the explore page is the school app's home.
    navigationItem()->setTitle(tr("Tolvane 网校"));
}

TLExploreViewController::~TLExploreViewController() {
    // A grid that sits in a cell is left to its superview, since deleting it here as well would
    // free it twice. The QPointer is already null if the grid went earlier.
    if (m_classifyView && !m_classifyView->superview())
        delete m_classifyView.data();
}

void TLExploreViewController::viewDidLoad() {
    // This only starts the sign-in; the page goes on loading without waiting for the reply.
    loginGuest();
    styleNavigationBar();
    TLExplorePage::viewDidLoad();
    showAdvertisement();
}

void TLExploreViewController::viewDidAppear(bool animated) {
    TLExplorePage::viewDidAppear(animated);
    // Set on each appearance, not once at load, so that the light style comes back after another
    // page has changed it.
    os::StatusBar::shared().setStyle(os::StatusBarStyle::LightContent);
}

// The launch advertisement lies over everything in the window.
void TLExploreViewController::showAdvertisement() {
    const auto& router = IntroRoutes::installed();
    os::Application* application = os::Application::shared();
    os::Window* window = application && application->delegate() ? application->delegate()->window() : nullptr;
    // Without an installed advertisement route or a window, m_adView stays null and the page works
    // as usual.
    if (!router.makeAdvertisement || !window)
        return;
    const auto& site = TLConfig::sharedConfig()->siteData();
    // Stays empty when the site data is absent or lists no splash; the advertisement is still made
    // and gets the empty string.
    QString splash;
    if (site && !site->splashs.isEmpty())
        splash = site->splashs.first().toString();
    m_adView = router.makeAdvertisement(os::Screen::main().bounds(), splash);
    window->addSubview(m_adView);
}

void TLExploreViewController::loginGuest() {
    const QVariantMap form{
        {QStringLiteral("_username"), guestSetting(kGuestUserNameKey, kDefaultGuestUserName)},
        {QStringLiteral("_password"), guestSetting(kGuestUserPasswordKey, kDefaultGuestUserPassword)},
    };
    TLUserData::loginParameters(form, [](std::shared_ptr<TLUserData>, QString token, std::optional<os::Error> error) {
        // A failed sign-in leaves whatever token was stored before. The callback touches no member
        // of the page, so it needs no check that the page still exists.
        if (error)
            return;
        os::UserDefaults& defaults = os::UserDefaults::standard();
        defaults.setValue(TLConfig::kGuestUserTokenKey, token);
        defaults.synchronize();
    });
}

void TLExploreViewController::styleNavigationBar() {
    // The bar belongs to the navigation controller, so these colours also apply to the other pages
    // in its stack. A page outside a navigation controller skips them but still gets its search
    // item below.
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

void TLExploreViewController::setChannals(ChannelList channels) {
    // The list must be in place before the reload, because the reload reads it back through the
    // column methods.
    m_channals = std::move(channels);
    reloadColumns();
}

void TLExploreViewController::requestColumns() {
    // Cached columns show at once while the request runs. With nothing cached, this also clears
    // the columns of an earlier load.
    setChannals(tl_explore::listFromArchive<TLChannelsData>(
        TLDataCache::sharedCache()->cachedDataWithKey(kChannalsCacheKey)));
    QPointer<TLExploreViewController> self(this);
    TLChannelsData::requestChannelsDatasCallback([self](std::optional<ChannelList> channels,
                                                        std::optional<os::Error>) {
        if (!self)
            return;
        // A failed or empty reply changes neither the shown columns nor the cache, so the last
        // good list survives.
        if (channels && !channels->isEmpty()) {
            // Archived before the next line moves the list away; in the other order an emptied
            // list would be cached.
            TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*channels), kChannalsCacheKey, [] {});
            self->setChannals(std::move(*channels));
        }
        // Reached after success and failure alike, so a pull-to-refresh spinner does not keep
        // turning when the request fails.
        self->endRefreshing();
    });
}

void TLExploreViewController::searchButtonTapped() {
    os::UsageStatistics::current().event(QStringLiteral("find_searchButton"));
    tl_explore::pushWebPage(navigationController(), tl_explore::searchAddress(shouldShowStudentNum()));
}

void TLExploreViewController::openBannerPage(const tl_explore::BannerTarget& target) {
    switch (target.kind) {
    case tl_explore::BannerTarget::Course:
        push(TLCourseViewController::initWithCourseId(target.identifier));
        return;
    case tl_explore::BannerTarget::CourseSet:
        push(TLCourseViewController::initWithCourseSetId(target.identifier));
        return;
    case tl_explore::BannerTarget::Classroom: {
        // A banner knows just the classroom's identifier, so the other fields keep their defaults,
        // unlike a classroom opened from a column.
        auto classroom = std::make_shared<TLClassroomData>();
        classroom->classroomIdentifier = target.identifier;
        push(TLCourseViewController::initWithClassroomData(classroom));
        return;
    }
    default:
        return;
    }
}

// ---- The category grid and the channel columns ----------------------------------

void TLExploreViewController::registerColumnCells(os::CollectionView* collectionView) {
    collectionView->registerClass<TLExploreViewCell>(courseCellIdentifier());
    collectionView->registerClass<TLExploreViewClassroomCell>(classroomCellIdentifier());
}

void TLExploreViewController::makeFixedSectionViews(double width) {
    // The height follows the width: 375 points give (375 - 70) * 0.5 + 55 = 207.5.
    m_classifyView = new TLCClassifyView(os::Rect(0, 0, width, (width - 70) * 0.5 + 55));
}

os::View* TLExploreViewController::fixedSectionView(int section) const {
    return section == 1 ? m_classifyView.data() : TLExplorePage::fixedSectionView(section);
}

// The category grid keeps 15 points below it.
double TLExploreViewController::fixedSectionFooterHeight(int section) const { return section == 1 ? 15 : 0; }

// A null entry yields no column, yet it keeps its index, so the numbers of the columns after it do
// not shift.
std::optional<TLExplorePage::Column> TLExploreViewController::columnAt(int index) const {
    const auto& channel = m_channals.at(index);
    if (!channel)
        return std::nullopt;
    return Column{channel->type, channel->title, channel->categoryId, channel->orderType};
}

int TLExploreViewController::numberOfItemsInColumn(int index) const {
    const auto& channel = m_channals.at(index);
    // A column of an unknown type reports no items. This keeps it away from cellForColumnItem,
    // which would draw everything that is not a classroom as a course.
    if (channel->type != tl_explore::kCourseType && channel->type != tl_explore::kLiveType &&
        channel->type != tl_explore::kClassroomType)
        return 0;
    return int(channel->data.size());
}

os::CollectionViewCell* TLExploreViewController::cellForColumnItem(os::CollectionView* collectionView,
                                                                   const os::IndexPath& indexPath, int column) {
    const auto& channel = m_channals.at(column);
    const auto record = channel->data.at(indexPath.item());
    if (channel->type == tl_explore::kClassroomType) {
        auto* cell = static_cast<TLExploreViewClassroomCell*>(
            collectionView->dequeueReusableCellWithReuseIdentifier(classroomCellIdentifier(), indexPath));
        cell->exploreCellData(record);
        return cell;
    }
    auto* cell = static_cast<TLExploreViewCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(courseCellIdentifier(), indexPath));
    // The column kind is passed on every use because a recycled cell may have last shown the other
    // kind.
    cell->exploreCellData(record,
                          channel->type == tl_explore::kLiveType ? TLExploreViewCell::LiveColumn
                                                                 : TLExploreViewCell::CourseColumn,
                          shouldShowStudentNum());
    return cell;
}

void TLExploreViewController::didSelectColumnItem(int column, int item) {
    const auto& channel = m_channals.at(column);
    // Ignores a tap on an index past the end of the current list, or on an empty record.
    if (item >= channel->data.size() || !channel->data.at(item))
        return;
    const auto& record = channel->data.at(item);
    if (channel->type == tl_explore::kClassroomType) {
        auto classroom = std::make_shared<TLClassroomData>();
        // For classroom items, courseId holds the classroom's identifier; for the other types it
        // is the course set's, as the last line of this method shows.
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
