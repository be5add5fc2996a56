#pragma once

#include "Controllers/Common/TLWrapRowView.h"
#include "Models/TLCProjectData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

// The plan chooser: the bottom panel a course set with several teaching
// plans shows on joining. One button per plan (the first chosen at once),
// the chosen plan's price and overview, "取消" at the top and "确认" at
// the bottom. Neither button hides the panel: the presenter's blocks do.
class TLCJoinView : public os::View, private os::TableViewDataSource, private os::TableViewDelegate {
    Q_OBJECT
public:
    using Projects = QList<std::shared_ptr<TLCProjectData>>;
    // The plan buttons' tags start here.
    static constexpr int kProjectButtonTagBase = 100;
    static inline const QString kCellIdentifier = QStringLiteral("tableViewCell");

    explicit TLCJoinView(const os::Rect& frame = {});
    static TLCJoinView* initWithFrame(const os::Rect& frame) { return new TLCJoinView(frame); }

    // Keeps both, makes one button per plan and chooses the first.
    void displayProjects(Projects projects, std::shared_ptr<TLCourseInfoData> courseSetInfo);
    // Shows a plan: its price, struck price and overview lines.
    void setSelectedProject(std::shared_ptr<TLCProjectData> project);

    void setCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }
    void setConfirmAction(std::function<void(std::shared_ptr<TLCProjectData>)> action) {
        m_confirmAction = std::move(action);
    }

    // The actions of the plan buttons and the two bars.
    void projectButtonAction(os::Button* sender);
    void cancelTapped(os::Button* sender = nullptr);
    void confirmTapped(os::Button* sender = nullptr);

    // The validity text of a plan's learning expiry date (empty for a mode
    // outside the four).
    static QString learningExpiryDateWithData(const std::shared_ptr<TLExpiryDateData>& data);

    const Projects& projectsArray() const { return m_projectsArray; }
    const std::shared_ptr<TLCourseInfoData>& courseSetInfo() const { return m_courseSetInfo; }
    const std::shared_ptr<TLCProjectData>& selectedProject() const { return m_selectedProject; }
    const QStringList& currentProjectInfos() const { return m_currentProjectInfos; }
    os::Button* previousSelected() const { return m_previousSelected; }
    TLWrapRowView* projectsList() const { return m_projectsList; }
    os::View* priceView() const { return m_priceView; }
    os::Label* projectPrice() const { return m_projectPrice; }
    os::Label* originPrice() const { return m_originPrice; }
    os::Label* discountTag() const { return m_discountTag; }
    os::TableView* containerView() const { return m_containerView; }
    os::Button* cancelButton() const { return m_cancelButton; }
    os::Button* confirmButton() const { return m_confirmButton; }

private:
    void setUp();
    void loadPriceView();
    static void selectProjectButton(os::Button* button, bool chosen);
    bool hasVipLine() const;

    int numberOfSectionsInTableView(os::TableView*) override { return 4; }
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int section) override;
    std::optional<double> heightForFooterInSection(os::TableView*, int section) override;
    os::View* viewForHeaderInSection(os::TableView*, int section) override;
    bool shouldHighlightRowAtIndexPath(os::TableView*, const os::IndexPath&) override { return false; }
    std::optional<os::IndexPath> willSelectRowAtIndexPath(os::TableView*, const os::IndexPath&) override {
        return std::nullopt;
    }

    Projects m_projectsArray;
    std::shared_ptr<TLCourseInfoData> m_courseSetInfo;
    std::shared_ptr<TLCProjectData> m_selectedProject;
    QStringList m_currentProjectInfos;
    QPointer<os::Button> m_previousSelected;
    QPointer<TLWrapRowView> m_projectsList;
    QPointer<os::View> m_priceView;
    QPointer<os::Label> m_projectPrice;
    QPointer<os::Label> m_originPrice;
    QPointer<os::Label> m_discountTag;
    QPointer<os::TableView> m_containerView;
    QPointer<os::Button> m_cancelButton;
    QPointer<os::Button> m_confirmButton;
    std::function<void()> m_cancelAction;
    std::function<void(std::shared_ptr<TLCProjectData>)> m_confirmAction;
};
