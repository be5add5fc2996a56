#pragma once

#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/ImageCache.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/RichText.h"
#include "os/ui/StarRatingView.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The second generation intro page's title row: title, rating, student
// count and the rich-text description, collapsed to a plain excerpt until
// the user expands it (a description shorter than 40 points shows whole,
// with no expand control). The description's pictures come through the
// image cache (web addresses only); their display sizes are worked out on
// a background queue and the prepared text is stored and shown on the main
// thread, once per cell. Loads and pending work end with the cell.
class V9TLCIntroTitleCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCIntroTitleCell");
    static constexpr double kCollapsedHeight = 40;

    explicit V9TLCIntroTitleCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kReuseIdentifier);
    ~V9TLCIntroTitleCell() override;

    const std::shared_ptr<V9TLCourseData>& courseData() const { return m_courseData; }
    void setCourseData(std::shared_ptr<V9TLCourseData> courseData);
    const std::shared_ptr<V9TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData);

    void configuerView();
    void loadHtmlString();
    // Shows the prepared description, whole or as its excerpt.
    void setAboutViewWithOriginAboutString(const QString& html);
    void expandButtonClicked();
    // `expanded`: the state before the change.
    void resetExpand(bool expanded);

    // The plain excerpt of a description: tags removed, trimmed; over 50
    // characters, its first 45 and "……" (a character never split).
    static QString excerptOfDescription(const QString& html);

    bool isExpand() const { return m_isExpand; }
    // The prepared description (empty until prepared).
    const std::optional<os::AttributedString>& aboutAttributedString() const { return m_aboutAttributedString; }
    std::function<void()> expandView;

    os::Label* cellTitleLabel() const { return m_cellTitleLabel; }
    os::StarRatingView* rateStarView() const { return m_rateStarView; }
    os::Label* cellSubTitleLabel() const { return m_cellSubTitleLabel; }
    os::Button* expandButton() const { return m_expandButton; }
    os::RichTextView* courseAboutView() const { return m_courseAboutView; }
    // Null while the description shows whole.
    const std::shared_ptr<os::LayoutConstraint>& aboutViewHeightConstraint() const { return m_heightConstraint; }
    const std::shared_ptr<os::LayoutConstraint>& aboutViewBottomConstraint() const { return m_bottomConstraint; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    QString aboutHTML() const;
    void prepareDescription(os::AttributedString text);
    double aboutHeight(double width) const;
    double layoutHeight(double width, bool apply) const;

    std::shared_ptr<V9TLCourseData> m_courseData;
    std::shared_ptr<V9TLClassroomData> m_classroomData;
    std::optional<os::AttributedString> m_aboutAttributedString;
    bool m_isExpand = false;
    bool m_preparing = false;
    std::vector<os::ImageCache::Token> m_imageLoads;
    QPointer<os::Label> m_cellTitleLabel;
    QPointer<os::StarRatingView> m_rateStarView;
    QPointer<os::Label> m_cellSubTitleLabel;
    QPointer<os::Button> m_expandButton;
    QPointer<os::RichTextView> m_courseAboutView;
    std::shared_ptr<os::LayoutConstraint> m_heightConstraint;
    std::shared_ptr<os::LayoutConstraint> m_bottomConstraint;
};
