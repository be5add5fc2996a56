/*
 * Fills one table with either service accounts or chat rooms, as chosen by the list type fixed at
 * construction. Each appearance runs requestContactListData, which shows the cached list and then
 * asks the server; a good reply goes to the message manager, replaces the rows and is written back
 * to the cache. Accounts stay a flat list in the order given, while rooms are first split into
 * titled sections. The table callbacks answer from m_schoolApps or m_rooms alone, so a change to
 * either must be followed by a reload. A tap opens a chat or the news column, or hands a room to
 * the pick block.
 */
#include "Controllers/Chat/TLServicesViewController.h"

#include "Controllers/Chat/TLContactCell.h"
#include "Controllers/Chat/TLSNewsViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLSchoolAppData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/UsageStatistics.h"
#include "os/text/IndexedCollation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

namespace {
// Fewer group sections than this show no index.
constexpr int kIndexedRoomSections = 4;
// Sent as text in both requests, under the key "limit" for accounts but "limits" for rooms.
const QString kLimit = QStringLiteral("10000");
}  // namespace

TLServicesViewController::TLServicesViewController(qint64 listType) : TLServicesViewController(listType, false) {}

// The code compares the type with ServiceAccounts alone, so any other value, not just 0, behaves
// as the discussion groups. The generation flag has no effect on the list itself; it is passed to
// the chat factories on a tap.
TLServicesViewController::TLServicesViewController(qint64 listType, bool secondGeneration)
    : m_listType(listType), m_secondGeneration(secondGeneration) {
    tl_contacts::registerSessionReset();
}

