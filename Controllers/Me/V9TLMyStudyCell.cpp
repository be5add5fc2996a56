/*
 * Fills one study row from either a course or a classroom, and the two setters clear each other's
 * record so that just one is held. Rows are reused, so a setter states what is shown as well as
 * what is hidden. Live state arrives later through a callback and is applied only if the course
 * asked about is still the one held.
 */
#include "Controllers/Me/V9TLMyStudyCell.h"

#include "Controllers/Me/TLLiveCourseCheck.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/Screen.h"

#include <QUrl>

V9TLMyStudyCell::V9TLMyStudyCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLMyStudyCell(style, reuseIdentifier) {
    // The row is built in code, so the constructor runs the nib-time setup itself.
    awakeFromNib();
}

void V9TLMyStudyCell::awakeFromNib() {
    TLMyStudyCell::awakeFromNib();
    // One physical pixel in points: 0.5 at scale 2, a third at scale 3.
    m_bottomLineHeight = 1.0 / os::Screen::main().scale();
}

void V9TLMyStudyCell::setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    // Dropping the course also makes a pending live reply for it fail its check.
    m_courseData.reset();
    fillClassroomRow(m_classroomData ? m_classroomData->title : QString(),
                     m_classroomData ? m_classroomData->largePicture : QString());
}

void V9TLMyStudyCell::setCourseData(std::shared_ptr<V9TLCourseData> courseData) {
    modifyImageRatioWithOriginalRatio(QStringLiteral("1.33"), 16.0 / 9.0);
    m_courseData = std::move(courseData);
    m_classroomData.reset();
    m_titleLabelBottom = 20;
    footerLine()->setHidden(false);
    // An empty record stands in for a null course, so the lines below need no null checks.
    const V9TLCourseData empty;
    const V9TLCourseData& course = m_courseData ? *m_courseData : empty;
    previewImageView()->setImageWithURL(QUrl(course.middlePicture), os::Image::named(QStringLiteral("courseDefault")));
    titleLabel()->setText(course.title);
    progessLabel()->setHidden(false);
    if (course.type == QLatin1String("live")) {
        tagView()->setHidden(false);
        // m_courseData must be stored before this call, since the reply is compared with it.
        checkLiveCourseState(m_courseData);
    } else {
        tagView()->setHidden(true);
    }
    if (course.joinedType == QLatin1String("classroom")) {
        setMoreButtonShown(false);
        showSourceLine(true);
        sourceLabel()->setText(course.classroomTitle);
        classroomTipLabel()->setText(QStringLiteral("来自班级 |"));
    } else {
        setMoreButtonShown(course.parentId == QLatin1String("0"));
        showSourceLine(false);
    }
}

// Without progress the text comes from m_courseData, so setCourseData has to run first for the
// count to be this course's.
void V9TLMyStudyCell::setProgressData(std::shared_ptr<TLCourseProgressData> progressData) {
    m_progressData = std::move(progressData);
    progessLabel()->setHidden(false);
    if (m_progressData) {
        setProgressText(m_progressData->learnedNum, m_progressData->totalLesson);
        return;
    }
    progessLabel()->setTextColor(os::rgb(113, 119, 125));
    progessLabel()->setText(
        QStringLiteral("%1 %2").arg(m_courseData ? m_courseData->studentNum : QString(), QStringLiteral("人参与")));
}

void V9TLMyStudyCell::checkLiveCourseState(std::shared_ptr<V9TLCourseData> courseData) {
    if (!courseData)
        return;
    // A reply for a course this row no longer shows is dropped.
    std::weak_ptr<V9TLCourseData> asked = courseData;
    tl_live_course::checkLiveCourseState(courseData->courseId, this, [this, asked](bool liveNow) {
        // An expired course and an empty row are both null and would compare equal, hence the
        // second test.
        if (asked.lock() == m_courseData && m_courseData)
            applyLiveState(liveNow);
    });
}

void V9TLMyStudyCell::applyLiveState(bool liveNow) {
    // The tag is wider while its image shows; the layout pass requested below picks up the new
    // width.
    m_tagWidth = liveNow ? 20 : 5;
    tagLabel()->setText(liveNow ? QStringLiteral("直播中") : QStringLiteral("直播"));
    tagImageView()->setHidden(!liveNow);
    setNeedsLayout();
}
