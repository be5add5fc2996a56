#pragma once

#include "Controllers/Explore/TLCIntroTeachersCell.h"
#include "Controllers/Explore/TLServiceCell.h"
#include "Controllers/Explore/TLStudyProgressCell.h"
#include "Models/TLCProjectData.h"
#include "Models/TLLearnProgressData.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QVariantList>

#include <memory>

// A joined plan seen from the user's learning progress: the progress card,
// the plan's services, its teachers and the course set's other plans. It
// loads the plan and the course set's plans side by side (they may answer
// in either order; the current plan never stays among the others), hides
// the navigation bar while it shows and carries its own orange top bar with
// back and share buttons.
class TLPlanIntroViewController : public os::ViewController,
                                  private os::TableViewDataSource,
                                  private os::TableViewDelegate {
    Q_OBJECT
public:
    using Projects = QList<std::shared_ptr<TLCProjectData>>;

    static TLPlanIntroViewController* initWithLearnProgressData(std::shared_ptr<TLLearnProgressData> learnProgress);

    const std::shared_ptr<TLLearnProgressData>& learnProgressData() const { return m_learnProgressData; }
    const std::shared_ptr<TLCProjectData>& projectData() const { return m_projectData; }
    const QList<std::shared_ptr<TLTeacherData>>& teachers() const { return m_teachers; }
    const Projects& relevantProjects() const { return m_relevantProjects; }
    // The rows of section 0.
    QList<os::TableViewCell*> learnHeaders() const;
    TLStudyProgressCell* progressCell();
    TLServiceCell* serviceCell();

    os::TableView* tableView() const { return m_tableView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::View* navView() const { return m_navView; }

    void clickBackButton();
    void clickShareButton();
    // The share items: page address, title, summary, cover, in-app address.
    QVariantList shareItems() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    os::StatusBarStyle preferredStatusBarStyle() const override { return os::StatusBarStyle::LightContent; }

    void scrollViewDidScroll(os::ScrollView* scrollView) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    TLPlanIntroViewController() = default;

    void setProjectData(std::shared_ptr<TLCProjectData> projectData);
    void removeCurrentProject();

    int numberOfSectionsInTableView(os::TableView* tableView) override;
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView* tableView, int section) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;

    std::shared_ptr<TLLearnProgressData> m_learnProgressData;
    std::shared_ptr<TLCProjectData> m_projectData;
    QList<std::shared_ptr<TLTeacherData>> m_teachers;
    Projects m_relevantProjects;
    QList<QPointer<os::TableViewCell>> m_learnHeaders;
    QPointer<TLStudyProgressCell> m_progressCell;
    QPointer<TLServiceCell> m_serviceCell;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::View> m_navView;
};
