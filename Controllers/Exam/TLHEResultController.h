#pragma once

#include "os/ui/ViewController.h"

#include <QString>

// The homework result page.
//
// Placeholder: an empty page that keeps what it was opened with, until the
// result page is built.
class TLHEResultController : public os::ViewController {
    Q_OBJECT
public:
    explicit TLHEResultController(const QString& lessonId);

    const QString& lessonId() const { return m_lessonId; }
    // YES when opened from a lesson screen, NO when pushed by the answer sheet.
    void setSheetControllerPush(bool pushed) { m_sheetControllerPush = pushed; }
    bool sheetControllerPush() const { return m_sheetControllerPush; }

private:
    QString m_lessonId;
    bool m_sheetControllerPush = false;
};
