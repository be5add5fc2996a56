/*
 * Draws a favourite course row for two kinds of course record. The base class builds the views,
 * fills the common parts and lays them out, while each subclass decides when to show the live tag.
 * Rows are reused, so each fill hides the tag first and the subclass sets it again. In the V9 cell
 * the tag waits for an asynchronous answer, which must still match the shown record.
 */
#include "Controllers/Me/TLFavoritedCourseCell.h"

#include "Controllers/Me/TLLiveCourseCheck.h"
#include "Models/TLCourseInfoData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

#include <algorithm>

namespace {

// With the inset, the cover ends at 15 + 67.5 = 82.5, which leaves 13.5 points below it in a row
// of kRowHeight 96.
constexpr double kCoverWidth = 120;
constexpr double kCoverHeight = 67.5;
constexpr double kCellInset = 15;

}  // namespace

TLFavoritedCourseCellBase::TLFavoritedCourseCellBase(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    // The members are QPointers: they do not own the views and become null once a view is
    // destroyed.
    m_courseImageView = new os::ImageView;
    contentView()->addSubview(m_courseImageView);
    m_tittleLabel = new os::Label;
    m_tittleLabel->setFont(os::systemFont(15));
    m_tittleLabel->setTextColor(os::rgb(43, 51, 59));
    m_tittleLabel->setNumberOfLines(1);
    contentView()->addSubview(m_tittleLabel);
    m_memberCountLabel = new os::Label;
    m_memberCountLabel->setFont(os::systemFont(12));
    m_memberCountLabel->setTextColor(os::rgb(113, 119, 125));
    contentView()->addSubview(m_memberCountLabel);
    m_moreButton = new os::Button;
    m_moreButton->setImage(os::Image::named(QStringLiteral("threePoints")));
    // Goes through moreButtonClicked, which reads m_moreAction at the time of the tap, so the list
    // can replace the action at any time. With no action set, a tap does nothing.
    m_moreButton->addTarget([this](os::Control&) { moreButtonClicked(); }, os::ControlEventTouchUpInside);
    contentView()->addSubview(m_moreButton);
    m_tagView = new os::View;
    m_tagView->setBackgroundColor(os::rgb(255, 114, 0));
    m_tagView->setHidden(true);
    contentView()->addSubview(m_tagView);
    m_liveImageView = new os::ImageView(os::Image::named(QStringLiteral("liveIcon")));
    m_tagView->addSubview(m_liveImageView);
    m_tagLabel = new os::Label;
    m_tagLabel->setFont(os::systemFont(10));
    m_tagLabel->setTextColor(os::white());
    m_tagLabel->setText(QStringLiteral("直播"));
    m_tagView->addSubview(m_tagLabel);
    // The views are built in code, so the constructor runs this step itself, once m_tagView
    // exists.
    awakeFromNib();
}

void TLFavoritedCourseCellBase::awakeFromNib() {
    m_tagView->setCornerRadius(2);
    m_tagView->setMasksToBounds(true);
}

void TLFavoritedCourseCellBase::moreButtonClicked() {
    if (m_moreAction)
        m_moreAction();
}

void TLFavoritedCourseCellBase::fillRow(const QString& title, const QString& studentNum, const QUrl& cover) {
    m_tittleLabel->setText(title);
    m_memberCountLabel->setText(QStringLiteral("%1 人参与").arg(studentNum));
    // A live course's tag shows once its state is known.
    m_tagView->setHidden(true);
    m_courseImageView->setImageWithURL(cover, os::Image::named(QStringLiteral("courseDefault")));
}

// Stores the width instead of setting a frame, since layoutSubviews computes all frames; hence the
// layout request at the end.
void TLFavoritedCourseCellBase::setLiveTag(double width, const QString& text, bool indicator) {
    m_liveTagWidth = width;
    m_tagView->setHidden(false);
    m_tagLabel->setText(text);
    m_liveImageView->setHidden(!indicator);
    setNeedsLayout();
}

