/*
 * Fills and lays out one reusable row of the study lists. A fill, setProjectData or
 * setClassroomData, stores its record, drops the other kind and resets picture ratio, bottom space
 * and the hidden parts. Those plain lengths are then read by both sizeThatFits and layoutSubviews,
 * so the two must agree on the geometry. Call hideLastCellFooterLine and setMoreAction after the
 * fill, as each fill shows the footer line and the more button again.
 */
#include "Controllers/Me/TLMyStudyCell.h"

#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

#include <QUrl>

#include <algorithm>

namespace {

constexpr double kInset = 15;
constexpr double kPictureWidth = 120;
const QColor kStudyAccent = os::rgb(255, 114, 0);
const QColor kStudyText = os::rgb(43, 51, 59);
const QColor kStudyGrey = os::rgb(113, 119, 125);

}  // namespace

// Builds the view tree once; fills only change texts, visibility and lengths. The members are
// QPointers, which own nothing and turn null when a view is destroyed. awakeFromNib comes last
// because it dereferences the tag view and the title label.
TLMyStudyCell::TLMyStudyCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_studyImageView = new os::View;
    contentView()->addSubview(m_studyImageView);
    m_previewImageView = new os::ImageView;
    m_studyImageView->addSubview(m_previewImageView);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(15));
    m_titleLabel->setNumberOfLines(1);
    contentView()->addSubview(m_titleLabel);
    m_tagView = new os::View;
    m_tagView->setBackgroundColor(kStudyAccent);
    contentView()->addSubview(m_tagView);
    m_tagLabel = new os::Label;
    m_tagLabel->setFont(os::systemFont(10));
    m_tagLabel->setTextColor(os::white());
    m_tagLabel->setText(QStringLiteral("直播"));
    m_tagView->addSubview(m_tagLabel);
    m_tagImageView = new os::ImageView(os::Image::named(QStringLiteral("liveIcon")));
    // The icon starts hidden, matching the initial m_tagWidth of 5, for which layoutSubviews
    // leaves no room beside the text.
    m_tagImageView->setHidden(true);
    m_tagView->addSubview(m_tagImageView);
    m_progessLabel = new os::Label;
    m_progessLabel->setFont(os::systemFont(11));
    contentView()->addSubview(m_progessLabel);
    m_midLineView = new os::View;
    m_midLineView->setBackgroundColor(os::rgb(216, 216, 216));
    contentView()->addSubview(m_midLineView);
    m_classroomTipLabel = new os::Label;
    m_classroomTipLabel->setFont(os::systemFont(13));
    m_classroomTipLabel->setTextColor(kStudyGrey);
    contentView()->addSubview(m_classroomTipLabel);
    m_sourceLabel = new os::Label;
    m_sourceLabel->setFont(os::systemFont(11));
    m_sourceLabel->setTextColor(kStudyGrey);
    contentView()->addSubview(m_sourceLabel);
    m_footerLine = new os::View;
    m_footerLine->setBackgroundColor(os::rgb(216, 216, 216));
    contentView()->addSubview(m_footerLine);
    m_moreActionButton = new os::Button;
    m_moreActionButton->setImage(os::Image::named(QStringLiteral("threePoints")));
    m_moreActionButton->addTarget([this](os::Control&) { moreButtonClicked(); }, os::ControlEventTouchUpInside);
    contentView()->addSubview(m_moreActionButton);
    awakeFromNib();
}

void TLMyStudyCell::awakeFromNib() {
    m_bottom = 42;
    m_tagView->setCornerRadius(2);
    m_tagView->setMasksToBounds(true);
    m_titleLabel->setTextColor(kStudyText);
    setNeedsLayout();
}

// Replaces the ratio only when the current one, rounded to two decimals, reads as originalRatio. A
// 4:3 cell (1.333) given "1.33" and 16.0 / 9.0 becomes 16:9, while a cell already at 1.78 keeps
// its ratio. Comparing rounded text avoids testing doubles for equality.
void TLMyStudyCell::modifyImageRatioWithOriginalRatio(const QString& originalRatio, double newRatio) {
    if (QString::asprintf("%.2f", m_imageRatio) == originalRatio)
        m_imageRatio = newRatio;
    setNeedsLayout();
}

void TLMyStudyCell::setProgressText(const QString& learnedNum, const QString& total) {
    // Tested before the comparison with the total, so "0" of "0" reads as not started rather than
    // finished. Otherwise "5" of "5" gives "已学完" and "3" of "10" gives "已学习3/10课".
    if (learnedNum == QLatin1String("0")) {
        m_progessLabel->setTextColor(kStudyGrey);
        m_progessLabel->setText(QStringLiteral("未开始学习"));
        return;
    }
    m_progessLabel->setTextColor(kStudyAccent);
    m_progessLabel->setText(learnedNum == total ? QStringLiteral("已学完")
                                                : QStringLiteral("已学习%1/%2课").arg(learnedNum, total));
}

// Switches the source line's views together with the space below the picture. The 5 is also a
// marker: sizeThatFits takes a bottom space above 5 to mean that the source line is shown.
void TLMyStudyCell::showSourceLine(bool shown) {
    m_bottom = shown ? 42 : 5;
    m_midLineView->setHidden(!shown);
    m_sourceLabel->setHidden(!shown);
    m_classroomTipLabel->setHidden(!shown);
    setNeedsLayout();
}

void TLMyStudyCell::setMoreButtonShown(bool shown) {
    // The QPointer is null once the button has been destroyed; layoutSubviews makes the same
    // check.
    if (m_moreActionButton)
        m_moreActionButton->setHidden(!shown);
}

