#pragma once

#include "Controllers/Explore/V9TLCIntroCells.h"
#include "Controllers/Explore/V9TLCIntroReviewsViewCell.h"
#include "Controllers/Explore/V9TLCIntroTitleCell.h"
#include "Models/V9TLClassroomAllData.h"
#include "Models/V9TLCourseAllData.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

// The price above the second generation's intro rows for a visitor:
// "¥ %@" (the sign smaller), the list price struck through when the course
// is discounted, "免费" when free.
class V9TLCIntroPriceHeaderView : public os::View {
    Q_OBJECT
public:
    explicit V9TLCIntroPriceHeaderView(const os::Rect& frame);

    void setCourseData(std::shared_ptr<V9TLCourseData> courseData);
    void setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData);
    void configuerView();

    os::View* priceHeaderView() const { return m_priceHeaderView; }
    os::Label* currentPriceLabel() const { return m_currentPriceLabel; }
    os::Label* originPriceLabel() const { return m_originPriceLabel; }

private:
    std::shared_ptr<V9TLCourseData> m_courseData;
    std::shared_ptr<V9TLClassroomData> m_classroomData;
    QPointer<os::View> m_priceHeaderView;
    QPointer<os::Label> m_currentPriceLabel;
    QPointer<os::Label> m_originPriceLabel;
};

// The intro tab of the second generation's course page: the bundle the page
// already holds as rows (title with the description, VIP offer for a
// visitor, audience, teacher, members, the first reviews), a price header
// for a visitor and, for a member, the study-room button that opens the
// group chat. It fetches nothing itself.
class V9TLCIntroViewController : public os::ViewController,
                                 private os::TableViewDataSource,
                                 private os::TableViewDelegate {
    Q_OBJECT
public:
    static V9TLCIntroViewController* initWithCourseAllData(std::shared_ptr<V9TLCourseAllData> courseAllData);
    static V9TLCIntroViewController* initWithClassroomAllData(std::shared_ptr<V9TLClassroomAllData> classroomAllData);

    const std::shared_ptr<V9TLCourseAllData>& courseAllData() const { return m_courseAllData; }
    const std::shared_ptr<V9TLCourseData>& courseData() const { return m_courseData; }
    const std::shared_ptr<V9TLClassroomAllData>& classroomAllData() const { return m_classroomAllData; }
    const std::shared_ptr<V9TLClassroomData>& classroomData() const { return m_classroomData; }

    bool isVip() const;
    int totalRowCount() const;
    // The reuse identifiers of the rows, top to bottom.
    QStringList rowIdentifiers() const;

    void studyRoomButtonClicked();

    os::TableView* tableView() const { return m_tableView; }
    os::Button* studyRoomButton() const { return m_studyRoomButton; }
    bool studyRoomConstraintActive() const { return m_studyRoomOffered; }

    std::function<void(bool)> scrollToTopOffset;

    void loadView() override;
    void viewDidLoad() override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    V9TLCIntroViewController() = default;

    bool hasMember() const;
    bool showsTeacher() const;
    bool showsAudience() const;
    bool showsVip() const;
    os::TableViewCell* row(const QString& identifier);
    void openRoute(const QString& route);

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    std::shared_ptr<V9TLCourseAllData> m_courseAllData;
    std::shared_ptr<V9TLCourseData> m_courseData;
    std::shared_ptr<V9TLClassroomAllData> m_classroomAllData;
    std::shared_ptr<V9TLClassroomData> m_classroomData;
    QPointer<V9TLCIntroTitleCell> m_titleCell;
    QPointer<V9TLCIntroVipCell> m_vipCell;
    QPointer<V9TLCIntroSuitableCell> m_suitableCell;
    QPointer<V9TLCIntroTeachersCell> m_teacherCell;
    QPointer<V9TLCIntroMembersCell> m_membersCell;
    QPointer<V9TLCIntroReviewsViewCell> m_reviewsCell;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_studyRoomButton;
    bool m_studyRoomOffered = false;
};
