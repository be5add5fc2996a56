/*
 * Runs a friends table with a search bar in one of two modes, chosen by whether a pick callback
 * was given. Once the login check passes, an appearance shows the cached list and then asks the
 * server; both lists go through setCollationedFriendsArray(), which fills m_collated and reloads
 * the main table. The same object feeds the main table and the results table, so the table methods
 * compare their tableView argument with m_resultsTable. Section 0 holds the fixed entries, so
 * section n above it reads m_collated.friends at n - 1.
 */
#include "Controllers/Chat/TLContactViewController.h"

#include "Controllers/Chat/TLCNotiViewController.h"
#include "Controllers/Chat/TLContactCell.h"
#include "Controllers/Chat/TLServicesViewController.h"
#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLFriendsData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "TolvaneIM/TLSearchUserData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UsageStatistics.h"
#include "os/text/IndexedCollation.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"

namespace {

// The first two are rows 0 and 1 of section 0 in list mode; the third is that section's only row
// in pick mode. Cells, events and pushed screens go by row number, not by these texts.
const QString kGroupsEntry = QStringLiteral("讨论组");
const QString kServicesEntry = QStringLiteral("服务号");
const QString kChooseGroupEntry = QStringLiteral("选择讨论组");
// Fewer titles than this (the fixed section's included) show no index.
constexpr int kIndexedTitles = 3;
const QColor kBadgeColour(253, 72, 82);

// The results controller: a plain table.
class SearchResultsController : public os::ViewController {
public:
    // Null until loadView() has run, so the view must be loaded before this is read.
    os::TableView* table = nullptr;
    void loadView() override {
        table = new os::TableView(os::Screen::main().bounds(), os::TableViewStyle::Plain);
        table->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        setView(table);
    }
};

}  // namespace

// An empty callback makes pickMode() false, which is what selects list mode throughout.
TLContactViewController::TLContactViewController() : TLContactViewController(ContactPicked(), false) {}

TLContactViewController::TLContactViewController(ContactPicked contactPicked)
    : TLContactViewController(std::move(contactPicked), false) {}

