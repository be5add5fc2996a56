#pragma once

#include "Models/TLCourseReviewsData.h"
#include "Models/V9TLReviewsData.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/StarRatingView.h"
#include "os/ui/TableViewCell.h"

#include <QFont>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

// The review row of both screen generations: avatar, nickname, time, star
// rating, the review text without tags and, for a course set's list, the
// course the review belongs to. One cell; a small trait fills it from the
// generation's record (TLCIntroReviewsCell, V9TLCIntroReviewsCell below).

// What a review row shows, taken from either generation's record.
struct TLReviewRow {
    QUrl avatar;
    QString nickname;
    QString timeText;
    QString content;  // tags removed, trimmed
    double rating = 0;
    QString courseTitle;
    QString userIdentifier;
};

class TLReviewRowCell : public os::TableViewCell {
    Q_OBJECT
public:
    TLReviewRowCell(os::TableViewCellStyle style, const QString& reuseIdentifier, double avatarSize);

    os::ImageView* avatarImageView() const { return m_avatarImageView; }
    os::Label* nameLabel() const { return m_nameLabel; }
    os::Label* timeLabel() const { return m_timeLabel; }
    os::Label* contentLabel() const { return m_contentLabel; }
    os::StarRatingView* rateStarView() const { return m_rateStarView; }
    os::Label* courseTitleLabel() const { return m_courseTitleLabel; }

    // Shows the course title line (only a course set's list does).
    bool isCourseSet() const { return m_isCourseSet; }
    void setIsCourseSet(bool isCourseSet);

    // Run with the reviewer's profile page address when the avatar is tapped.
    std::function<void(const QString& address)> pushToUserInfoView;

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

protected:
    void showRow(TLReviewRow row);

private:
    void avatarTapped();
    double layoutHeight(double width, bool apply) const;
    double contentHeight(double width) const;

    double m_avatarSize;
    bool m_isCourseSet = false;
    QString m_userIdentifier;
    // Made once per cell: every row shows it until its avatar loads.
    os::Image m_avatarPlaceholder;
    // The review text's height, measured once per text, font, line count
    // and width (the table measures a row, then lays it out).
    struct MeasuredContent {
        QString text;
        QFont font;
        int lines = -1;
        double width = -1;
        double height = 0;
    };
    mutable MeasuredContent m_measuredContent;
    QPointer<os::ImageView> m_avatarImageView;
    QPointer<os::Label> m_nameLabel;
    QPointer<os::Label> m_timeLabel;
    QPointer<os::Label> m_contentLabel;
    QPointer<os::StarRatingView> m_rateStarView;
    QPointer<os::Label> m_courseTitleLabel;
};

// How a generation's record fills the row.
struct TLReviewRowFirstGeneration {
    using Record = TLCourseReviewsData;
    static inline const QString kReuseIdentifier = QStringLiteral("TLCIntroReviewsCell");
    static constexpr double kAvatarSize = 40;
    // Large avatar; the time of the last change (of creation when none).
    static TLReviewRow row(const Record& review);
};
struct TLReviewRowSecondGeneration {
    using Record = V9TLReviewsData;
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCIntroReviewsCell");
    static constexpr double kAvatarSize = 30;
    // Medium avatar; the creation time.
    static TLReviewRow row(const Record& review);
};

template <class Generation>
class TLReviewsCell : public TLReviewRowCell {
public:
    using Record = typename Generation::Record;
    static inline const QString kReuseIdentifier = Generation::kReuseIdentifier;

    explicit TLReviewsCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                           const QString& reuseIdentifier = Generation::kReuseIdentifier)
        : TLReviewRowCell(style, reuseIdentifier, Generation::kAvatarSize) {}

    const std::shared_ptr<Record>& reviewsData() const { return m_reviewsData; }
    void setReviewsData(std::shared_ptr<Record> reviewsData) {
        if (!reviewsData)
            return;
        m_reviewsData = std::move(reviewsData);
        showRow(Generation::row(*m_reviewsData));
    }

private:
    std::shared_ptr<Record> m_reviewsData;
};

using TLCIntroReviewsCell = TLReviewsCell<TLReviewRowFirstGeneration>;
using V9TLCIntroReviewsCell = TLReviewsCell<TLReviewRowSecondGeneration>;
