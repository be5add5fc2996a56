/*
 * Keeps the given course id and sets the screen's title.
 */
#include "Controllers/Download/TLLessonDownloadController.h"

TLLessonDownloadController::TLLessonDownloadController(const QString& courseID)
    : m_courseID(courseID)
{
    setTitle(QStringLiteral("缓存课程"));
}
