#pragma once

#include "os/ui/ViewController.h"

#include <QString>

#include <functional>

// The compose page of a new thread of a course (source 1) or classroom
// (source 0), a question (type 0) or a discussion (type 1); the caller
// pushes it. The dismiss block runs when the page is cancelled.
//
// Placeholder: a titled screen that keeps what it was opened with and
// offers only cancelling until the thread screens are built.
class TLAskQuestionController : public os::ViewController {
    Q_OBJECT
public:
    TLAskQuestionController(const QString& targetID, int publishSource, int publishType);

    const QString& targetID() const { return m_targetID; }
    int publishSource() const { return m_publishSource; }
    int publishType() const { return m_publishType; }

    void setDismissBlock(std::function<void()> block) { m_dismissBlock = std::move(block); }
    const std::function<void()>& dismissBlock() const { return m_dismissBlock; }

    // What the cancel button does: closes the page (popped from its
    // navigation stack, else dismissed) and then runs the dismiss block.
    void cancel();

private:
    QString m_targetID;
    int m_publishSource = 0;
    int m_publishType = 0;
    std::function<void()> m_dismissBlock;
};
