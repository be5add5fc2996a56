#include "Controllers/Live/TLLessonLiveViewController.h"

TLLessonLiveViewController::TLLessonLiveViewController(const QString& courseID, const QString& taskID)
    : m_courseID(courseID), m_taskID(taskID)
{
    setTitle(QStringLiteral("直播"));
}
