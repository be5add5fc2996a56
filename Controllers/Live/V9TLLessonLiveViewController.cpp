#include "Controllers/Live/V9TLLessonLiveViewController.h"

V9TLLessonLiveViewController::V9TLLessonLiveViewController(const QString& courseID, const QString& lessonID)
    : m_courseID(courseID), m_lessonID(lessonID)
{
    setTitle(QStringLiteral("直播"));
}
