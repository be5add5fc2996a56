#pragma once

#include "Models/TLCProjectData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>

// A row of a classroom's course list in the lesson directory: picture,
// title, the price or "免费" for a non-member (a member sees none and the
// line below moves up), or the learning state once the list knows it. One
// cell for both generations; a small trait fills it from the generation's
// record (TLCourseListViewCell, V9TLCourseListViewCell below).
class TLCourseListRowCell : public os::TableViewCell {
    Q_OBJECT
public:
    // The price line's top constant for a member and for a non-member.
    static constexpr double kJoinedPriceTop = -13.5;
    static constexpr double kPriceTop = 5;

    TLCourseListRowCell(os::TableViewCellStyle style, const QString& reuseIdentifier);

    os::ImageView* courseImageView() const { return m_courseImageView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* priceLabel() const { return m_priceLabel; }
    os::Label* studentNumLabel() const { return m_studentNumLabel; }
    os::View* view() const { return m_view; }
    // First generation only (hidden in the second).
    os::Label* sourceCourse() const { return m_sourceCourse; }
    const std::shared_ptr<os::LayoutConstraint>& priceTopConstraint() const { return m_priceTopConstraint; }
    os::View* bottomLine() const { return m_bottomLine; }

    const QVariantMap& learnStatus() const { return m_learnStatus; }
    // "有学习" in the accent colour when "progressValue" is not 0, else
    // "未开始学习" in grey, in the price label.
    void setLearnStatus(const QVariantMap& learnStatus);

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

protected:
    struct Row {
        QUrl picture;
        QString title;
        QString source;  // empty: no source line
        QString price;
        QString studentNum;  // empty: the count is left as it is
        bool hidesStudentNumWhenJoined = false;
    };
    void showRow(const Row& row, bool isJoined);

private:
    QVariantMap m_learnStatus;
    QPointer<os::View> m_view;
    QPointer<os::ImageView> m_courseImageView;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_sourceCourse;
    QPointer<os::Label> m_priceLabel;
    QPointer<os::Label> m_studentNumLabel;
    QPointer<os::View> m_bottomLine;
    std::shared_ptr<os::LayoutConstraint> m_priceTopConstraint;
};

// The list price as a course row shows it: "免费" in the accent colour for
// exactly "0.00", else "¥" and the price in the sale red.
void TLCourseListShowPrice(os::Label* label, const QString& price);

struct TLCourseListFirstGeneration {
    using Record = TLCProjectData;
    static inline const QString kReuseIdentifier = QStringLiteral("TLCourseListViewCell");
};
struct TLCourseListSecondGeneration {
    using Record = V9TLCourseData;
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCourseListViewCell");
};

template <class Generation>
class TLCourseListCell : public TLCourseListRowCell {
public:
    using Record = typename Generation::Record;
    static inline const QString kReuseIdentifier = Generation::kReuseIdentifier;

    explicit TLCourseListCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                              const QString& reuseIdentifier = Generation::kReuseIdentifier)
        : TLCourseListRowCell(style, reuseIdentifier) {}

    const std::shared_ptr<Record>& courseData() const { return m_courseData; }
    void setCourseData(std::shared_ptr<Record> courseData, bool isJoined) {
        m_courseData = std::move(courseData);
        if (m_courseData)
            showRow(rowOf(*m_courseData), isJoined);
    }

private:
    static Row rowOf(const TLCProjectData& plan) {
        const std::shared_ptr<TLCourseInfoData>& set = plan.courseSet;
        return Row{set ? QUrl(set->coverLarge) : QUrl(), plan.title,
                   QStringLiteral("%1%2").arg(QStringLiteral("来自课程 | "), set ? set->title : QString()), plan.price,
                   QString(), false};
    }
    static Row rowOf(const V9TLCourseData& course) {
        return Row{course.largePicture, course.title, QString(), course.price, course.studentNum, true};
    }

    std::shared_ptr<Record> m_courseData;
};

using TLCourseListViewCell = TLCourseListCell<TLCourseListFirstGeneration>;
using V9TLCourseListViewCell = TLCourseListCell<TLCourseListSecondGeneration>;
