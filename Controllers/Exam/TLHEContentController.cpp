#include "Controllers/Exam/TLHEContentController.h"

TLHEContentController::TLHEContentController(const QString& contentId, const QString& type,
                                             const QString& lessonId, bool showResult)
    : m_contentId(contentId), m_type(type), m_lessonId(lessonId), m_showResult(showResult) {}