// The table was given this object as data source and delegate, so both are cleared before it goes.
// The pointer is null if the view was never loaded or the table is already destroyed.
TLServicesViewController::~TLServicesViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLServicesViewController::loadView() {
    m_tableView = new os::TableView(os::Screen::main().bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setRowHeight(56);
    setView(m_tableView);
}

void TLServicesViewController::viewDidLoad() {
    setTitle(m_listType == ServiceAccounts ? QStringLiteral("服务号") : QStringLiteral("讨论组"));
    // Registered before the data source is set, because cellForRowAtIndexPath dequeues by this
    // identifier.
    m_tableView->registerClass<TLContactCell>(kCellIdentifier);
    m_tableView->setTableFooterView(new os::View());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TLServicesViewController::viewWillAppear(bool) { requestContactListData(); }

void TLServicesViewController::requestContactListData() {
    TLDataCache* cache = TLDataCache::sharedCache();
    // A reply may come after this controller is destroyed; the callbacks capture this guarded
    // pointer and test it before use.
    QPointer<TLServicesViewController> self(this);
    if (m_listType == ServiceAccounts) {
        QList<std::shared_ptr<TLSchoolAppData>> cached;
        // An entry that does not decode is skipped. With nothing cached the list becomes empty
        // until the server answers.
        for (const QVariant& element : cache->cachedDataWithKey(tl_contacts::kSchoolAppsCacheKey).toList())
            if (auto app = TLSchoolAppData::fromArchivedValue(element))
                cached.append(std::move(app));
        setContactListData(cached);
        TLSchoolAppData::requestFriendsDataByParameters(
            {{QStringLiteral("limit"), kLimit}},
            [self](QList<std::shared_ptr<TLSchoolAppData>> apps, std::optional<os::Error> error) {
                // On an error the cached rows stay on screen, and neither the message manager nor
                // the cache is changed.
                if (!self || error)
                    return;
                TLMessageManager::sharedManager()->setSchoolAppsData(apps);
                self->setContactListData(apps);
                QVariantList archived;
                for (const auto& app : apps)
                    archived.append(TLSchoolAppData::archivedValue(app));
                TLDataCache::sharedCache()->cacheData(archived, tl_contacts::kSchoolAppsCacheKey, [] {});
            });
        return;
    }
    // Already collated when cached.
    m_rooms = TLCollatedRooms::fromArchive(cache->cachedDataWithKey(tl_contacts::kChatroomCacheKey));
    // The cached rooms are assigned directly, not through setContactListData, so the reload has to
    // be made here.
    m_tableView->reloadData();
    TLChatRoomData::requestchatRoomsDataByParameters(
        {{QStringLiteral("limits"), kLimit}}, TLConfig::sharedConfig()->userToken(),
        [self](std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms, std::optional<os::Error> error) {
            // A reply without a list counts as a failure, but a present and empty list passes and
            // empties the table.
            if (!self || error || !rooms)
                return;
            TLMessageManager::sharedManager()->setChatroomsData(rooms);
            // Must run before the caching below: it rebuilds m_rooms, and that collated form is
            // what gets archived and later read back by fromArchive.
            self->setContactListData(*rooms);
            TLDataCache::sharedCache()->cacheData(self->m_rooms.archived(), tl_contacts::kChatroomCacheKey, [] {});
        });
}

// Works before the view is loaded too: the list is kept, and the table reads it once it exists.
void TLServicesViewController::setContactListData(const QList<std::shared_ptr<TLSchoolAppData>>& apps) {
    m_schoolApps = apps;
    if (m_tableView)
        m_tableView->reloadData();
}

// Sorts the rooms by title, regroups them by section and cuts the result wherever the section
// changes. If the title sort gives rooms of sections 0, 2, 0, 1, the second sort makes that 0, 0,
// 1, 2 and the loop opens three sections, the first with two rooms. Sections without rooms never
// appear.
void TLServicesViewController::setContactListData(const QList<std::shared_ptr<TLChatRoomData>>& rooms) {
    const os::IndexedCollation& collation = os::IndexedCollation::currentCollation();
    auto sorted = collation.sortedArray(rooms, [](const auto& room) { return room ? room->title : QString(); });
    // Sections in title order, so that each title appears once (the
    // collator may order scripts apart from their sections).
    std::stable_sort(sorted.begin(), sorted.end(), [&collation](const auto& a, const auto& b) {
        // The sort has to be stable: rooms of one section compare equal here and keep the title
        // order of the first sort.
        return collation.sectionForString(a ? a->title : QString()) <
               collation.sectionForString(b ? b->title : QString());
    });
    TLCollatedRooms collated;
    int previous = -1;
    for (const auto& room : sorted) {
        // Null rooms were sorted as if their title were empty; they are dropped before a section
        // could be opened for them.
        if (!room)
            continue;
        const int section = collation.sectionForString(room->title);
        // The empty test ensures that a section exists before last() is called below, whatever
        // index the collator returns. Titles and sections grow together, so index i means the same
        // section in both.
        if (section != previous || collated.sections.isEmpty()) {
            collated.titles.append(collation.sectionTitles().at(section));
            collated.sections.append(QList<std::shared_ptr<TLChatRoomData>>());
            previous = section;
        }
        collated.sections.last().append(room);
    }
    m_rooms = std::move(collated);
    if (m_tableView)
        m_tableView->reloadData();
}

int TLServicesViewController::numberOfSectionsInTableView(os::TableView*) {
    return m_listType == ServiceAccounts ? 1 : int(m_rooms.titles.size());
}

int TLServicesViewController::numberOfRowsInSection(os::TableView*, int section) {
    if (m_listType == ServiceAccounts)
        return int(m_schoolApps.size());
    // value() gives an empty list for a section out of range, hence 0 rows.
    return int(m_rooms.sections.value(section).size());
}

os::TableViewCell* TLServicesViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                   const os::IndexPath& indexPath) {
    // The cast relies on viewDidLoad having registered TLContactCell under this identifier.
    auto* cell = static_cast<TLContactCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    if (m_listType == ServiceAccounts)
        cell->setSchoolAppData(m_schoolApps.value(indexPath.row));
    else
        cell->setChatRoomData(m_rooms.sections.value(indexPath.section).value(indexPath.row));
    return cell;
}

QString TLServicesViewController::titleForHeaderInSection(os::TableView*, int section) {
    return m_listType == ServiceAccounts ? QString() : m_rooms.titles.value(section);
}

QStringList TLServicesViewController::sectionIndexTitlesForTableView(os::TableView*) {
    // With three sections the index is hidden; with four it lists all their titles.
    if (m_listType == ServiceAccounts || m_rooms.titles.size() < kIndexedRoomSections)
        return {};
    return m_rooms.titles;
}

int TLServicesViewController::sectionForSectionIndexTitle(os::TableView*, const QString&, int index) {
    // The index shows the section titles themselves, so entry i leads to section i with no lookup.
    return m_listType == ServiceAccounts ? 0 : index;
}

void TLServicesViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (m_listType == ServiceAccounts) {
        // A row outside the list yields null here, and the tap then ends without opening anything.
        const auto app = m_schoolApps.value(indexPath.row);
        if (!app)
            return;
        // The account with the code "news" opens the article column; the others open an ordinary
        // chat.
        if (app->code == QLatin1String("news")) {
            os::UsageStatistics::current().event(QStringLiteral("alumni_serviceBulletin_information"));
            navigationController()->pushViewController(new TLSNewsViewController(app), true);
        } else {
            os::UsageStatistics::current().event(QStringLiteral("alumni_serviceBulletin_schoolNotice"));
            navigationController()->pushViewController(tl_contacts::chatWithSchoolApp(m_secondGeneration, app), true);
        }
        return;
    }
    const auto room = m_rooms.sections.value(indexPath.section).value(indexPath.row);
    if (!room)
        return;
    // The accounts' branch has already returned, so the pick block is never called for an account.
    // When a block is set, nothing is pushed from here.
    if (m_contactPicked)
        m_contactPicked(room);
    else
        navigationController()->pushViewController(tl_contacts::chatWithRoom(m_secondGeneration, room), true);
}
