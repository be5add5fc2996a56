/*
 * Turns a review record of either generation into one plain row and draws it. A trait's row()
 * copies the fields and prepares the text and time, then showRow() writes them to the labels and
 * keeps the user identifier for a later tap on the avatar. Measuring and placing share a single
 * routine, layoutHeight(), so the height reported to the table and the frames set afterwards
 * follow the same arithmetic. The text height, the costly part, is cached between the two passes.
 */
#include "Controllers/Explore/TLCIntroReviewsCell.h"

#include "Controllers/Common/UILabel+Extension.h"
#include "Controllers/Explore/TLReviewsTime.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDisplayUtils.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>

namespace {
constexpr double kReviewRowMargin = 15;
constexpr double kReviewStarWidth = 70;
constexpr double kReviewRowLine = 18;

// The review text as the rows show it: no tags, no surrounding blanks.
QString plainContent(const QString& content) { return NSStringExtensions::removeHtmlTags(content).trimmed(); }

// A review without a user gives an empty identifier; avatar and nickname then stay empty as well.
QString userIdentifierOf(const std::shared_ptr<TLUserData>& user) { return user ? user->userIdentifier : QString(); }
}  // namespace

TLReviewRow TLReviewRowFirstGeneration::row(const Record& review) {
    TLReviewRow row;
    if (review.user) {
        row.avatar = review.user->largeAvatar;
        row.nickname = review.user->nickname;
    }
    row.userIdentifier = userIdentifierOf(review.user);
    // The update time wins and the creation time fills in when it is empty.
    row.timeText = NSDateReviews::reviewsTimeAgoFromString(review.updatedTime.isEmpty() ? review.createdTime
                                                                                        : review.updatedTime);
    row.content = plainContent(review.content);
    row.rating = review.rating.toDouble();
    row.courseTitle = review.courseTitle;
    return row;
}

// Leaves courseTitle empty, as this generation's row does not fill it.
TLReviewRow TLReviewRowSecondGeneration::row(const Record& review) {
    TLReviewRow row;
    if (review.user) {
        row.avatar = review.user->mediumAvatar;
        row.nickname = review.user->nickname;
    }
    row.userIdentifier = userIdentifierOf(review.user);
    row.timeText = NSDateReviews::reviewsTimeAgoFromString(review.createdTime);
    row.content = plainContent(review.content);
    row.rating = review.rating.toDouble();
    return row;
}

TLReviewRowCell::TLReviewRowCell(os::TableViewCellStyle style, const QString& reuseIdentifier, double avatarSize)
    : os::TableViewCell(style, reuseIdentifier),
      m_avatarSize(avatarSize),
      m_avatarPlaceholder(os::Image::named(QStringLiteral("AvatarIcon"))) {
    m_avatarImageView = new os::ImageView;
    m_avatarImageView->setCornerRadius(TLDisplayUtils::getLength(avatarSize / 2));
    m_avatarImageView->setMasksToBounds(true);
    m_avatarImageView->setUserInteractionEnabled(true);
    // The tap reads m_userIdentifier when it happens, so one recognizer serves every row the cell
    // shows in turn.
    m_avatarImageView->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { avatarTapped(); }));
    m_nameLabel = new os::Label;
    m_nameLabel->setFont(os::systemFont(13));
    m_nameLabel->setTextColor(os::rgb(43, 51, 59));
    m_timeLabel = new os::Label;
    m_timeLabel->setFont(os::systemFont(10));
    m_timeLabel->setTextColor(os::rgb(189, 194, 198));
    m_timeLabel->setTextAlignment(os::TextAlignment::Right);
    m_contentLabel = new os::Label;
    m_contentLabel->setFont(os::systemFont(13));
    m_contentLabel->setTextColor(os::rgb(113, 119, 125));
    m_contentLabel->setNumberOfLines(0);
    m_rateStarView = new os::StarRatingView;
    m_rateStarView->setStarSize(12);
    m_rateStarView->setSpacing(2);
    m_courseTitleLabel = new os::Label;
    m_courseTitleLabel->setFont(os::systemFont(11));
    m_courseTitleLabel->setTextColor(os::rgb(189, 194, 198));
    // Matches m_isCourseSet, which starts false; setIsCourseSet() changes both together.
    m_courseTitleLabel->setHidden(true);
    for (os::View* view : std::initializer_list<os::View*>{m_avatarImageView, m_nameLabel, m_timeLabel,
                                                          m_contentLabel, m_rateStarView, m_courseTitleLabel})
        contentView()->addSubview(view);
}

