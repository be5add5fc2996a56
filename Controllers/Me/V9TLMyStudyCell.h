#pragma once

#include "Controllers/Me/TLMyStudyCell.h"
#include "Controllers/Me/TLCourseProgressData.h"

class V9TLClassroomData;
class V9TLCourseData;

// The second generation's study row: a course with its learning progress
// (or its participant count) and live state, or a classroom.
class V9TLMyStudyCell : public TLMyStudyCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLMyStudyCell");

    explicit V9TLMyStudyCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                             const QString& reuseIdentifier = kReuseIdentifier);

    void awakeFromNib();
    void setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData);
    void setCourseData(std::shared_ptr<V9TLCourseData> courseData);
    // Progress of the course shown, or none: its participant count.
    void setProgressData(std::shared_ptr<TLCourseProgressData> progressData);
    void checkLiveCourseState(std::shared_ptr<V9TLCourseData> courseData);

    const std::shared_ptr<V9TLClassroomData>& v9ClassroomData() const { return m_classroomData; }
    const std::shared_ptr<V9TLCourseData>& courseData() const { return m_courseData; }
    const std::shared_ptr<TLCourseProgressData>& progressData() const { return m_progressData; }
    double bottomLineHeight() const { return m_bottomLineHeight; }

private:
    void applyLiveState(bool liveNow);

    std::shared_ptr<V9TLClassroomData> m_classroomData;
    std::shared_ptr<V9TLCourseData> m_courseData;
    std::shared_ptr<TLCourseProgressData> m_progressData;
    double m_bottomLineHeight = 0.5;
};
