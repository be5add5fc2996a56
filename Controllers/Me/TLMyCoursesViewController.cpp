/*
 * Lists the user's course plans page by page and lets a plan be opened, left or shared.
 * m_dataArray feeds the table, and its size is the offset of the next request, so a reload empties
 * it before asking. A failed page keeps both the rows and the footer. After leaving a plan, its
 * row is found by value, not by object.
 */
#include "Controllers/Me/TLMyCoursesViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Me/TLStudyListSupport.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Models/TLCProjectData.h"
#include "Models/TLCourseInfoData.h"

void TLMyCoursesViewController::startReloadData() {
    startNewLoad();
    m_dataArray.clear();
    // The emptied list is shown at once: its rows' cells must not outlive
    // the records they were filled from.
    m_tableView->reloadData();
    requestStudyData();
}

void TLMyCoursesViewController::requestStudyData() {
    beginPage();
    // With pages of ten and 12 plans, the first request has offset 0 and the second offset 10.
    const QVariantMap params{{QStringLiteral("offset"), static_cast<int>(m_dataArray.size())},
                             {QStringLiteral("limit"), QString::number(kPageSize)}};
    TLCProjectData::requestMyCourseByToken(
        TLConfig::sharedConfig()->userToken(), params,
        forCurrentLoad(this, [](TLMyCoursesViewController* self, std::optional<Records> projects, quint64 total,
                                std::optional<os::Error> error) {
            // Has to run before the size test below, which counts the rows including this page. A
            // failed page passes an empty list.
            self->handleDataSource(projects.value_or(Records()));
            if (error) {
                // The rows so far stay and the footer can ask again.
                TLHUDView::sharedInstance()->showError(*error);
                // Leaves before the total is compared, so a failed reply cannot hide the footer.
                return;
            }
            // With 12 plans, 10 >= 12 keeps the footer after the first page and 12 >= 12 hides it
            // after the second.
            if (static_cast<quint64>(self->m_dataArray.size()) >= total)
                self->m_footer->setHidden(true);
        }));
}

os::TableViewCell* TLMyCoursesViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                    const os::IndexPath& indexPath) {
    const std::shared_ptr<TLCProjectData> project = m_dataArray.at(indexPath.row);
    // The cell lambda refers to the local project, so it must run within this call.
    return studyCell(tableView, indexPath, [&](TLMyStudyCell* cell) { cell->setProjectData(project); },
                     tl_study_list::moreAction(this, false, project));
}

void TLMyCoursesViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    ExploreRoutes::pushCoursePlanPage(navigationController(), m_dataArray.at(indexPath.row));
}

void TLMyCoursesViewController::unlearnCourseOrClass(std::shared_ptr<TLCProjectData> project) {
    if (!project)
        return;
    // The reply may come after the screen has been destroyed; the pointer is then null and only
    // the list update is skipped, since the deletion of downloads does not use it.
    QPointer<TLMyCoursesViewController> self(this);
    tl_study_list::postLeave(
        QStringLiteral("Course/unLearnCourse"), {{QStringLiteral("courseId"), project->courseId}},
        tl_study_list::showRefusal,
        // The offline copies go before the entry does.
        [project] { TLDownloadTasks::shareTasks()->deleteDownloadFileWithCourseId(project->courseId); },
        [self, project] {
            if (!self)
                return;
            // Plans compare by their values: a reload in between still finds the row.
            self->m_dataArray.removeIf(
                [&](const std::shared_ptr<TLCProjectData>& row) { return row && *row == *project; });
            // Brings the table back in line with the array; until then it could ask for a row past
            // the end, which at() does not allow.
            self->m_tableView->reloadData();
        });
}

void TLMyCoursesViewController::shareCourseOrClass(const std::shared_ptr<TLCProjectData>& project) {
    if (!project)
        return;
    // A course set without a cover shares no picture address.
    const QString cover = project->courseSet ? project->courseSet->coverLarge : QString();
    // The false flag asks for the course page's path; the classroom list passes true for its own.
    LoginRoutes::showSharePanel(this, tl_school_page::shareItems(tl_school_page::pagePath(false, project->courseId),
                                                                 project->title, project->summary, cover));
}