// The flag also adds 21 points to the height in layoutHeight(), so a table has to measure the row
// again after a change.
void TLReviewRowCell::setIsCourseSet(bool isCourseSet) {
    m_isCourseSet = isCourseSet;
    m_courseTitleLabel->setHidden(!isCourseSet);
    setNeedsLayout();
}

// Overwrites every field, including empty ones, so nothing of the previous review remains in a
// reused cell.
void TLReviewRowCell::showRow(TLReviewRow row) {
    m_userIdentifier = row.userIdentifier;
    UILabelExtension::setText(m_timeLabel, row.timeText, 10);
    m_avatarImageView->setImageWithURL(row.avatar, m_avatarPlaceholder);
    UILabelExtension::setText(m_nameLabel, row.nickname, 13);
    m_contentLabel->setText(row.content);
    m_rateStarView->setRating(row.rating);
    m_courseTitleLabel->setText(row.courseTitle);
    setNeedsLayout();
}

// Does nothing while no callback is set. The arg() call binds to the path literal alone, so
// percent signs in the base address are left as they are. Identifier 12 gives a path ending in
// "/userinfo/12".
void TLReviewRowCell::avatarTapped() {
    if (pushToUserInfoView)
        pushToUserInfoView(TLConfig::sharedConfig()->apiBaseURLString() +
                           QStringLiteral("/mobile/main#/userinfo/%1").arg(m_userIdentifier));
}

// Walks down the row and returns its full height, setting frames only when apply is true. Taking
// the avatar as 40 at width 375, the text starts at 15 + 40 + 10 = 65 and is 375 - 65 - 15 = 295
// wide. Both modes must advance y equally, or the measured height no longer fits the frames.
double TLReviewRowCell::layoutHeight(double width, bool apply) const {
    const double avatar = TLDisplayUtils::getLength(m_avatarSize);
    const double textX = kReviewRowMargin + avatar + 10;
    // Keeps the text width from going negative when the row is narrower than avatar and margins.
    const double textWidth = std::max(0.0, width - textX - kReviewRowMargin);
    const double contentHeight = this->contentHeight(textWidth);
    double y = kReviewRowMargin;
    if (apply) {
        m_avatarImageView->setFrame(os::Rect(kReviewRowMargin, y, avatar, avatar));
        // Gives up 100 points on the right to the time label, which sits on the same line.
        m_nameLabel->setFrame(os::Rect(textX, y, textWidth - 100, kReviewRowLine));
        m_timeLabel->setFrame(os::Rect(width - kReviewRowMargin - 100, y, 100, kReviewRowLine));
        m_rateStarView->setFrame(os::Rect(textX, y + kReviewRowLine + 4, kReviewStarWidth, 12));
    }
    // Name line, gap, stars and gap add up to 42, so the text begins at 15 + 42 = 57. This must
    // agree with the star frame above.
    y += kReviewRowLine + 4 + 12 + 8;
    if (apply)
        m_contentLabel->setFrame(os::Rect(textX, y, textWidth, contentHeight));
    y += contentHeight;
    if (m_isCourseSet) {
        if (apply)
            m_courseTitleLabel->setFrame(os::Rect(textX, y + 6, textWidth, 15));
        y += 6 + 15;
    }
    // The taller of text column and avatar decides. Text 32 high ends at 57 + 32 = 89, which gives
    // 104, or 125 with the course title line. A scaled avatar larger than 42 wins over an empty
    // text.
    return std::max(y, kReviewRowMargin + avatar) + kReviewRowMargin;
}

// Measures again when any input differs from the cached one. Font and line count are compared
// because contentLabel() lets callers change them from outside. The initial width of -1 matches no
// real width, as layoutHeight() passes zero or more, so the first call measures.
double TLReviewRowCell::contentHeight(double width) const {
    MeasuredContent& measured = m_measuredContent;
    if (measured.width != width || measured.lines != m_contentLabel->numberOfLines() ||
        measured.text != m_contentLabel->text() || measured.font != m_contentLabel->font()) {
        measured.text = m_contentLabel->text();
        measured.font = m_contentLabel->font();
        measured.lines = m_contentLabel->numberOfLines();
        measured.width = width;
        measured.height = m_contentLabel->sizeThatFits(os::Size(width, 10000)).height;
    }
    return measured.height;
}

void TLReviewRowCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    layoutHeight(contentView()->bounds().width(), true);
}

// The cached text height carries over to layoutSubviews() only if the content view ends up as wide
// as the size given here.
os::Size TLReviewRowCell::sizeThatFits(os::Size size) const { return os::Size(size.width, layoutHeight(size.width, false)); }
