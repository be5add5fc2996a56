/*
 * Lists the user's classrooms page by page, with m_dataArray as the shared state: the table draws
 * its rows from it, and its size gives the next request its start position. A reload empties the
 * array and then takes the same path as a further page. Leaving and sharing work on the record
 * handed in rather than on a row number.
 */
#include "Controllers/Me/TLMyClassroomViewController.h"

#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Me/TLStudyListSupport.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Models/TLClassroomData.h"

void TLMyClassroomViewController::startReloadData() {
    startNewLoad();
    // Must come before the request, which takes its start from the array's size: emptied, it asks
    // from 0, while 10 loaded rows would ask from 10.
    m_dataArray.clear();
    requestStudyData();
}

void TLMyClassroomViewController::requestStudyData() {
    beginPage();
    const QVariantMap params{{QStringLiteral("limit"), QString::number(kPageSize)},
                             {QStringLiteral("start"), QString::number(m_dataArray.size())}};
    TLClassroomData::requestClassroomDataByuser(
        TLConfig::sharedConfig()->userToken(), params,
        forCurrentLoad(this, [](TLMyClassroomViewController* self, std::optional<Records> classrooms, quint64 total,
                                std::optional<os::Error>) {
            // A failed page adds nothing and counts a total of 0.
            self->handleDataSource(classrooms.value_or(Records()));
            // With the total at 0 the test below holds for any row count, so a failed page also
            // hides the footer: 10 loaded rows give 10 >= 0.
            if (!classrooms)
                total = 0;
            if (static_cast<quint64>(self->m_dataArray.size()) >= total)
                self->m_footer->setHidden(true);
        }));
}

os::TableViewCell* TLMyClassroomViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                      const os::IndexPath& indexPath) {
    const std::shared_ptr<TLClassroomData> classroom = m_dataArray.at(indexPath.row);
    // The cell lambda holds classroom by reference, so studyCell has to run it before this method
    // returns.
    return studyCell(tableView, indexPath, [&](TLMyStudyCell* cell) { cell->setClassroomData(classroom); },
                     tl_study_list::moreAction(this, true, classroom));
}

void TLMyClassroomViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    ExploreRoutes::pushClassroomPage(navigationController(), m_dataArray.at(indexPath.row));
}

void TLMyClassroomViewController::unlearnCourseOrClass(std::shared_ptr<TLClassroomData> classroom) {
    if (!classroom)
        return;
    // The leave request may finish after this screen is destroyed; the QPointer is then null and
    // the list is left alone.
    QPointer<TLMyClassroomViewController> self(this);
    tl_study_list::postLeave(
        QStringLiteral("ClassRoom/unlearn"),
        {{QStringLiteral("classRoomId"), classroom->classroomIdentifier},
         {QStringLiteral("targetType"), QStringLiteral("classroom")}},
        // A classroom the school keeps shows nothing.
        {},
        // The offline copies go before the entry does.
        [classroom] { TLDownloadTasks::shareTasks()->deleteDownloadFileWithClassroomId(classroom->classroomIdentifier); },
        [self, classroom] {
            if (!self)
                return;
            self->m_dataArray.removeAll(classroom);
            // The table has to be told at once, since rows are read with at(), which needs an
            // index inside the shortened array.
            self->m_tableView->reloadData();
        });
}

void TLMyClassroomViewController::shareCourseOrClass(const std::shared_ptr<TLClassroomData>& classroom) {
    if (!classroom)
        return;
    LoginRoutes::showSharePanel(this, tl_school_page::shareItems(tl_school_page::pagePath(true, classroom->classroomIdentifier),
                                                                 classroom->title, classroom->about,
                                                                 classroom->largePicture));
}
