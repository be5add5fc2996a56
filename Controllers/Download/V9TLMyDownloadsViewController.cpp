/*
 * Lists the courses that have cached lessons and drops those the user no longer belongs to. Each
 * appearance starts an asynchronous read of the course map; its result replaces m_dataSourceDic,
 * and then one membership request goes out per course, whose reply may remove a row later. The map
 * is the table's only source, so each change to it is followed by reloadData and an update of the
 * empty view. A tap on a row pushes the cache page of that course.
 */
#include "Controllers/Download/V9TLMyDownloadsViewController.h"

#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Download/TLDownloadCourseCell.h"
#include "Controllers/Download/TLHandleDownloadListController.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Models/V9TLCourseAllData.h"
#include "os/ui/Color.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"

#include <QPointer>

V9TLMyDownloadsViewController::V9TLMyDownloadsViewController() {
    setTitle(QStringLiteral("课程缓存"));
    tabBarItem()->setTitle(QStringLiteral("缓存"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("Cache")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("Cache_selected")));
}

void V9TLMyDownloadsViewController::loadView() {
    // viewDidLoad configures this table, so it has to be stored here first.
    m_tableView = tl_page_root::loadRootList(this);
}

void V9TLMyDownloadsViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(103);
    m_tableView->registerClass<TLDownloadCourseCell>(TLDownloadCourseCell::kReuseIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_emptyView = tl_empty_background::attachNoRecordBackground(m_tableView);
}

void V9TLMyDownloadsViewController::styleBar() {
    if (!navigationController() || !navigationController()->navigationBar())
        return;
    os::NavigationBar* bar = navigationController()->navigationBar();
    bar->setBarTintColor(os::rgb(255, 114, 0));
    bar->setShadowImage(os::Image());
    bar->setShadowHidden(true);
    bar->setTintColor(os::white());
    bar->setTitleColor(os::white());
}

void V9TLMyDownloadsViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // Repeated at each appearance because the page pushed from here gives the same navigation bar
    // a white background and dark title.
    styleBar();
    // Taps stay blocked until the new map is in place, so a tap cannot open a course from the old
    // one.
    m_takesRowTaps = false;
    QPointer<V9TLMyDownloadsViewController> self(this);
    // Read on the lists' own queue; the list only sees a whole dictionary.
    TLDownloadCacheLists::current().readLists([self](TLDownloadCacheLists::Lists lists) {
        if (!self)
            return;
        self->m_dataSourceDic = lists.courses;
        self->m_tableView->reloadData();
        self->m_emptyView->update();
        self->m_takesRowTaps = true;
        // keys() returns a separate list, so a reply that removes a course from the map cannot
        // disturb this loop.
        for (const QString& courseId : self->m_dataSourceDic.keys())
            self->requesetCourseMember(courseId);
    });
}

void V9TLMyDownloadsViewController::requesetCourseMember(const QString& courseId) {
    // The reply may come after the screen is gone, hence the weak pointer.
    QPointer<V9TLMyDownloadsViewController> self(this);
    V9TLCourseAllData::requestCourseAllData(
        courseId, TLConfig::sharedConfig()->userToken(),
        [self, courseId](std::shared_ptr<V9TLCourseAllData> bundle, std::optional<os::Error> error) {
            // Only a well-formed answer without a membership deletes anything.
            if (!self || error || !bundle || !bundle->course || bundle->member)
                return;
            // The reply is matched by course id and not by row, as other replies may have shifted
            // the rows meanwhile. Removing an id that is already gone changes nothing.
            self->m_dataSourceDic.remove(courseId);
            TLDownloadTasks::shareTasks()->deleteDownloadFileWithCourseId(courseId);
            self->m_tableView->reloadData();
            self->m_emptyView->update();
        });
}

int V9TLMyDownloadsViewController::numberOfRowsInSection(os::TableView*, int) { return int(m_dataSourceDic.size()); }

os::TableViewCell* V9TLMyDownloadsViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                         const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLDownloadCourseCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLDownloadCourseCell::kReuseIdentifier, indexPath));
    // Row numbers index the map's values in key order. The ids are compared as text, so course
    // "10" comes before course "9".
    cell->setCourseData(courses().value(indexPath.row));
    return cell;
}

void V9TLMyDownloadsViewController::didSelectRowAtIndexPath(os::TableView* tableView,
                                                            const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    // The row is checked against the current map, since a removed course may have made it shorter;
    // value() would otherwise hand the next page a null course.
    if (!m_takesRowTaps || indexPath.row >= m_dataSourceDic.size() || !navigationController())
        return;
    auto* page = TLHandleDownloadListController::initWtithCourseData(courses().value(indexPath.row));
    page->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(page, true);
}
