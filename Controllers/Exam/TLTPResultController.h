#pragma once

#include "os/ui/ViewController.h"

#include <QString>

// The testpaper result page ("考试结果").
//
// Placeholder: a titled, empty page that keeps what it was opened with,
// until the result page is built.
class TLTPResultController : public os::ViewController {
    Q_OBJECT
public:
    TLTPResultController(const QString& resultID, bool pushedByFinishTest);

    const QString& resultID() const { return m_resultID; }
    bool pushedByFinishTest() const { return m_pushedByFinishTest; }

private:
    QString m_resultID;
    bool m_pushedByFinishTest = false;
};
