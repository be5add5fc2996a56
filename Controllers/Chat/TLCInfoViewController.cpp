/*
 * Builds the information page's grid and feeds it: members first, then the announcement and group
 * entries, then the clear-history entry above the leave button. loadView creates the collection,
 * and viewDidLoad registers its views, connects it and asks for the group's record. Each
 * appearance asks for the members again, showing the cached list until the server answers. The
 * member list decides item counts, the first footer's size and what a tap opens, so it is replaced
 * together with a reload. Type 1 means a course and other values a classroom; with the generation
 * flag it selects models and pages.
 */
#include "Controllers/Chat/TLCInfoViewController.h"

#include "Controllers/Chat/TLCInfoCell.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLListViewCell.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLClassMemberData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"

namespace {

double screenWidth() { return os::Screen::main().bounds().width(); }

// Turns a cached value back into typed records. `present` separates a stored empty list from no
// stored value, which the returned list alone can't tell. Elements that give no record are
// skipped, so the result may be shorter than what was stored.
template <class T>
QList<std::shared_ptr<T>> listFrom(const QVariant& cached, bool* present) {
    *present = cached.isValid() && !cached.isNull();
    QList<std::shared_ptr<T>> list;
    for (const QVariant& element : cached.toList())
        if (auto record = T::fromArchivedValue(element))
            list.append(std::move(record));
    return list;
}

}  // namespace

// Callers from outside get the first generation; the flag can be set only through the protected
// constructor, by a derived class.
TLCInfoViewController::TLCInfoViewController(const QString& classId, int type)
    : TLCInfoViewController(classId, type, false) {}

TLCInfoViewController::TLCInfoViewController(const QString& classId, int type, bool secondGeneration)
    : m_classId(classId), m_chatType(type), m_secondGeneration(secondGeneration) {}

