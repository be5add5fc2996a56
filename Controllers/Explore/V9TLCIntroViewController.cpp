/*
 * Builds the intro tab of a course or classroom page from a bundle handed in at creation. Each
 * factory fills one pair of pointers, course or classroom, and leaves the other null, so later
 * code tests the course first and falls back to the classroom. loadView makes the views, then
 * viewDidLoad settles the price header, the study-room button and the cell registrations before
 * the first reload. From then on rowIdentifiers decides which row sits where: cell creation and
 * row taps both look their index up in it.
 */
#include "Controllers/Explore/V9TLCIntroViewController.h"

#include "Controllers/Common/routes/ChatRoutes.h"
#include "Controllers/Explore/TLCIntroTitleCell.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDisplayUtils.h"
#include "Helpers/TLTools.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <QJsonObject>

namespace {
// Empty and "0" both stand for no id, so "3" passes and "0" does not. showsTeacher uses the same
// test for a classroom's head teacher id, so a change made for VIP levels also changes when the
// teacher row shows.
bool namesLevel(const QString& vipLevelId) { return !vipLevelId.isEmpty() && vipLevelId != QStringLiteral("0"); }
}  // namespace

// Price header.

V9TLCIntroPriceHeaderView::V9TLCIntroPriceHeaderView(const os::Rect& frame) : os::View(frame) {
    m_priceHeaderView = new os::View(bounds());
    m_priceHeaderView->setBackgroundColor(os::white());
    m_currentPriceLabel = new os::Label(os::Rect(15, 0, 150, frame.height()));
    m_currentPriceLabel->setFont(os::systemFont(22));
    m_originPriceLabel = new os::Label(os::Rect(170, 0, 120, frame.height()));
    m_originPriceLabel->setFont(os::systemFont(12));
    m_originPriceLabel->setHidden(true);
    m_priceHeaderView->addSubview(m_currentPriceLabel);
    m_priceHeaderView->addSubview(m_originPriceLabel);
    addSubview(m_priceHeaderView);
}

void V9TLCIntroPriceHeaderView::setCourseData(std::shared_ptr<V9TLCourseData> courseData) {
    m_courseData = std::move(courseData);
    configuerView();
}

void V9TLCIntroPriceHeaderView::setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    configuerView();
}

void V9TLCIntroPriceHeaderView::configuerView() {
    const QString price = m_courseData ? m_courseData->price : m_classroomData ? m_classroomData->price : QString();
    // Only a course can count as discounted: a discount text other than "10.00" does it, for
    // example "8.50". A classroom passes an empty list price below.
    const bool discounted = m_courseData && m_courseData->discount != QStringLiteral("10.00");
    // Prices are compared as text, so "0.00" is passed on as free while "0" or "0.0" would not be.
    TLIntroShowPrice(m_currentPriceLabel, m_originPriceLabel, price, m_courseData ? m_courseData->originPrice : QString(),
                     price == QStringLiteral("0.00"), discounted, os::systemFont(18));
}

// Intro page.

V9TLCIntroViewController* V9TLCIntroViewController::initWithCourseAllData(
    std::shared_ptr<V9TLCourseAllData> courseAllData) {
    auto* page = new V9TLCIntroViewController;
    page->m_courseAllData = std::move(courseAllData);
    page->m_courseData = page->m_courseAllData ? page->m_courseAllData->course : nullptr;
    return page;
}

V9TLCIntroViewController* V9TLCIntroViewController::initWithClassroomAllData(
    std::shared_ptr<V9TLClassroomAllData> classroomAllData) {
    auto* page = new V9TLCIntroViewController;
    page->m_classroomAllData = std::move(classroomAllData);
    page->m_classroomData = page->m_classroomAllData ? page->m_classroomAllData->classroom : nullptr;
    return page;
}

