#pragma once

#include "Controllers/Common/TLDropFliterMenu.h"
#include "Controllers/Me/TLCourseProgressData.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TLBaseModel;
class V9TLClassroomData;
class V9TLCourseData;

// The second generation's study list of the Me tab: under the filter
// "最近", "课程", "直播", "班级" the recent learning, joined courses, live
// courses or classrooms, each course with the user's progress; with
// `teacherId` set, the courses the user teaches (no filter, no progress, a
// tap opens the course's to-do page). A row's more button leaves or shares.
//
// Each reload (a pull, a filter choice, a leave) starts a new generation of
// requests: list and progress replies of an earlier one are dropped.
class V9TLMyCoursesViewController : public os::ViewController,
                                   public os::TableViewDataSource,
                                   public os::TableViewDelegate,
                                   public TLDropFliterMenuHost {
    Q_OBJECT
public:
    using ScrollBlock = std::function<void(bool, os::Point)>;

    V9TLMyCoursesViewController() = default;
    ~V9TLMyCoursesViewController() override;

    void setTeacherId(const QString& teacherId) { m_teacherId = teacherId; }
    const QString& teacherId() const { return m_teacherId; }
    void setScrollToTopOffset(ScrollBlock block) { m_scrollToTopOffset = std::move(block); }
    int type() const { return m_type; }
    const QString& currentSelectedItem() const { return m_currentSelectedItem; }
    // V9TLCourseData records, or V9TLClassroomData records for type 3.
    const QList<std::shared_ptr<TLBaseModel>>& dataArray() const { return m_dataArray; }
    const std::optional<QList<std::shared_ptr<TLCourseProgressData>>>& progressArray() const { return m_progressArray; }
    int totalCourses() const { return m_totalCourses; }
    os::TableView* tableView() const { return m_tableView; }
    os::RefreshHeader* header() const { return m_header; }
    os::EmptyStateView* emptyState() const { return m_empty; }
    static const QStringList& itemArray();

    void loadView() override;
    void viewDidLoad() override;

    void startReloadData();
    void requestStudyData();
    // Stores the list and asks for its courses' progress (none for
    // classrooms and the teaching page).
    void setDataArray(std::optional<QList<std::shared_ptr<TLBaseModel>>> dataArray);
    // Stores the progress and redraws the list.
    void setProgressArray(std::optional<QList<std::shared_ptr<TLCourseProgressData>>> progressArray);
    void unlearnCourseOrClass(std::shared_ptr<TLBaseModel> item);
    void shareCourseOrClass(const std::shared_ptr<TLBaseModel>& item);
    // A new filter menu for the section header.
    TLDropFliterMenu* menu();

    int numberOfRowsInMenu() override { return itemArray().size(); }
    QString menuTitleForRowAtIndexPath(TLDropFliterMenu* menu, const os::IndexPath& indexPath) override;
    void menuDidSelectRowAtIndexPath(TLDropFliterMenu* menu, const os::IndexPath& indexPath) override;

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView* tableView, int section) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

private:
    os::ScrollView* filterMenuList() const override;
    bool isTeachingPage() const { return !m_teacherId.isEmpty(); }
    // Whether the reply of the load `load` still belongs to the list.
    bool isCurrent(quint64 load) const { return load == m_loadGeneration; }
    std::shared_ptr<TLCourseProgressData> progressOf(const QString& courseId) const;

    int m_type = 0;
    QString m_currentSelectedItem;
    QList<std::shared_ptr<TLBaseModel>> m_dataArray;
    std::optional<QList<std::shared_ptr<TLCourseProgressData>>> m_progressArray;
    int m_totalCourses = 0;
    QString m_teacherId;
    ScrollBlock m_scrollToTopOffset;
    quint64 m_loadGeneration = 0;
    QPointer<os::TableView> m_tableView;
    QPointer<os::RefreshHeader> m_header;
    QPointer<os::EmptyStateView> m_empty;
};
