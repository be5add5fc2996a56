#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TLClassroomData;
class TLCProjectData;

// A row of the study lists: picture, title, live tag, source line ("来自课程 |"
// or "来自班级 |" and a name), progress text, more button and footer line.
// TLMyStudyCell shows a course plan or a classroom of the first screen
// generation; V9TLMyStudyCell adds the second generation's course rows.
//
// Laid out in code with frames; the layout constraints of the row are kept
// as plain lengths (picture ratio, title, tag and bottom spaces).
class TLMyStudyCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLMyStudyCell");
    using MoreAction = std::function<void()>;

    explicit TLMyStudyCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                           const QString& reuseIdentifier = kReuseIdentifier);

    void awakeFromNib();
    void setProjectData(std::shared_ptr<TLCProjectData> projectData);
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    // No block hides the more button; the next fill shows it again.
    void setMoreAction(MoreAction moreAction);
    void moreButtonClicked();
    // Hides the footer line until the next fill.
    void hideLastCellFooterLine();
    // Switches the picture's width:height ratio to `newRatio` unless it is
    // already `originalRatio` ("%.2f" of the current one) .
    void modifyImageRatioWithOriginalRatio(const QString& originalRatio, double newRatio);

    const std::shared_ptr<TLCProjectData>& projectData() const { return m_projectData; }
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    const MoreAction& moreAction() const { return m_moreAction; }

    os::View* studyImageView() const { return m_studyImageView; }
    os::ImageView* previewImageView() const { return m_previewImageView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::View* tagView() const { return m_tagView; }
    os::Label* tagLabel() const { return m_tagLabel; }
    os::ImageView* tagImageView() const { return m_tagImageView; }
    os::Label* progessLabel() const { return m_progessLabel; }
    os::View* midLineView() const { return m_midLineView; }
    os::Label* classroomTipLabel() const { return m_classroomTipLabel; }
    os::Label* sourceLabel() const { return m_sourceLabel; }
    os::View* footerLine() const { return m_footerLine; }
    os::Button* moreActionButton() const { return m_moreActionButton; }
    double imageRatio() const { return m_imageRatio; }
    double titleLabelBottomSpace() const { return m_titleLabelBottom; }
    double tagWidth() const { return m_tagWidth; }
    double bottomSpace() const { return m_bottom; }

    os::Size sizeThatFits(os::Size size) const override;
    void layoutSubviews() override;

protected:
    // The progress text of a learned count and a total (both texts).
    void setProgressText(const QString& learnedNum, const QString& total);
    void showSourceLine(bool shown);
    void setMoreButtonShown(bool shown);
    // The classroom row of both generations.
    void fillClassroomRow(const QString& title, const QString& largePicture);

    double m_imageRatio = 16.0 / 9.0;
    double m_titleLabelBottom = 20;
    double m_tagWidth = 5;
    double m_bottom = 42;

private:
    std::shared_ptr<TLCProjectData> m_projectData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    MoreAction m_moreAction;
    QPointer<os::View> m_studyImageView;
    QPointer<os::ImageView> m_previewImageView;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::View> m_tagView;
    QPointer<os::Label> m_tagLabel;
    QPointer<os::ImageView> m_tagImageView;
    QPointer<os::Label> m_progessLabel;
    QPointer<os::View> m_midLineView;
    QPointer<os::Label> m_classroomTipLabel;
    QPointer<os::Label> m_sourceLabel;
    QPointer<os::View> m_footerLine;
    QPointer<os::Button> m_moreActionButton;
};
