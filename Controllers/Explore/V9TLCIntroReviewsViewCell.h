#pragma once

#include "Controllers/Explore/TLCIntroReviewsCell.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "Models/V9TLReviewsData.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

// The reviews block at the end of the second generation's intro page: the
// first five reviews of the course (else the classroom), the top-level
// ones listed in an inner table under "课程评价（n）" or "班级评价（n）", a
// link to all reviews while there are more than five, and an empty state
// when there are none. A failed request shows as no reviews and a count of 0.
class V9TLCIntroReviewsViewCell : public os::TableViewCell,
                                  private os::TableViewDataSource,
                                  private os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCIntroReviewsViewCell");
    static constexpr int kShownReviews = 5;

    explicit V9TLCIntroReviewsViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                       const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<V9TLCourseData>& courseData() const { return m_courseData; }
    void setCourseData(std::shared_ptr<V9TLCourseData> courseData);
    const std::shared_ptr<V9TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData);

    void requestClassroomOrCourseReviews();
    // Keeps the reviews that answer nobody.
    void filtrateReviews();
    void setReviewsArray(QList<std::shared_ptr<V9TLReviewsData>> reviewsArray);
    void reloadTableViewDependHeight();
    void moreButtonClicked();

    const QList<std::shared_ptr<V9TLReviewsData>>& reviewsArray() const { return m_reviewsArray; }
    qint64 total() const { return m_total; }

    // Given the reviewer's profile page to push.
    std::function<void(os::ViewController* webPage)> pushToUserInfoView;
    std::function<void()> pushToAllReviewsView;

    os::Label* titleLabel() const { return m_titleLabel; }
    os::TableView* tableView() const { return m_tableView; }
    os::Button* moreButton() const { return m_moreButton; }
    os::ImageView* emptyPlaceHolderImageVIew() const { return m_emptyPlaceHolderImageVIew; }
    os::Label* emptyPlaceHolderLabel() const { return m_emptyPlaceHolderLabel; }
    double tableViewHeight() const { return m_tableViewHeight; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    double layoutHeight(double width, bool apply) const;

    std::shared_ptr<V9TLCourseData> m_courseData;
    std::shared_ptr<V9TLClassroomData> m_classroomData;
    QList<std::shared_ptr<V9TLReviewsData>> m_reply;
    QList<std::shared_ptr<V9TLReviewsData>> m_reviewsArray;
    qint64 m_total = 0;
    quint64 m_requestSerial = 0;
    double m_tableViewHeight = 0;
    double m_bottomConstant = 40;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_moreButton;
    QPointer<os::ImageView> m_emptyPlaceHolderImageVIew;
    QPointer<os::Label> m_emptyPlaceHolderLabel;
};
