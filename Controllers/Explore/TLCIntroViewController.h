#pragma once

#include "Controllers/Explore/TLCIntroMembersCell.h"
#include "Controllers/Explore/TLCIntroSuitableCell.h"
#include "Controllers/Explore/TLCIntroTeachersCell.h"
#include "Controllers/Explore/TLCIntroTitleCell.h"
#include "Controllers/Explore/TLCIntroVipCell.h"
#include "Controllers/Explore/TLCProjectViewCell.h"
#include "Controllers/Explore/TLCourseAboutCell.h"
#include "Controllers/Explore/TLServiceCell.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// The intro tab ("简介") of the first generation's course page for a course
// set, a plan or a classroom: fetches the record, shows it as a short list
// of rows (title, services, VIP, description, audience, teacher, members)
// and, for a plan with siblings, lists them in a second section. It reports
// the record and the user's scrolling to the course page through blocks.
// Logging in fetches the record again with the new token.
class TLCIntroViewController : public os::ViewController,
                               private os::TableViewDataSource,
                               private os::TableViewDelegate {
    Q_OBJECT
public:
    using Projects = QList<std::shared_ptr<TLCProjectData>>;

    static TLCIntroViewController* initWithCourseId(const QString& courseId);
    static TLCIntroViewController* initWithCProjectId(const QString& projectId, Projects relatedCProjects);
    static TLCIntroViewController* initWithClassroomId(const QString& classroomId);
    ~TLCIntroViewController() override;

    const QString& courseId() const { return m_courseId; }
    const QString& projectId() const { return m_projectId; }
    const QString& classroomId() const { return m_classroomId; }
    const Projects& relatedCProjects() const { return m_relatedCProjects; }

    // Fetches the record of the page's kind; failures show in the HUD.
    void requestInfo();

    const std::shared_ptr<TLCourseInfoData>& courseInfoData() const { return m_courseInfoData; }
    void setCourseInfoData(std::shared_ptr<TLCourseInfoData> courseInfoData);
    const std::shared_ptr<TLCProjectData>& projectInfoData() const { return m_projectInfoData; }
    void setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData);
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);

    // Rebuilds the intro row list: title, then each row whose flag is set,
    // then members.
    void cellShowVip(bool showVip, bool showSummary, bool showServices, bool showTeachers, bool showAudiences);
    TLCProjectViewCell* projectViewCellWithData(const std::shared_ptr<TLCProjectData>& project);

    // The ordered rows of the first section.
    QList<os::TableViewCell*> cellArray() const;
    os::TableView* tableView() const { return m_tableView; }

    // The page's one cell of each row, made on first use.
    TLCIntroTitleCell* titleCell();
    TLCIntroVipCell* vipCell();
    TLCIntroTeachersCell* teacherCell();
    TLCIntroMembersCell* membersCell();
    TLCIntroSuitableCell* suitableCell();
    TLCourseAboutCell* courseAboutCell();
    TLServiceCell* serviceCell();

    // Set by the course page before the view loads.
    std::function<void(std::shared_ptr<TLCourseInfoData>, std::shared_ptr<TLClassroomData>)> courseInfoFetched;
    std::function<void(std::shared_ptr<TLCProjectData>)> projectDataFetched;
    std::function<void(bool)> scrollToTopOffset;

    void loadView() override;
    void viewDidLoad() override;

    // The list's own callbacks (public for the scroll tests).
    void scrollViewDidScroll(os::ScrollView* scrollView) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    TLCIntroViewController() = default;

    template <class Cell>
    Cell* makeRow(QPointer<Cell>& cell, const QString& identifier);
    void reloadTable();
    void openWebRoute(const QString& route);

    int numberOfSectionsInTableView(os::TableView* tableView) override;
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView* tableView, int section) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;

    QString m_courseId;
    QString m_projectId;
    QString m_classroomId;
    Projects m_relatedCProjects;
    std::shared_ptr<TLCourseInfoData> m_courseInfoData;
    std::shared_ptr<TLCProjectData> m_projectInfoData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    QList<QPointer<os::TableViewCell>> m_cellArray;
    QPointer<TLCIntroTitleCell> m_titleCell;
    QPointer<TLCIntroVipCell> m_vipCell;
    QPointer<TLCIntroTeachersCell> m_teacherCell;
    QPointer<TLCIntroMembersCell> m_membersCell;
    QPointer<TLCIntroSuitableCell> m_suitableCell;
    QPointer<TLCourseAboutCell> m_courseAboutCell;
    QPointer<TLServiceCell> m_serviceCell;
    QPointer<os::TableView> m_tableView;
    os::NotificationCenter::Token m_loginObserver = 0;
};