// Sets every part a classroom fill may have changed, since a reused cell can come from either kind
// of row. A null project or course set still gives a complete row, with the placeholder picture
// and an empty title.
void TLMyStudyCell::setProjectData(std::shared_ptr<TLCProjectData> projectData) {
    modifyImageRatioWithOriginalRatio(QStringLiteral("1.33"), 16.0 / 9.0);
    m_titleLabelBottom = 20;
    m_projectData = std::move(projectData);
    m_classroomData.reset();
    setMoreButtonShown(true);
    // Hidden first and shown again below only for a "live" course, so a reused cell doesn't keep
    // the tag of its former row.
    m_tagView->setHidden(true);
    showSourceLine(true);
    m_footerLine->setHidden(false);
    const std::shared_ptr<TLCourseInfoData> courseSet = m_projectData ? m_projectData->courseSet : nullptr;
    m_previewImageView->setImageWithURL(QUrl(courseSet ? courseSet->coverLarge : QString()),
                                        os::Image::named(QStringLiteral("courseDefault")));
    m_sourceLabel->setText(courseSet ? courseSet->title : QString());
    m_classroomTipLabel->setText(QStringLiteral("来自课程 |"));
    m_titleLabel->setText(courseSet ? courseSet->title : QString());
    if (courseSet && courseSet->type == QLatin1String("live"))
        m_tagView->setHidden(false);
    m_progessLabel->setHidden(false);
    setProgressText(m_projectData ? m_projectData->learnedNum : QString(),
                    m_projectData ? m_projectData->publishedTaskNum : QString());
}

// Only one of the two records is held at a time. The row itself is filled from plain texts, so
// fillClassroomRow doesn't depend on the record's type.
void TLMyStudyCell::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    m_projectData.reset();
    fillClassroomRow(m_classroomData ? m_classroomData->title : QString(),
                     m_classroomData ? m_classroomData->largePicture : QString());
}

void TLMyStudyCell::fillClassroomRow(const QString& title, const QString& largePicture) {
    // Undoes the 16:9 ratio of a course row: "1.78" is 16.0 / 9.0 to two decimals. The picture
    // then grows from 67.5 to 90 high at the same width of 120.
    modifyImageRatioWithOriginalRatio(QStringLiteral("1.78"), 4.0 / 3.0);
    setMoreButtonShown(true);
    m_footerLine->setHidden(false);
    m_titleLabelBottom = 0;
    showSourceLine(false);
    m_progessLabel->setHidden(true);
    m_tagView->setHidden(true);
    m_previewImageView->setImageWithURL(QUrl(largePicture), os::Image::named(QStringLiteral("classroomDefault")));
    m_titleLabel->setText(title);
}

// Setting an action doesn't show a hidden button; that is left to the fill, which therefore has to
// come first.
void TLMyStudyCell::setMoreAction(MoreAction moreAction) {
    m_moreAction = std::move(moreAction);
    // Without an action the button goes until the next fill shows it again
    // (a reused cell may get a row with actions).
    if (!m_moreAction)
        setMoreButtonShown(false);
}

void TLMyStudyCell::moreButtonClicked() {
    if (m_moreAction)
        m_moreAction();
}

void TLMyStudyCell::hideLastCellFooterLine() { m_footerLine->setHidden(true); }

os::Size TLMyStudyCell::sizeThatFits(os::Size size) const {
    const double picture = kPictureWidth / m_imageRatio;
    // A course row is 15 + 67.5 + 42 = 124.5 high. A classroom row is 15 + 90 + 5 + 10 = 120: the
    // last term raises its bottom space to kInset, equal to the space above the picture.
    return os::Size{size.width, kInset + picture + m_bottom + (m_bottom > 5 ? 0 : kInset - 5)};
}

void TLMyStudyCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double height = contentView()->bounds().height();
    const double picture = kPictureWidth / m_imageRatio;
    m_studyImageView->setFrame(os::Rect(kInset, kInset, kPictureWidth, picture));
    m_previewImageView->setFrame(m_studyImageView->bounds());
    const double textX = kInset + kPictureWidth + 10;
    // Keeps 40 free at the right for the more button: a width of 375 leaves 375 - 145 - 40 = 190.
    // The clamp prevents a negative width in a very narrow cell.
    const double textWidth = std::max(0.0, width - textX - 40);
    m_titleLabel->setFrame(os::Rect(textX, kInset, textWidth, 22));
    m_tagView->setFrame(os::Rect(textX, kInset + 27, 25 + m_tagWidth, 16));
    m_tagImageView->setFrame(os::Rect(3, 3, 10, 10));
    // A tag width above 5 moves the text to 16, clear of the icon that ends at 13; otherwise the
    // text starts at 3.
    m_tagLabel->setFrame(os::Rect(m_tagWidth > 5 ? 16 : 3, 0, 30, 16));
    // Placed up from the picture's bottom edge. In a course row the title space of 20 lifts it by
    // 5, to 15 + 67.5 - 16 - 5 = 61.5.
    m_progessLabel->setFrame(os::Rect(textX, kInset + picture - 16 - m_titleLabelBottom / 4, textWidth, 16));
    if (m_moreActionButton)
        m_moreActionButton->setFrame(os::Rect(width - 40, kInset + picture - 30, 40, 30));
    // The source line lies below the picture: in a course row the separator is at 92.5 and the
    // texts run from 96.5 to 116.5, within the height of 124.5.
    m_midLineView->setFrame(os::Rect(kInset, kInset + picture + 10, width - 2 * kInset, 0.5));
    m_classroomTipLabel->setFrame(os::Rect(kInset, kInset + picture + 14, 80, 20));
    m_sourceLabel->setFrame(os::Rect(kInset + 80, kInset + picture + 14, std::max(0.0, width - 2 * kInset - 80), 20));
    m_footerLine->setFrame(os::Rect(kInset, height - 0.5, width - kInset, 0.5));
}
