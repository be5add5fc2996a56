#include "Controllers/Exam/TLTPResultController.h"

TLTPResultController::TLTPResultController(const QString& resultID, bool pushedByFinishTest)
    : m_resultID(resultID), m_pushedByFinishTest(pushedByFinishTest) {
    setTitle(QStringLiteral("考试结果"));
}