void V9TLCIntroViewController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::rgb(246, 246, 246));
    m_tableView = new os::TableView(root->bounds(), os::TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    // A 60 by 60 button with a corner radius of 30 is a circle. It keeps 15 points from the right
    // edge and 100 from the bottom: on a 375 by 667 screen its origin is (300, 507).
    m_studyRoomButton = new os::Button(os::Rect(root->bounds().width() - 75, root->bounds().height() - 160, 60, 60));
    m_studyRoomButton->setTitle(QStringLiteral("学习室"));
    m_studyRoomButton->setTitleColor(os::white());
    m_studyRoomButton->setBackgroundColor(os::rgb(255, 114, 0));
    m_studyRoomButton->setCornerRadius(30);
    m_studyRoomButton->addTarget([this](os::Control&) { studyRoomButtonClicked(); }, os::ControlEventTouchUpInside);
    root->addSubview(m_tableView);
    root->addSubview(m_studyRoomButton);
    setView(root);
}

bool V9TLCIntroViewController::hasMember() const {
    return (m_courseAllData && m_courseAllData->member) || (m_classroomAllData && m_classroomAllData->member);
}

void V9TLCIntroViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    // Without a bundle there is nothing to list, so the table is hidden; the rest of the setup
    // still runs, with null data pointers.
    if (!m_courseAllData && !m_classroomAllData)
        m_tableView->setHidden(true);
    if (!hasMember()) {
        auto* header = new V9TLCIntroPriceHeaderView(
            os::Rect(0, 0, os::Screen::main().bounds().width(), TLDisplayUtils::getHeight(64)));
        header->setCourseData(m_courseData);
        header->setClassroomData(m_classroomData);
        m_tableView->setTableHeaderView(header);
    }
    // A member gets the button for a classroom, or for a course whose parentId is "0"; a member of
    // a course with another parentId does not. The result is kept because
    // studyRoomConstraintActive reports it later.
    m_studyRoomOffered = (m_courseAllData && m_courseAllData->member && m_courseData &&
                          m_courseData->parentId == QStringLiteral("0")) ||
                         (m_classroomAllData && m_classroomAllData->member);
    m_studyRoomButton->setHidden(!m_studyRoomOffered);
    // row() dequeues by these identifiers and casts to the matching class without a check, so each
    // identifier has to stay registered with the class that row() expects.
    m_tableView->registerClass(os::cellFactory<V9TLCIntroTitleCell>(), V9TLCIntroTitleCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<V9TLCIntroVipCell>(), V9TLCIntroVipCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<V9TLCIntroSuitableCell>(), V9TLCIntroSuitableCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<V9TLCIntroTeachersCell>(), V9TLCIntroTeachersCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<V9TLCIntroMembersCell>(), V9TLCIntroMembersCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<V9TLCIntroReviewsViewCell>(),
                               V9TLCIntroReviewsViewCell::kReuseIdentifier);
    m_tableView->setEstimatedRowHeight(150);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->reloadData();
}

bool V9TLCIntroViewController::isVip() const {
    if (m_courseData)
        return namesLevel(m_courseData->vipLevelId);
    return m_classroomData && namesLevel(m_classroomData->vipLevelId);
}

bool V9TLCIntroViewController::showsTeacher() const {
    if (m_courseData && !m_courseData->teachers.isEmpty())
        return true;
    return m_classroomData && namesLevel(m_classroomData->headTeacherId);
}

bool V9TLCIntroViewController::showsAudience() const {
    if (m_courseData && !m_courseData->audiences.isEmpty())
        return true;
    return m_classroomData && !m_classroomData->service.isEmpty();
}

bool V9TLCIntroViewController::showsVip() const { return isVip() && !hasMember(); }

// The 3 counts the title, members and reviews rows, which are always there. The other terms have
// to match the inserts in rowIdentifiers, or the table's row count and the list disagree. A
// visitor on a VIP course with a teacher but no audience gets 3 + 1 + 0 + 1 = 5.
int V9TLCIntroViewController::totalRowCount() const {
    return 3 + int(showsVip()) + int(showsAudience()) + int(showsTeacher());
}

