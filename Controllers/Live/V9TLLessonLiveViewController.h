#pragma once

#include "Controllers/Live/TLLessonLivePage.h"

#include <QString>

#include <memory>

class TLLessonData;

// The older generation's live lesson page, on a lesson: given, or loaded by
// its id (a lesson that does not load shows "获取直播课时信息失败" and the
// page goes back). The caller pushes it.
class V9TLLessonLiveViewController : public TLLessonLivePage {
    Q_OBJECT
public:
    // The course id is kept, not used.
    V9TLLessonLiveViewController(const QString& courseID, const QString& lessonID);
    explicit V9TLLessonLiveViewController(std::shared_ptr<TLLessonData> lessonData);

    const QString& courseID() const { return m_courseID; }
    const QString& lessonID() const { return m_lessonID; }
    const std::shared_ptr<TLLessonData>& lessonData() const { return m_lessonData; }

private:
    void keepLesson(std::shared_ptr<TLLessonData> lesson);

    QString m_courseID;
    QString m_lessonID;
    std::shared_ptr<TLLessonData> m_lessonData;
};
