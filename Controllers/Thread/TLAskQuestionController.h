#pragma once

#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace os {
class BarButtonItem;
}  // namespace os

// The compose page of a new thread of a course (source 1) or classroom
// (source 0), a question (type 0) or a discussion (any other type). It
// posts the thread and, on success, closes itself (dismissed when it was
// presented, else popped), runs the dismiss block and then hands the new
// thread to the send-success block. Cancel closes it and runs only the
// dismiss block. Single use.
class TLAskQuestionController : public os::ViewController {
    Q_OBJECT
public:
    TLAskQuestionController(const QString& targetID, int publishSource, int publishType);
    ~TLAskQuestionController() override;

    const QString& targetID() const { return m_targetID; }
    int publishSource() const { return m_publishSource; }
    int publishType() const { return m_publishType; }

    void setDismissBlock(std::function<void()> block) { m_dismissBlock = std::move(block); }
    const std::function<void()>& dismissBlock() const { return m_dismissBlock; }
    // Called with {"threadId", "title", "content"} after a successful post.
    void setSendSuccess(std::function<void(const QVariantMap&)> block) { m_sendSuccess = std::move(block); }

    os::TextField* titleField() const { return m_titleField; }
    os::TextView* contentView() const { return m_contentView; }
    // Bottom distance of the content area: the keyboard's height while it is up.
    double contentLayout() const { return m_contentLayout; }
    // "发布".
    os::BarButtonItem* sendButton() const;

    // The posting form of the page's target (empty for an unknown source).
    QVariantMap threadParameters() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void sendButtonClick();
    void cancelButtonClick();
    // Kept under its former name for the openers that cancel.
    void cancel() { cancelButtonClick(); }
    void dismissKeyBoard();
    void keyboardFrameChange(const QVariantMap& userInfo);
    bool textFieldShouldReturn();

private:
    // The title above the content, which ends contentLayout() above the bottom.
    void layoutFields();
    // Dismissed when presented, else popped; then `completion`.
    void close(std::function<void()> completion);

    QString m_targetID;
    int m_publishSource = 0;
    int m_publishType = 0;
    std::function<void()> m_dismissBlock;
    std::function<void(const QVariantMap&)> m_sendSuccess;
    QPointer<os::TextField> m_titleField;
    QPointer<os::TextView> m_contentView;
    double m_contentLayout = 0;
};