void TLFavoritedCourseCellBase::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    m_courseImageView->setFrame(os::Rect(kCellInset, kCellInset, kCoverWidth, kCoverHeight));
    const double textX = kCellInset + kCoverWidth + 10;
    // Keeps 40 points free on the right for the more button. A width of 320 gives 320 - 145 - 40 =
    // 135, and a very narrow row gives 0 instead of a negative width.
    const double textWidth = std::max(0.0, width - textX - 40);
    m_tittleLabel->setFrame(os::Rect(textX, kCellInset, textWidth, 22));
    m_tagView->setFrame(os::Rect(textX, kCellInset + 27, m_liveTagWidth, 16));
    // The icon's hidden flag doubles as the layout state, so the tag text moves left when there is
    // no icon.
    const bool indicator = !m_liveImageView->hidden();
    m_liveImageView->setFrame(os::Rect(4, 3, 10, 10));
    // A tag 50 wide with the icon puts the text at 16 with width 32; one 30 wide without it puts
    // the text at 3 with width 25. Both leave 2 points on the right.
    m_tagLabel->setFrame(os::Rect(indicator ? 16 : 3, 0, std::max(0.0, m_liveTagWidth - (indicator ? 18 : 5)), 16));
    // Lines the label's bottom edge up with the cover's, at 82.5.
    m_memberCountLabel->setFrame(os::Rect(textX, kCellInset + kCoverHeight - 16, textWidth, 16));
    m_moreButton->setFrame(os::Rect(width - 40, kCellInset + kCoverHeight - 28, 40, 30));
}

TLFavoritedCourseCell::TLFavoritedCourseCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLFavoritedCourseCellBase(style, reuseIdentifier) {}

void TLFavoritedCourseCell::setFavoritedCourseData(std::shared_ptr<TLCourseInfoData> course) {
    m_favoritedCourseData = std::move(course);
    // Stands in for a null course, so a reused row does not keep the previous course's text.
    const TLCourseInfoData empty;
    const TLCourseInfoData& record = m_favoritedCourseData ? *m_favoritedCourseData : empty;
    const bool live = record.type == QLatin1String("live");
    // Must come before setLiveTag, because fillRow hides the tag.
    fillRow(record.title, record.studentNum, QUrl(record.coverLarge));
    if (live)
        setLiveTag(50, QStringLiteral("直播"), true);
}

V9TLFavoritedCourseCell::V9TLFavoritedCourseCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLFavoritedCourseCellBase(style, reuseIdentifier) {}

void V9TLFavoritedCourseCell::setFavoritedCourseData(std::shared_ptr<V9TLCourseData> course) {
    m_favoritedCourseData = std::move(course);
    const V9TLCourseData empty;
    const V9TLCourseData& record = m_favoritedCourseData ? *m_favoritedCourseData : empty;
    const bool live = record.type == QLatin1String("live");
    fillRow(record.title, record.studentNum, record.middlePicture);
    // Until the answer arrives the tag stays hidden, as fillRow left it.
    if (live)
        checkLiveCourseState(m_favoritedCourseData);
}

void V9TLFavoritedCourseCell::checkLiveCourseState(std::shared_ptr<V9TLCourseData> course) {
    if (!course)
        return;
    // A weak reference, so a pending request does not keep a record alive that the list has
    // dropped.
    std::weak_ptr<V9TLCourseData> asked = course;
    tl_live_course::checkLiveCourseState(course->courseId, this, [this, asked](bool liveNow) {
        const std::shared_ptr<V9TLCourseData> shown = asked.lock();
        // Compares record objects, not course ids. If the row moved from course A to B, A's answer
        // finds A gone or different from the shown record and is dropped. A new object for the
        // same course also drops the old answer.
        if (!shown || shown != m_favoritedCourseData)
            return;
        // The running state gets the longer text and the icon, hence the wider tag.
        if (liveNow)
            setLiveTag(58, QStringLiteral("直播中"), true);
        else
            setLiveTag(30, QStringLiteral("直播"), false);
    });
}
