#pragma once

#include "os/ui/ViewController.h"

#include <QString>

#include <memory>

class TLQuestionData;

// The thread page with its replies, for a thread of the kind "course" or
// "classroom"; the caller pushes it.
//
// Placeholder: a screen titled with the thread's title that keeps what it
// was opened with until the thread screens are built.
class TLQuestionViewController : public os::ViewController {
    Q_OBJECT
public:
    TLQuestionViewController(const QString& questionType, std::shared_ptr<TLQuestionData> question);

    const QString& questionType() const { return m_questionType; }
    const std::shared_ptr<TLQuestionData>& question() const { return m_question; }

private:
    QString m_questionType;
    std::shared_ptr<TLQuestionData> m_question;
};