// The other constructors, V9TLContactViewController's included, end here. The mode and the
// generation are fixed from now on, since nothing later assigns either member.
TLContactViewController::TLContactViewController(ContactPicked contactPicked, bool secondGeneration)
    : m_secondGeneration(secondGeneration), m_contactPicked(std::move(contactPicked)) {
    tl_contacts::registerSessionReset();
    tabBarItem()->setTitle(QStringLiteral("校友"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("ContactIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("ContactIconSelected")));
    // Only pick mode gets its title here; list mode sets its own in viewDidLoad().
    if (m_contactPicked)
        setTitle(QStringLiteral("选择联系人"));
}

TLContactViewController::~TLContactViewController() {
    // The observers' lambdas hold a bare this, so they have to be gone before the object is.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    // The tables are held by QPointer and may already be destroyed, or never made if the view was
    // not loaded. A table that still exists must not keep calling this object as its data source
    // or delegate.
    for (os::TableView* table : {m_tableView.data(), m_resultsTable.data()}) {
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
    // The search controller is cut off from this object first, so that deleting it cannot call
    // back into a half-destroyed delegate.
    if (m_searchController) {
        m_searchController->setDelegate(nullptr);
        m_searchController->setSearchResultsUpdater(nullptr);
    }
    // Both are plain owning pointers. The search controller was built on the results controller,
    // so it goes first; if the view never loaded, both are null and the deletes do nothing.
    delete m_searchController;
    delete m_resultsController;
}

void TLContactViewController::loadView() {
    m_tableView = new os::TableView(os::Screen::main().bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setRowHeight(56);
    setView(m_tableView);
}

void TLContactViewController::viewDidLoad() {
    m_tableView->registerClass<TLContactCell>(kCellIdentifier);

    auto* results = new SearchResultsController;
    m_resultsController = results;
    // Forces SearchResultsController::loadView() to run now; without it the table read on the next
    // line would still be null.
    results->loadViewIfNeeded();
    m_resultsTable = results->table;
    // The results table needs its own registration, because cellForRowAtIndexPath() dequeues with
    // the same identifier from whichever table asks.
    m_resultsTable->registerClass<TLContactCell>(kCellIdentifier);
    m_resultsTable->setDataSource(this);
    m_resultsTable->setDelegate(this);
    m_resultsTable->setRowHeight(56);

    m_searchController = new os::SearchController(results);
    m_searchController->setDelegate(this);
    m_searchController->setSearchResultsUpdater(this);
    m_searchController->setPresentationContext(this);
    os::SearchBar* bar = m_searchController->searchBar();
    bar->setSearchBarStyle(os::SearchBarStyle::Minimal);
    bar->setPlaceholder(pickMode() ? QStringLiteral("搜索") : QStringLiteral("昵称/手机/QQ号"));
    // The bar takes the table's full width and whatever height it asks for at that width.
    bar->setFrame({0, 0, m_tableView->bounds().width(), bar->sizeThatFits({m_tableView->bounds().width(), 0}).height});
    m_tableView->setTableHeaderView(bar);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // Pick mode stops here: it has no bell and listens to no notifications, so m_bell stays null
    // and the list is requested only by viewDidAppear() or an outside caller.
    if (pickMode())
        return;
    setTitle(QStringLiteral("校友"));
    // In list mode a search result is not opened by tapping its row; didSelectRowAtIndexPath()
    // ignores that table as well.
    m_resultsTable->setAllowsSelection(false);
    m_bell = new os::BarButtonItem(os::Image::named(QStringLiteral("BellIcon")), os::BarButtonItem::Style::Plain,
                                   [this](os::BarButtonItem*) { showContactNotificaton(); }, this);
    navigationItem()->setRightBarButtonItem(m_bell);
    os::NotificationCenter& center = os::NotificationCenter::defaultCenter();
    // Passing this as the owner is what lets the destructor remove all three observers with one
    // call. A login or a follow reloads the friends, while a friend notice only sets the badges.
    center.addObserver(kUserLoginNotification, [this](const os::Notification&) { requestContactData(); }, this);
    center.addObserver(TLContactCell::kFollowFriendNotification,
                       [this](const os::Notification&) { requestContactData(); }, this);
    center.addObserver(kFriendsVerifyNotification,
                       [this](const os::Notification&) { friendsVerifyMessageReceived(); }, this);
}

void TLContactViewController::viewDidAppear(bool) {
    // Without a login nothing is requested. In list mode the login notification later starts the
    // request.
    if (TLTools::shouldLoginFirstByPresentingView(false))
        return;
    requestContactData();
}

void TLContactViewController::requestContactData() {
    // An empty or unreadable cache gives an empty list, which setCollationedFriendsArray()
    // ignores, so the rows already on screen stay.
    setCollationedFriendsArray(
        TLCollatedContacts::fromArchive(TLDataCache::sharedCache()->cachedDataWithKey(tl_contacts::kContactsCacheKey)));
    // The reply can come after the screen is gone; the QPointer is then null and the reply is
    // dropped.
    QPointer<TLContactViewController> self(this);
    TLFriendsData::requestFriendsDataByParameters(
        {{QStringLiteral("limit"), QStringLiteral("10000")}}, TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<TLFriendsData> friends, std::optional<os::Error> error) {
            // A failed request leaves the cached rows in place and shows no message.
            if (!self || error || !friends)
                return;
            // The message manager receives the friends as the server sent them, before they are
            // sorted into sections.
            TLMessageManager::sharedManager()->setFriendsData(friends->friendsArray);
            self->setFriendsData(friends);
        });
}

void TLContactViewController::setFriendsData(std::shared_ptr<TLFriendsData> friendsData) {
    // This is the only place m_friendsData is set, and pick mode's search filters it. A null
    // argument therefore clears the search source but leaves the visible rows alone.
    m_friendsData = std::move(friendsData);
    if (!m_friendsData)
        return;
    const os::IndexedCollation& collation = os::IndexedCollation::currentCollation();
    const QStringList& letters = collation.sectionTitles();
    QList<std::shared_ptr<TLUserData>> users;
    std::vector<QString> nicknames;
    users.reserve(m_friendsData->friendsArray.size());
    nicknames.reserve(size_t(m_friendsData->friendsArray.size()));
    // Null friends are skipped in both lists at once, so position i means the same person in users
    // and nicknames. For example, [a, null, b] gives users [a, b] and two nicknames, and the
    // collation's positions can index users directly.
    for (const auto& user : m_friendsData->friendsArray) {
        if (!user)
            continue;
        users.append(user);
        nicknames.push_back(user->nickname);
    }
    // One sort of all the names gives every section in collation order.
    const os::IndexedCollation::Sectioned sectioned = collation.sectioned(nicknames);
    // Each user object is told its section number in the collation, which counts empty sections
    // too and so can differ from its section in the table.
    for (qsizetype i = 0; i < users.size(); ++i)
        users[i]->sectionNumber = sectioned.sectionOfName[size_t(i)];
    // Titles and friends grow together, with the title list one longer for the fixed section. If
    // only collation sections 0 and 2 have names, titles become "", letters[0], letters[2] and
    // friends gets two lists, so table section 2 reads friends[1].
    TLCollatedContacts collated;
    collated.titles.append(QString(""));
    collated.fixedEntries = {kGroupsEntry, kServicesEntry};
    for (size_t section = 0; section < sectioned.namesOfSection.size(); ++section) {
        const std::vector<qsizetype>& positions = sectioned.namesOfSection[section];
        if (positions.empty())
            continue;
        collated.titles.append(letters.at(qsizetype(section)));
        QList<std::shared_ptr<TLUserData>> friends;
        friends.reserve(qsizetype(positions.size()));
        for (qsizetype position : positions)
            friends.append(users[position]);
        collated.friends.append(std::move(friends));
    }
    // A missing total stays unset; the footer then shows 0 and the archive leaves the value out.
    if (!m_friendsData->total.isNull())
        collated.total = m_friendsData->total;
    setCollationedFriendsArray(collated);
}

void TLContactViewController::setCollationedFriendsArray(const TLCollatedContacts& collated) {
    // A list without titles never replaces the current one. A server reply with no friends still
    // gets through, since setFriendsData() adds the fixed section's title first.
    if (collated.isEmpty())
        return;
    // Pick mode swaps the fixed entries for the single chooser row, whatever the cached or fresh
    // list carried. It does not write the cache, so that one-row variant never reaches list mode
    // through it.
    if (pickMode()) {
        m_collated = collated;
        m_collated.fixedEntries = {kChooseGroupEntry};
        m_tableView->setTableFooterView(new os::View());
    } else {
        m_collated = collated;
        const double width = m_tableView->bounds().width();
        auto* footer = new os::View(os::Rect(0, 0, width, 30));
        auto* label = new os::Label(os::Rect(0, 0, width, 30));
        label->setBackgroundColor(os::white());
        label->setTextAlignment(os::TextAlignment::Center);
        label->setTextColor(os::rgb(113, 119, 125));
        // The footer shows the server's total, not a count of the rows; a total of "12" reads
        // "12位好友".
        label->setText(QStringLiteral("%1位好友").arg(collated.total.value_or(QStringLiteral("0"))));
        footer->addSubview(label);
        m_tableView->setTableFooterView(footer);
        // Stores what the next requestContactData() shows before its reply arrives. The key is the
        // one the session reset removes.
        TLDataCache::sharedCache()->cacheData(collated.archived(), tl_contacts::kContactsCacheKey, [] {});
    }
    m_tableView->reloadData();
}

// Searching.

void TLContactViewController::willPresentSearchController(os::SearchController* searchController) {
    os::UsageStatistics::current().event(QStringLiteral("alumni_searchBar"));
    searchController->searchBar()->setSearchBarStyle(os::SearchBarStyle::Default);
}

void TLContactViewController::willDismissSearchController(os::SearchController* searchController) {
    m_tableView->setContentInset({20, 0, 0, 0});
    searchController->searchBar()->setSearchBarStyle(os::SearchBarStyle::Minimal);
}

void TLContactViewController::updateSearchResultsForSearchController(os::SearchController* searchController) {
    const QString text = searchController->searchBar()->text();
    // List mode asks the server on each update; pick mode filters the friends in memory and sends
    // nothing.
    if (!pickMode()) {
        requestUserListByQueryString(text);
        return;
    }
    m_searchUsers.clear();
    // Matches any part of the nickname, ignoring case: "an" finds "Dan" and "Anna". An empty text
    // is contained in every name, so it lists all the friends. The source is the server's reply,
    // not the cached rows.
    if (m_friendsData) {
        for (const auto& user : m_friendsData->friendsArray)
            if (user && user->nickname.contains(text, Qt::CaseInsensitive))
                m_searchUsers.append(user);
    }
    m_resultsTable->reloadData();
}

void TLContactViewController::requestUserListByQueryString(const QString& text) {
    // Old results are cleared at once, so rows for the previous text do not stand under the new
    // one while the request runs.
    m_searchUsers.clear();
    m_resultsTable->reloadData();
    // Recorded before the check for an empty text. If "a" is typed and then erased, this becomes
    // empty and the late answer for "a" no longer matches.
    m_searchText = text;
    if (text.isEmpty())
        return;
    QPointer<TLContactViewController> self(this);
    TLSearchUserData::requestSearchUserData(
        {{QStringLiteral("q"), text}}, TLConfig::sharedConfig()->userToken(),
        [self, text](std::shared_ptr<TLSearchUserData> users, std::optional<os::Error> error) {
            // An answer for a text no longer searched for is not shown.
            if (!self || self->m_searchText != text)
                return;
            // The second generation shows one fixed text for an error or a missing result. The
            // first shows the error itself, and stays silent when there is neither error nor
            // result.
            if (error || !users) {
                if (self->m_secondGeneration)
                    TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("搜索失败"));
                else if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            // Matches by nickname come first, then by mobile number, then by QQ number; the lists
            // are joined as they are, with no merging.
            self->m_searchUsers = users->nickNameList() + users->mobileList() + users->qqList();
            self->m_resultsTable->reloadData();
        });
}

// The tables.

int TLContactViewController::numberOfSectionsInTableView(os::TableView* tableView) {
    return tableView == m_resultsTable ? 1 : int(m_collated.titles.size());
}

int TLContactViewController::numberOfRowsInSection(os::TableView* tableView, int section) {
    if (tableView == m_resultsTable)
        return int(m_searchUsers.size());
    // Section 0 counts the fixed entries; the rest are shifted by one. QList::value() gives an
    // empty list for an index out of range, so such a section has no rows.
    if (section == 0)
        return int(m_collated.fixedEntries.size());
    return int(m_collated.friends.value(section - 1).size());
}

os::TableViewCell* TLContactViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                  const os::IndexPath& indexPath) {
    // The cast is unchecked and relies on both tables having registered TLContactCell under this
    // identifier.
    auto* cell = static_cast<TLContactCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    if (tableView == m_resultsTable) {
        cell->setUserData(m_searchUsers.value(indexPath.row));
        // Only list mode's results, which come from a server search, need the relationship check;
        // pick mode's results are already friends.
        if (!pickMode())
            cell->checkUserRelationship();
        return cell;
    }
    if (indexPath.section == 0) {
        // Row 0 takes the groups icon in both modes; row 1 exists only in list mode.
        cell->typeCellWithImage(
            os::Image::named(indexPath.row == 0 ? QStringLiteral("GroupChatsIcon") : QStringLiteral("ServiceAppIcon")),
            m_collated.fixedEntries.value(indexPath.row));
        cell->setAccessoryType(pickMode() ? os::TableViewCellAccessoryType::DisclosureIndicator
                                          : os::TableViewCellAccessoryType::None);
        return cell;
    }
    cell->setUserData(m_collated.friends.value(indexPath.section - 1).value(indexPath.row));
    // Cells are reused, so an arrow left by a fixed row of pick mode has to be removed here.
    cell->setAccessoryType(os::TableViewCellAccessoryType::None);
    return cell;
}

QString TLContactViewController::titleForHeaderInSection(os::TableView* tableView, int section) {
    return tableView == m_resultsTable ? QString() : m_collated.titles.value(section);
}

QStringList TLContactViewController::sectionIndexTitlesForTableView(os::TableView* tableView) {
    // The fixed section's title counts, so at least two lettered sections are needed: "", "A"
    // shows no index, while "", "A", "B" does.
    if (tableView == m_resultsTable || m_collated.titles.size() < kIndexedTitles)
        return {};
    // The index has one title per section, the first included, so an index position equals its
    // section number.
    return m_collated.titles;
}

std::optional<double> TLContactViewController::heightForHeaderInSection(os::TableView* tableView, int section) {
    // The results table and the fixed section get no header space.
    if (tableView == m_resultsTable || section == 0)
        return 0.0;
    return 22.0;
}

void TLContactViewController::pick(Picked picked) {
    if (m_contactPicked)
        m_contactPicked(std::move(picked));
}

// The result is returned as the base type, so callers configure and push either generation alike.
// The caller takes the new controller.
TLServicesViewController* TLContactViewController::makeServices(qint64 type) const {
    if (m_secondGeneration)
        return new V9TLServicesViewController(type);
    return new TLServicesViewController(type);
}

void TLContactViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (pickMode()) {
        if (tableView == m_resultsTable) {
            // QList::value() gives a null user for a row that no longer exists, and nothing is
            // picked then.
            if (auto user = m_searchUsers.value(indexPath.row))
                pick(user);
            return;
        }
        if (indexPath.section > 0) {
            if (auto user = m_collated.friends.value(indexPath.section - 1).value(indexPath.row))
                pick(user);
            return;
        }
        TLServicesViewController* groups = makeServices(TLServicesViewController::DiscussionGroups);
        // The chooser keeps this callback, so it must not hold a bare this. A chosen room goes out
        // through the same pick() as a friend, as the other alternative of Picked.
        QPointer<TLContactViewController> self(this);
        groups->setContactPicked([self](std::shared_ptr<TLChatRoomData> room) {
            if (self)
                self->pick(std::move(room));
        });
        navigationController()->pushViewController(groups, true);
        return;
    }
    if (tableView == m_resultsTable)
        return;
    if (indexPath.section > 0) {
        // The user comes from the cell, not from m_collated; without a cell or a user no chat
        // opens.
        auto* cell = qobject_cast<TLContactCell*>(tableView->cellForRowAtIndexPath(indexPath));
        if (!cell || !cell->userData())
            return;
        os::ViewController* chat = tl_contacts::chatWithUser(m_secondGeneration, cell->userData());
        chat->setHidesBottomBarWhenPushed(true);
        navigationController()->pushViewController(chat, true);
        return;
    }
    if (indexPath.row > 1)
        return;
    os::UsageStatistics::current().event(indexPath.row == 0 ? QStringLiteral("alumni_discussionGroup")
                                                            : QStringLiteral("alumni_serviceBulletin"));
    // The row number is itself the list type, 0 for the groups and 1 for the service accounts. The
    // order of the fixed entries, the icons, the event names and the type values must therefore
    // change together.
    TLServicesViewController* list = makeServices(indexPath.row);
    list->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(list, true);
}

// Friend notices.

void TLContactViewController::showContactNotificaton() {
    os::UsageStatistics::current().event(QStringLiteral("alumni_friendsNotificationBellButton"));
    auto* notices = new TLCNotiViewController;
    notices->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(notices, true);
    // The tab and the bell are updated together because friendsVerifyMessageReceived() marks both.
    tabBarItem()->setBadgeValue(QString());
    if (m_bell)
        m_bell->setBadgeValue(QString());
}

void TLContactViewController::friendsVerifyMessageReceived() {
    tabBarItem()->setBadgeColor(kBadgeColour);
    tabBarItem()->setBadgeCenterOffset({-32, 7});
    tabBarItem()->setBadgeValue(QString(""));
    // The bell exists only in list mode after viewDidLoad(), while the tab item can be marked
    // without it.
    if (m_bell) {
        m_bell->setBadgeColor(kBadgeColour);
        m_bell->setBadgeCenterOffset({-14, 4});
        m_bell->setBadgeValue(QString(""));
    }
}

// The head view.

TLContactHeadView::TLContactHeadView(const os::Rect& frame) : os::View(frame) {
    m_headTitle = new os::Label();
    m_headTitle->setTextColor(os::rgb(113, 119, 125));
    addSubview(m_headTitle);
}

void TLContactHeadView::setTitle(const QString& title) {
    m_title = title;
    m_headTitle->setText(title);
}

void TLContactHeadView::layoutSubviews() {
    os::View::layoutSubviews();
    // The label gets its frame on every layout pass, so it follows the view's size and the
    // constructor need not set one.
    m_headTitle->setFrame(bounds().insetBy(15, 0));
}
