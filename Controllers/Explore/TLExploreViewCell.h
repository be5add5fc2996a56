#pragma once

#include "os/ui/DrawnText.h"
#include "Controllers/Explore/TLExploreLiveState.h"
#include "Models/TLCourseInfoData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// The course cells of both explore pages: cover, title, price, student count,
// and for live columns the first teacher and the live state tag and time.
// One cell serves both screen generations; a small trait fills it from the
// generation's record (TLExploreViewCell, V9TLExploreViewCell below).
//
// A page shows many of these at once, so the cell draws its title, price
// and student count itself, as labels in the cards' fonts and colours
// would: a course cell is the cell, its content view and the cover.

// The price text of the explore cells: "免费" for exactly "0.00", else the
// price followed by " 元".
QString TLExplorePriceText(const QString& price);

// A card's cover, added to `content`: aspect fill, fading in.
os::ImageView* TLExploreAddCardCover(os::View* content);
// The views a card of labels starts with (the classroom card), added to
// `content` in this order: the cover, then the title, price and student
// count labels in the cards' fonts and colours.
struct TLExploreCardViews {
    os::ImageView* cover = nullptr;
    os::Label* title = nullptr;
    os::Label* price = nullptr;
    os::Label* studentNum = nullptr;
};
TLExploreCardViews TLExploreAddCardViews(os::View* content);
// A label of the cards' system font at `size` in `color`, added to `content`.
os::Label* TLExploreAddCardLabel(os::View* content, double size, const QColor& color);

class TLExploreCourseCellBase : public os::CollectionViewCell {
    Q_OBJECT
public:
    // Cell types the pages pass.
    enum : unsigned { CourseColumn = 0, LiveColumn = 1 };

    explicit TLExploreCourseCellBase(const os::Rect& frame = {});

    // Outlets of the cell's interface. The live ones (the teacher, the live
    // state tag and time) are made when first asked for: a course column
    // never shows them, and a cell of fewer views is made, shown and
    // reused faster while the page scrolls.
    os::ImageView* imageView() const { return m_imageView; }
    // The texts the cell draws where the title, price and student count
    // labels sit.
    const os::DrawnText& title() const { return m_title; }
    const os::DrawnText& price() const { return m_price; }
    const os::DrawnText& studentNum() const { return m_studentNum; }
    void setTitleText(const QString& text);
    void setPriceText(const QString& text);
    void setPriceHidden(bool hidden);
    void setStudentNumText(const QString& text);
    void setStudentNumHidden(bool hidden);
    os::Label* liveStateTag() const { return liveViews().liveStateTag; }
    os::ImageView* teacherImage() const { return liveViews().teacherImage; }
    os::Label* teacherName() const { return liveViews().teacherName; }
    os::Label* liveTime() const { return liveViews().liveTime; }
    // Hide the teacher's picture and name, or the live tag and time,
    // without making them when they were never made.
    void setTeacherHidden(bool hidden);
    void setLiveStateHidden(bool hidden);
    bool liveViewsMade() const { return bool(m_live); }

    // Looks up the course's published lessons and shows its live state. The
    // lessons are examined on a background queue; the result is applied on
    // the main thread, and only while the cell still shows the record it was
    // asked for (a refill or reuse drops it).
    void checkLiveCourseLivingLesson(const QString& courseId);
    // The live state shown: tag and time as TLExploreLiveState gives them.
    void applyLiveState(const TLExploreLiveState& state);

    // The course's cover, with the default picture until it has loaded.
    void showCover(const QUrl& address);

    void prepareForReuse() override;
    void layoutSubviews() override;

protected:
    // The title, price and student count, under the content view.
    void draw(QPainter& painter, const os::Rect& rect) override;
    // Called by every fill: a pending live state belongs to the old record.
    void forgetPendingLiveState() { ++m_liveCheckSerial; }

private:
    struct LiveViews {
        os::ImageView* teacherImage = nullptr;
        os::Label* teacherName = nullptr;
        os::Label* liveStateTag = nullptr;
        os::Label* liveTime = nullptr;
    };
    // Made on first need, above the card's views, hidden as the cell's
    // fills so far left them.
    const LiveViews& liveViews() const;
    void placeLiveViews();

    void changed(bool drawnTextChanged);

    QPointer<os::ImageView> m_imageView;
    os::DrawnText m_title;
    os::DrawnText m_price;
    os::DrawnText m_studentNum;
    // Shown until a cover loads; looked up once, not at every fill.
    os::Image m_coverPlaceholder;
    mutable std::optional<LiveViews> m_live;
    // What the fills asked of the live views while they were not made.
    bool m_teacherHidden = false;
    bool m_liveStateHidden = true;
    quint64 m_liveCheckSerial = 0;
};

// How a generation's record fills the course cell.
struct TLExploreCourseFirstGeneration {
    using Record = TLCourseInfoData;
    static void fill(TLExploreCourseCellBase& cell, const Record& record, unsigned cellType,
                     bool shouldShowStudentNum);
};
struct TLExploreCourseSecondGeneration {
    using Record = V9TLCourseData;
    static void fill(TLExploreCourseCellBase& cell, const Record& record, unsigned cellType,
                     bool shouldShowStudentNum);
};

template <class Generation>
class TLExploreCourseCell : public TLExploreCourseCellBase {
public:
    using Record = typename Generation::Record;
    using TLExploreCourseCellBase::TLExploreCourseCellBase;

    void exploreCellData(const std::shared_ptr<Record>& record, unsigned cellType, bool shouldShowStudentNum) {
        forgetPendingLiveState();
        if (record)
            Generation::fill(*this, *record, cellType, shouldShowStudentNum);
    }
    void checkLiveCourseLivingLesson(const std::shared_ptr<Record>& record) {
        if (record)
            TLExploreCourseCellBase::checkLiveCourseLivingLesson(record->courseId);
    }
};

using TLExploreViewCell = TLExploreCourseCell<TLExploreCourseFirstGeneration>;
using V9TLExploreViewCell = TLExploreCourseCell<TLExploreCourseSecondGeneration>;
