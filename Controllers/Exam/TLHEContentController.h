#pragma once

#include "os/ui/ViewController.h"

#include <QString>

// The homework and exercise answering page (and its result view).
//
// Placeholder: an empty page that keeps what it was opened with, until the
// answering page is built.
class TLHEContentController : public os::ViewController {
    Q_OBJECT
public:
    // `type` is "作业" or "练习".
    TLHEContentController(const QString& contentId, const QString& type, const QString& lessonId, bool showResult);

    const QString& contentId() const { return m_contentId; }
    const QString& type() const { return m_type; }
    const QString& lessonId() const { return m_lessonId; }
    bool showResult() const { return m_showResult; }

private:
    QString m_contentId;
    QString m_type;
    QString m_lessonId;
    bool m_showResult = false;
};