// All inserts go to index 1, so the last one made ends up highest. With all three shown the order
// is title, VIP, suitable, teachers, members, reviews; swapping the ifs would reorder the page.
QStringList V9TLCIntroViewController::rowIdentifiers() const {
    QStringList rows{V9TLCIntroTitleCell::kReuseIdentifier, V9TLCIntroMembersCell::kReuseIdentifier,
                     V9TLCIntroReviewsViewCell::kReuseIdentifier};
    // Each shown row goes directly below the title.
    if (showsTeacher())
        rows.insert(1, V9TLCIntroTeachersCell::kReuseIdentifier);
    if (showsAudience())
        rows.insert(1, V9TLCIntroSuitableCell::kReuseIdentifier);
    if (showsVip())
        rows.insert(1, V9TLCIntroVipCell::kReuseIdentifier);
    return rows;
}

int V9TLCIntroViewController::numberOfRowsInSection(os::TableView*, int) { return totalRowCount(); }

os::TableViewCell* V9TLCIntroViewController::cellForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // value() gives an empty string for an index past the end, and row() answers an identifier it
    // does not know with the reviews cell.
    return row(rowIdentifiers().value(indexPath.row));
}

// Keeps one cell of each kind instead of recycling. A cell is dequeued and filled on its first
// request and returned as it is afterwards, so its state, such as the title cell's expansion,
// survives reloadData. New data for an existing cell would have to be set on it directly.
os::TableViewCell* V9TLCIntroViewController::row(const QString& identifier) {
    // Returns the cell only when it has just been made, so the setup blocks below run once per
    // cell. The QPointer goes null if the cell is destroyed, and the next request then makes and
    // fills a new one.
    auto make = [this, &identifier]<class Cell>(QPointer<Cell>& cell) -> Cell* {
        if (!cell) {
            cell = static_cast<Cell*>(m_tableView->dequeueReusableCellWithIdentifier(identifier, os::IndexPath{0, 0}));
            cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
            return cell;
        }
        return nullptr;
    };
    QPointer<V9TLCIntroViewController> self(this);
    if (identifier == V9TLCIntroTitleCell::kReuseIdentifier) {
        if (auto* cell = make(m_titleCell)) {
            cell->setCourseData(m_courseData);
            cell->setClassroomData(m_classroomData);
            // Expanding changes the height of the title row, and the reload makes the table lay
            // its rows out again. row() hands back the same cell, so the reload does not collapse
            // it.
            cell->expandView = [self] {
                if (self && self->m_tableView) {
                    self->m_tableView->beginUpdates();
                    self->m_tableView->reloadData();
                    self->m_tableView->endUpdates();
                }
            };
        }
        return m_titleCell;
    }
    if (identifier == V9TLCIntroVipCell::kReuseIdentifier) {
        if (auto* cell = make(m_vipCell)) {
            cell->setCourseAllData(m_courseAllData);
            cell->setClassroomAllData(m_classroomAllData);
        }
        return m_vipCell;
    }
    if (identifier == V9TLCIntroSuitableCell::kReuseIdentifier) {
        if (auto* cell = make(m_suitableCell)) {
            cell->setCoureseData(m_courseData);
            cell->setClassroomData(m_classroomData);
        }
        return m_suitableCell;
    }
    if (identifier == V9TLCIntroTeachersCell::kReuseIdentifier) {
        if (auto* cell = make(m_teacherCell)) {
            cell->setCourseData(m_courseData);
            cell->setClassroomData(m_classroomData);
        }
        return m_teacherCell;
    }
    if (identifier == V9TLCIntroMembersCell::kReuseIdentifier) {
        if (auto* cell = make(m_membersCell)) {
            cell->setClassroomData(m_classroomData);
            cell->setCourseData(m_courseData);
        }
        return m_membersCell;
    }
    if (auto* cell = make(m_reviewsCell)) {
        cell->setCourseData(m_courseData);
        cell->setClassroomData(m_classroomData);
        // The web page arrives as a raw pointer that this callback has to dispose of: it is
        // pushed, or released when the page or its navigation controller is gone.
        cell->pushToUserInfoView = [self](os::ViewController* webPage) {
            if (self && self->navigationController())
                self->navigationController()->pushViewController(webPage, true);
            else
                os::ViewController::release(webPage);
        };
        cell->pushToAllReviewsView = [self] {
            if (!self || !self->navigationController())
                return;
            V9TLReviewsViewController* all = nullptr;
            if (self->m_courseData)
                all = V9TLReviewsViewController::initWithCourseId(self->m_courseData->courseId);
            else if (self->m_classroomData)
                all = V9TLReviewsViewController::initWithClassroomId(self->m_classroomData->classroomIdentifier);
            if (all)
                self->navigationController()->pushViewController(all, true);
        };
    }
    return m_reviewsCell;
}