TLCInfoViewController::~TLCInfoViewController() {
    // The collection points back to this page as data source and delegate, so both are cleared
    // before the page is gone. The pointer is null if the view was never loaded or has already
    // been destroyed.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

const QStringList& TLCInfoViewController::listArray() {
    // Filled on first use and then kept, which is sound because the type doesn't change after
    // construction. The order matters: entries 0 and 1 are the rows of section 1, and entry 2 is
    // the single row of section 2.
    if (m_listArray.isEmpty()) {
        if (m_chatType == 1)
            m_listArray = {QStringLiteral("课程公告"), QStringLiteral("进入课程"), QStringLiteral("清除聊天记录")};
        else
            m_listArray = {QStringLiteral("班级公告"), QStringLiteral("进入班级课程"), QStringLiteral("清除聊天记录")};
    }
    return m_listArray;
}

void TLCInfoViewController::loadView() {
    auto* view = new os::View(os::Screen::main().bounds());
    view->setBackgroundColor(os::rgb(246, 246, 246));
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setScrollDirection(os::CollectionViewScrollDirection::Vertical);
    // viewDidLoad uses m_collectionView without a check, so it has to be set here.
    m_collectionView = new os::CollectionView(view->bounds(), std::move(layout));
    m_collectionView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_collectionView->setBackgroundColor(os::white());
    view->addSubview(m_collectionView);
    setView(view);
}

void TLCInfoViewController::viewDidLoad() {
    setTitle(m_chatType == 1 ? QStringLiteral("课程详情") : QStringLiteral("班级详情"));
    m_collectionView->registerClass<TLCInfoCell>(kCellIdentifier);
    m_collectionView->registerClass<TLListViewCell>(kListCellIdentifier);
    // Headers and footers share one class but have their own identifiers; the dequeue code must
    // use the same pairs of kind and identifier.
    m_collectionView->registerClassForSupplementaryViewOfKind<TLFooterReusableView>(os::kCollectionElementKindSectionHeader,
                                                                                    kHeaderIdentifier);
    m_collectionView->registerClassForSupplementaryViewOfKind<TLFooterReusableView>(os::kCollectionElementKindSectionFooter,
                                                                                    kFooterIdentifier);
    // The collection is connected only after all registrations, so that no cell is asked for under
    // an unknown identifier.
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_shareItem = new os::BarButtonItem(os::Image::named(QStringLiteral("ShareIcon")), os::BarButtonItem::Style::Plain,
                                        [this](os::BarButtonItem*) { showSocialShareMenu(); }, this);
    navigationItem()->setRightBarButtonItem(m_shareItem);
    // This must follow the creation of the share button, which the request disables right away.
    requestChatroomData(m_chatType);
}

// Asking at each appearance, not once at load, picks up membership changes made while another page
// was on top.
void TLCInfoViewController::viewWillAppear(bool) { requestNewChatRoomMembersData(); }

void TLCInfoViewController::requestChatroomData(int type) {
    // Sharing needs the record's title, description and picture, so the button stays off until a
    // record arrives. A failed request leaves it off.
    m_shareItem->setEnabled(false);
    const QString token = TLConfig::sharedConfig()->userToken();
    QPointer<TLCInfoViewController> self(this);
    // One handler serves four model types: `slot` is a pointer to the member that keeps the
    // record. A reply that comes after the page is gone, or without a record, changes nothing.
    auto arrived = [self](auto record, auto TLCInfoViewController::*slot) {
        if (!self || !record)
            return;
        self->*slot = std::move(record);
        self->m_shareItem->setEnabled(true);
    };
    // The argument selects the request here, not m_chatType; viewDidLoad passes the one as the
    // other.
    if (type == 1 && !m_secondGeneration)
        TLCourseData::requestCourseDataById(m_classId, token, [arrived](std::shared_ptr<TLCourseData> c, std::optional<os::Error>) {
            arrived(std::move(c), &TLCInfoViewController::m_courseData);
        });
    else if (type == 1)
        V9TLCourseData::requestCourseDataById(m_classId, token,
                                              [arrived](std::shared_ptr<V9TLCourseData> c, std::optional<os::Error>) {
                                                  arrived(std::move(c), &TLCInfoViewController::m_v9CourseData);
                                              });
    else if (!m_secondGeneration)
        TLClassroomData::requestDetailsClassroomDataWithClassroomId(
            m_classId, token, [arrived](std::shared_ptr<TLClassroomData> c, std::optional<os::Error>) {
                arrived(std::move(c), &TLCInfoViewController::m_classroomData);
            });
    else
        V9TLClassroomData::requestDetailsClassroomDataWithClassroomId(
            m_classId, token, [arrived](std::shared_ptr<V9TLClassroomData> c, std::optional<os::Error>) {
                arrived(std::move(c), &TLCInfoViewController::m_v9ClassroomData);
            });
}

QString TLCInfoViewController::membersCacheKey() const {
    // The kind is part of the key because a course and a classroom may have the same id: id 12
    // gives "courseMembersCache_12" or "classMembersCache_12".
    return (m_chatType == 1 ? QStringLiteral("courseMembersCache_%1") : QStringLiteral("classMembersCache_%1")).arg(m_classId);
}

void TLCInfoViewController::setClassMembers(const std::optional<QList<std::shared_ptr<TLClassMemberData>>>& members) {
    // No value means "leave the list as it is", whereas an empty list is a real value and clears
    // the grid.
    if (!members)
        return;
    m_classMembers = *members;
    // Item counts and the first footer's size depend on the list, so the grid has to be told at
    // once. The list can also be set before the view is loaded.
    if (m_collectionView)
        m_collectionView->reloadData();
}

void TLCInfoViewController::requestNewChatRoomMembersData() {
    const QString key = membersCacheKey();
    bool present = false;
    const auto cached = listFrom<TLClassMemberData>(TLDataCache::sharedCache()->cachedDataWithKey(key), &present);
    // A stored list is shown before the request goes out, so the grid is not blank while waiting.
    if (present)
        setClassMembers(cached);
    QPointer<TLCInfoViewController> self(this);
    // The key is captured by value so that the reply is stored under the key this request began
    // with.
    auto replied = [self, key](QList<std::shared_ptr<TLClassMemberData>> members, std::optional<os::Error> error) {
        if (!self)
            return;
        // An empty reply overwrites neither the shown list nor the cache, so the last known
        // members remain. The second generation reports it with a fixed message even when there is
        // no error; the first generation speaks up only if there is one.
        if (members.isEmpty()) {
            if (self->m_secondGeneration)
                TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("获取课程信息失败"));
            else if (error)
                TLHUDView::sharedInstance()->showError(*error);
            return;
        }
        self->setClassMembers(members);
        QVariantList archived;
        // Records are stored in their archived form, which listFrom reads back through
        // fromArchivedValue.
        for (const auto& member : members)
            archived.append(TLClassMemberData::archivedValue(member));
        TLDataCache::sharedCache()->cacheData(archived, key, [] {});
    };
    // A single request with this limit is meant to cover the whole group; there is no loading of
    // further pages.
    const QVariantMap params{{QStringLiteral("limits"), QStringLiteral("10000")}};
    const QString token = TLConfig::sharedConfig()->userToken();
    if (m_chatType == 1)
        TLClassMemberData::requestCourseMembersDataByParameters(params, token, m_classId, replied);
    else
        TLClassMemberData::requestClassMembersDataByParameters(params, token, m_classId, replied);
}

