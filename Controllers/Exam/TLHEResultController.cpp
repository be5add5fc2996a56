#include "Controllers/Exam/TLHEResultController.h"

TLHEResultController::TLHEResultController(const QString& lessonId) : m_lessonId(lessonId) {}
