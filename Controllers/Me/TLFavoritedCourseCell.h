#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class TLCourseInfoData;
class V9TLCourseData;

// A favourite course row of the Me tab: cover, title, "%@ 人参与", a live
// tag for live courses and a more button whose action the list supplies.
// The two generations differ in the record, the cover address and the live
// tag (TLFavoritedCourseCell: always "直播"; V9TLFavoritedCourseCell: asks
// whether a live lesson runs now).
class TLFavoritedCourseCellBase : public os::TableViewCell {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 96;
    using MoreAction = std::function<void()>;

    void setMoreAction(MoreAction moreAction) { m_moreAction = std::move(moreAction); }
    void moreButtonClicked();
    void awakeFromNib();

    os::ImageView* courseImageView() const { return m_courseImageView; }
    os::Label* tittleLabel() const { return m_tittleLabel; }
    os::Label* memberCountLabel() const { return m_memberCountLabel; }
    os::Button* moreButton() const { return m_moreButton; }
    os::View* tagView() const { return m_tagView; }
    os::Label* tagLabel() const { return m_tagLabel; }
    os::ImageView* liveImageView() const { return m_liveImageView; }
    double liveTagWidth() const { return m_liveTagWidth; }

    // Rows of lists that size their rows by content are kRowHeight high.
    os::Size sizeThatFits(os::Size size) const override { return os::Size{size.width, kRowHeight}; }
    void layoutSubviews() override;

protected:
    TLFavoritedCourseCellBase(os::TableViewCellStyle style, const QString& reuseIdentifier);
    // Title, participants and cover; the tag box hidden until a live state is set.
    void fillRow(const QString& title, const QString& studentNum, const QUrl& cover);
    void setLiveTag(double width, const QString& text, bool indicator);

private:
    MoreAction m_moreAction;
    double m_liveTagWidth = 30;
    QPointer<os::ImageView> m_courseImageView;
    QPointer<os::Label> m_tittleLabel;
    QPointer<os::Label> m_memberCountLabel;
    QPointer<os::Button> m_moreButton;
    QPointer<os::View> m_tagView;
    QPointer<os::Label> m_tagLabel;
    QPointer<os::ImageView> m_liveImageView;
};

class TLFavoritedCourseCell : public TLFavoritedCourseCellBase {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLFavoritedCourseCell");

    explicit TLFavoritedCourseCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                   const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCourseInfoData>& favoritedCourseData() const { return m_favoritedCourseData; }
    void setFavoritedCourseData(std::shared_ptr<TLCourseInfoData> course);

private:
    std::shared_ptr<TLCourseInfoData> m_favoritedCourseData;
};

class V9TLFavoritedCourseCell : public TLFavoritedCourseCellBase {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLFavoritedCourseCell");

    explicit V9TLFavoritedCourseCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                     const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<V9TLCourseData>& favoritedCourseData() const { return m_favoritedCourseData; }
    void setFavoritedCourseData(std::shared_ptr<V9TLCourseData> course);
    // Tags the course "直播中" while one of its live lessons runs; a reply
    // that comes when the row shows another course is dropped.
    void checkLiveCourseState(std::shared_ptr<V9TLCourseData> course);

private:
    std::shared_ptr<V9TLCourseData> m_favoritedCourseData;
};
