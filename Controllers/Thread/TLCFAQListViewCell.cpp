/*
 * Builds the views of a row once, then refills them for each thread it is given. Filling stores
 * the thread, sets the texts, starts the avatar load and asks for a new layout pass. Measuring and
 * layout share the constants below and are inverse sums: one adds the bands around the title, the
 * other takes them off the cell's height to get the title's frame. A change to one has to be made
 * in the other.
 */
#include "Controllers/Thread/TLCFAQListViewCell.h"

#include "Controllers/Common/NSDate+TimeAgo.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLThreadBadge.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

namespace {
constexpr double kInset = 15;
constexpr double kAvatar = 24;
constexpr double kTitleTop = 44;
constexpr double kBottomRow = 24;
}  // namespace

TLCFAQListViewCell::TLCFAQListViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_avatar = new os::ImageView();
    m_avatar->setMasksToBounds(true);
    contentView()->addSubview(m_avatar);
    m_nickname = new os::Label();
    m_nickname->setFont(os::systemFont(13));
    m_nickname->setTextColor(os::rgb(113, 119, 125));
    contentView()->addSubview(m_nickname);
    m_title = new os::Label();
    m_title->setFont(os::systemFont(15));
    m_title->setTextColor(os::rgb(43, 51, 59));
    m_title->setNumberOfLines(2);
    contentView()->addSubview(m_title);
    m_type = new os::Label();
    m_type->setFont(os::systemFont(10));
    m_type->setTextAlignment(os::TextAlignment::Center);
    // Added after the title so that the badge is drawn over it: both frames begin at the same left
    // inset.
    contentView()->addSubview(m_type);
    m_postNum = new os::Label();
    m_postNum->setFont(os::systemFont(12));
    m_postNum->setTextColor(os::rgb(113, 119, 125));
    contentView()->addSubview(m_postNum);
    m_time = new os::Label();
    m_time->setFont(os::systemFont(12));
    m_time->setTextColor(os::rgb(113, 119, 125));
    m_time->setTextAlignment(os::TextAlignment::Right);
    contentView()->addSubview(m_time);
    m_line = new os::View();
    m_line->setBackgroundColor(os::rgb(216, 216, 216));
    contentView()->addSubview(m_line);
}

void TLCFAQListViewCell::setQuestionData(std::shared_ptr<TLQuestionData> questionData) {
    // The thread is stored even when null; in that case the views keep what they last showed.
    m_questionData = std::move(questionData);
    if (!m_questionData)
        return;
    const TLQuestionData& q = *m_questionData;
    // The picture may arrive after the cell is gone, so the callback holds a guarded pointer to
    // the view.
    QPointer<os::ImageView> avatar = m_avatar;
    // Rounded to a circle whether the picture or the placeholder shows.
    m_avatar->setImageWithURL(q.userData ? q.userData->avatar : QUrl(), os::Image::named(QStringLiteral("AvatarIcon")),
                              [avatar](const os::Image&, std::optional<os::Error>, const QUrl&) {
                                  if (avatar)
                                      avatar->setCornerRadius(avatar->frame().width() / 2);
                              });
    m_nickname->setText(q.nickname);
    UILabelExtension::setText(m_title, q.title, 16, 10.0, 38);
    tl_thread_badge::setType(m_type, q.type);
    m_postNum->setText(q.postNum);
    m_time->setText(tl_time_ago::timeAgoFromServerTime(q.latestPostTime, true));
    setNeedsLayout();
}

void TLCFAQListViewCell::setIsLastCell(bool isLast) { m_line->setHidden(isLast); }

os::Size TLCFAQListViewCell::sizeThatFits(os::Size size) const {
    // The title is measured at the width it gets in layoutSubviews, the cell's less both insets. A
    // 36-point title gives 44 + 36 + 8 + 24 = 112; a title lower than 20 counts as 20.
    const double titleHeight = m_title ? m_title->sizeThatFits(os::Size(size.width - 2 * kInset, 60)).height : 20;
    return os::Size(size.width, kTitleTop + std::max(20.0, titleHeight) + 8 + kBottomRow);
}

void TLCFAQListViewCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    m_avatar->setFrame(os::Rect(kInset, 12, kAvatar, kAvatar));
    m_avatar->setCornerRadius(kAvatar / 2);
    m_nickname->setFrame(os::Rect(kInset + kAvatar + 8, 12, b.width() / 2, kAvatar));
    m_time->setFrame(os::Rect(b.width() / 2, 12, b.width() / 2 - kInset, kAvatar));
    // Undoes the sum in sizeThatFits: 112 - 44 - 24 - 8 = 36. The floor at 0 keeps a cell lower
    // than 76 points from giving a negative height.
    const double titleHeight = std::max(0.0, b.height() - kTitleTop - kBottomRow - 8);
    m_title->setFrame(os::Rect(kInset, kTitleTop, b.width() - 2 * kInset, titleHeight));
    m_type->setFrame(os::Rect(kInset, kTitleTop + 1, 30, 15));
    m_postNum->setFrame(os::Rect(kInset, b.height() - kBottomRow - 4, b.width() - 2 * kInset, kBottomRow - 4));
    m_line->setFrame(os::Rect(kInset, b.height() - 0.5, b.width() - kInset, 0.5));
}
