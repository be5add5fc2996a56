#pragma once

#include "Models/TLCourseInfoData.h"
#include "Models/V9TLClassroomData.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QPointer>

#include <memory>

// The classroom cells of both explore pages: cover, title, price and the
// student count (always shown). One cell serves both generations through a
// small trait: the first generation's classroom columns carry course-set
// records, the second's classroom records.
class TLExploreClassroomCellBase : public os::CollectionViewCell {
    Q_OBJECT
public:
    explicit TLExploreClassroomCellBase(const os::Rect& frame = {});

    // Outlets of the cell's interface; the tag's text is the layout's own.
    os::ImageView* imageView() const { return m_imageView; }
    os::Label* title() const { return m_title; }
    os::Label* price() const { return m_price; }
    os::Label* studentNum() const { return m_studentNum; }
    os::Label* classroomTag() const { return m_classroomTag; }

    // Cover (placeholder "classroomDefault"), title, price text and "%@ 人参与".
    void show(const QUrl& cover, const QString& title, const QString& price, const QString& studentNum);

    void layoutSubviews() override;

private:
    QPointer<os::ImageView> m_imageView;
    QPointer<os::Label> m_title;
    QPointer<os::Label> m_price;
    QPointer<os::Label> m_studentNum;
    QPointer<os::Label> m_classroomTag;
};

struct TLExploreClassroomFirstGeneration {
    using Record = TLCourseInfoData;
    static QUrl cover(const Record& record) { return QUrl(record.coverLarge); }
    static QString price(const Record& record) { return record.price; }
};
struct TLExploreClassroomSecondGeneration {
    using Record = V9TLClassroomData;
    static QUrl cover(const Record& record) { return QUrl(record.largePicture); }
    static QString price(const Record& record) { return record.price; }
};

template <class Generation>
class TLExploreClassroomCell : public TLExploreClassroomCellBase {
public:
    using Record = typename Generation::Record;
    using TLExploreClassroomCellBase::TLExploreClassroomCellBase;

    void exploreCellData(const std::shared_ptr<Record>& record) {
        if (record)
            show(Generation::cover(*record), record->title, Generation::price(*record), record->studentNum);
    }
};

using TLExploreViewClassroomCell = TLExploreClassroomCell<TLExploreClassroomFirstGeneration>;
using V9TLExploreViewClassroomCell = TLExploreClassroomCell<TLExploreClassroomSecondGeneration>;