// The grid.

int TLCInfoViewController::numberOfItemsInSection(os::CollectionView*, int section) {
    // One item is added for "更多": five members give six items. Without members that item is left
    // out too.
    if (section == 0)
        return m_classMembers.isEmpty() ? 0 : int(m_classMembers.size()) + 1;
    // The last entry of listArray belongs to section 2, so three entries leave two rows here.
    if (section == 1)
        return int(listArray().size()) - 1;
    return 1;
}

os::CollectionViewCell* TLCInfoViewController::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                      const os::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto* cell = static_cast<TLCInfoCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
        // QList::value returns a null pointer for the row just past the last member, and the cell
        // shows "更多" for null. Indexing with [] would be out of range there.
        cell->setMemberData(m_classMembers.value(indexPath.row));
        return cell;
    }
    auto* cell = static_cast<TLListViewCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(kListCellIdentifier, indexPath));
    cell->setListStr(listArray().value(indexPath.section == 1 ? indexPath.row : 2));
    return cell;
}

os::CollectionReusableView* TLCInfoViewController::viewForSupplementaryElementOfKind(os::CollectionView* collectionView,
                                                                                     const QString& kind,
                                                                                     const os::IndexPath& indexPath) {
    const bool header = kind == os::kCollectionElementKindSectionHeader;
    // The cast holds because both identifiers were registered with TLFooterReusableView.
    auto* view = static_cast<TLFooterReusableView*>(collectionView->dequeueReusableSupplementaryViewOfKind(
        kind, header ? kHeaderIdentifier : kFooterIdentifier, indexPath));
    // The type is set before setMemberData, which reads it for the button title.
    view->setType(m_chatType);
    if (header) {
        // A header is only a grey band, so all its subviews are hidden.
        view->line()->setHidden(true);
        view->memberCount()->setHidden(true);
        view->deleteButton()->setHidden(true);
    } else if (indexPath.section == 0) {
        // Any member carries the group's total; the first is simply at hand.
        view->setMemberData(m_classMembers.value(0));
    } else if (indexPath.section == 2) {
        // The view keeps this block and may outlast the page, so the block holds a guarded
        // pointer.
        QPointer<TLCInfoViewController> self(this);
        view->setDeleteClassBtnClick([self] {
            if (self)
                self->deleteClass();
        });
        // Null selects the leave button instead of the member count.
        view->setMemberData(nullptr);
    }
    return view;
}

std::optional<os::Size> TLCInfoViewController::sizeForItemAtIndexPath(os::CollectionView*, os::CollectionViewLayout*,
                                                                      const os::IndexPath& indexPath) {
    if (indexPath.section == 0)
        return os::Size{60, 80};
    return os::Size{screenWidth(), 44};
}

std::optional<os::EdgeInsets> TLCInfoViewController::insetForSectionAtIndex(os::CollectionView*,
                                                                            os::CollectionViewLayout*, int section) {
    if (section == 0)
        return os::EdgeInsets{25, 15, 10, 15};
    return os::EdgeInsets{0, 0, 0, 0};
}

std::optional<double> TLCInfoViewController::minimumLineSpacingForSectionAtIndex(os::CollectionView*,
                                                                                 os::CollectionViewLayout*, int section) {
    return section == 0 ? 25.0 : 0.0;
}