void V9TLCIntroViewController::openRoute(const QString& route) {
    tl_explore::pushWebPage(navigationController(), TLConfig::sharedConfig()->apiBaseURLString() + route);
}

void V9TLCIntroViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const QString identifier = rowIdentifiers().value(indexPath.row);
    if (identifier == V9TLCIntroMembersCell::kReuseIdentifier) {
        os::UsageStatistics::current().event(QStringLiteral("courseDetailsPage_introduction_moreCoursesParticipants"));
        // The two-argument arg() fills both places in one pass: a course with id 12 gives
        // /mobile/main#/studentlist/course/12.
        const QString route = QStringLiteral("/mobile/main#/studentlist/%1/%2");
        if (m_courseData)
            openRoute(route.arg(QStringLiteral("course"), m_courseData->courseId));
        else if (m_classroomData)
            openRoute(route.arg(QStringLiteral("classroom"), m_classroomData->classroomIdentifier));
    } else if (identifier == V9TLCIntroVipCell::kReuseIdentifier) {
        os::UsageStatistics::current().event(QStringLiteral("courseDetailsPage_memberAdvertisements"));
        // The tap is counted before this check, so taps by users who still have to log in are
        // counted too. A true result ends the tap without opening the list.
        if (TLTools::shouldLoginFirstByPresentingView(true))
            return;
        openRoute(QStringLiteral("/mobile/main#/viplist"));
    } else if (identifier == V9TLCIntroTeachersCell::kReuseIdentifier) {
        QString teacherId;
        if (m_courseData && !m_courseData->teachers.isEmpty() && m_courseData->teachers.first())
            teacherId = m_courseData->teachers.first()->userIdentifier;
        else if (m_classroomData)
            teacherId = m_classroomData->headTeacherId;
        openRoute(QStringLiteral("/mobile/main#/userinfo/%1").arg(teacherId));
    }
}

void V9TLCIntroViewController::studyRoomButtonClicked() {
    // The course holds its picture as a URL and the classroom as text, so the first is converted
    // to put a string in the JSON either way. The id and the type test m_courseData in the same
    // order, which keeps them in agreement.
    const QJsonObject room{
        {"id", m_courseData ? m_courseData->courseId : m_classroomData ? m_classroomData->classroomIdentifier : QString()},
        {"type", m_courseData ? QStringLiteral("course") : QStringLiteral("classroom")},
        {"title", m_courseData ? m_courseData->title : m_classroomData ? m_classroomData->title : QString()},
        {"picture", m_courseData ? m_courseData->middlePicture.toString()
                    : m_classroomData ? m_classroomData->middlePicture
                                      : QString()}};
    // A room that does not map opens nothing.
    if (std::shared_ptr<TLChatRoomData> chatRoom = TLChatRoomData::modelFromJSON(room))
        ChatRoutes::pushChatRoom(navigationController(), std::move(chatRoom));
}

void V9TLCIntroViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    tl_explore::reportScrollToTop(scrollView, view(), scrollToTopOffset);
}
