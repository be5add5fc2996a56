#pragma once

#include "os/ui/ViewController.h"

#include <QString>

#include <memory>

namespace os {
class Button;
class Label;
class Timer;
}

// The confirmation after a ballot was sent: the outcome, then "...03秒后
// 自动关闭页面" counting down once a second on the main thread, then a fade
// out. The close button does not stop the countdown.
class VoteEndViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit VoteEndViewController(QObject* owner = nullptr);
    ~VoteEndViewController() override;

    void loadView() override;
    void setMessage(const QString& message) { m_message = message; }
    QString message() const { return m_message; }
    // Starts (or starts again) the three-second countdown.
    void refreshUIWithAfterCommitted();
    void deleteBtnClicked();

    os::Label* voteTitle() const { return m_voteTitle; }
    os::Label* successLabel() const { return m_successLabel; }
    os::Button* closeButton() const { return m_closeButton; }
    qint64 flag() const { return m_flag; }

private:
    void step();

    QString m_message;
    qint64 m_flag = 0;
    os::Label* m_voteTitle = nullptr;
    os::Label* m_successLabel = nullptr;
    os::Button* m_closeButton = nullptr;
    std::shared_ptr<os::Timer> m_countdown;
};