std::optional<double> TLCInfoViewController::minimumInteritemSpacingForSectionAtIndex(os::CollectionView*,
                                                                                      os::CollectionViewLayout*, int) {
    // This is a minimum, which matters for the members alone, since other rows fill the width. In
    // 345 points four 60-wide cells fit, needing 4 * 60 + 3 * 20 = 300, while a fifth would need
    // 380.
    return 20.0;
}

std::optional<os::Size> TLCInfoViewController::referenceSizeForHeaderInSection(os::CollectionView*,
                                                                               os::CollectionViewLayout*, int section) {
    return section == 0 ? os::Size{0, 0} : os::Size{screenWidth(), 15};
}

std::optional<os::Size> TLCInfoViewController::referenceSizeForFooterInSection(os::CollectionView*,
                                                                               os::CollectionViewLayout*, int section) {
    // With no members the footer takes no space, as there is no total to show and a null record
    // would select the leave button.
    if (section == 0)
        return m_classMembers.isEmpty() ? os::Size{0, 0} : os::Size{screenWidth(), 44};
    if (section == 1)
        return os::Size{0, 0};
    // Holds the leave button: 10 above it, 44 for the button and 6 below.
    return os::Size{screenWidth(), 60};
}

void TLCInfoViewController::pushPage(os::ViewController* page) {
    // A null page means that its route is not installed; the tap then has no effect.
    if (page && navigationController())
        navigationController()->pushViewController(page, true);
}

os::ViewController* TLCInfoViewController::groupPage() const {
    const ExploreRoutes& routes = ExploreRoutes::installed();
    // Before the record arrives, a record holding only the id opens the page.
    if (m_chatType == 1 && !m_secondGeneration)
        return routes.makeThreadOrigin ? routes.makeThreadOrigin(groupKind(), m_classId, true) : nullptr;
    if (m_chatType == 1) {
        auto course = m_v9CourseData;
        if (!course) {
            course = std::make_shared<V9TLCourseData>();
            course->courseId = m_classId;
        }
        return routes.makeV9CoursePage ? routes.makeV9CoursePage(course, QString()) : nullptr;
    }
    if (!m_secondGeneration) {
        auto classroom = m_classroomData;
        if (!classroom) {
            classroom = std::make_shared<TLClassroomData>();
            classroom->classroomIdentifier = m_classId;
        }
        return routes.makeClassroomPage ? routes.makeClassroomPage(classroom) : nullptr;
    }
    auto classroom = m_v9ClassroomData;
    if (!classroom) {
        classroom = std::make_shared<V9TLClassroomData>();
        classroom->classroomIdentifier = m_classId;
    }
    return routes.makeV9ClassroomPage ? routes.makeV9ClassroomPage(classroom) : nullptr;
}

void TLCInfoViewController::didSelectItemAtIndexPath(os::CollectionView* collectionView, const os::IndexPath& indexPath) {
    // Rows act like buttons, so the selection is taken back at once.
    collectionView->deselectItemAtIndexPath(indexPath, true);
    const WebRoutes& routes = WebRoutes::installed();
    const QString base = TLConfig::sharedConfig()->apiBaseURLString();
    auto web = [&](const QString& address) {
        if (routes.makeWebPage)
            pushPage(routes.makeWebPage(address));
    };
    if (indexPath.section == 0) {
        // Rows below the member count are members; the one equal to it is "更多". With five members,
        // row 5 opens the full list.
        if (indexPath.row < m_classMembers.size()) {
            // The tapped member is kept for classMember().
            m_classMember = m_classMembers.value(indexPath.row);
            web(base + QStringLiteral("/mobile/main#/userinfo/%1").arg(m_classMember->identifier));
        } else {
            web(base + QStringLiteral("/mobile/main#/studentlist/%1/%2").arg(groupKind(), m_classId));
        }
        return;
    }
    if (indexPath.section == 1) {
        if (indexPath.row == 0)
            web(base + QStringLiteral("/mobile/main#/coursenotice/%1/%2").arg(groupKind(), m_classId));
        else
            pushPage(groupPage());
        return;
    }
    // Only section 2 gets this far, and it has a single row.
    confirmClearMessages();
}
