/*
 * Shows the outcome of a sent ballot in a centred box and closes itself after a three-second
 * countdown. Each refresh resets the counter and arms one reused timer, whose handler runs the
 * same step that drew the first number. The message is read anew at each step, so it has to be set
 * before the refresh to appear from the first line on.
 */
#include "LumbrixClassroom/VoteEndViewController.h"

#include "LumbrixClassroom/LumbrixFadeOut.h"
#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <chrono>

namespace {

// Pads the seconds to two digits: message "OK" and 3 give "OK...03秒后自动关闭页面".
QString countdownText(const QString& message, qint64 seconds) {
    return QStringLiteral("%1...%2秒后自动关闭页面").arg(message).arg(seconds, 2, 10, QLatin1Char('0'));
}

}  // namespace

VoteEndViewController::VoteEndViewController(QObject* owner) : os::ViewController(owner) {}

VoteEndViewController::~VoteEndViewController() {
    // The handler holds a bare `this`, so the timer has to be stopped before the page goes. It is
    // null when no countdown was ever started.
    if (m_countdown)
        m_countdown->cancel();
}

void VoteEndViewController::loadView() {
    // The page's own layout: a dimmed backdrop, a white box with the tick,
    // the outcome, the countdown line and the close button.
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::black(0.5));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    // Centres the box: on a 320 x 568 screen its corner is at (20, 194).
    const double left = (root->frame().width() - 280) / 2;
    const double top = root->frame().height() / 2 - 90;
    auto* box = new os::View(os::Rect(left, top, 280, 180));
    box->setBackgroundColor(os::white());
    box->setCornerRadius(8);
    root->addSubview(box);
    auto* tick = new os::ImageView(os::Rect(120, 24, 40, 40));
    tick->setImage(os::Image::named(QStringLiteral("tick")));
    box->addSubview(tick);
    m_voteTitle = new os::Label(os::Rect(10, 76, 260, 24));
    m_voteTitle->setFont(os::boldSystemFont(16));
    m_voteTitle->setTextAlignment(os::TextAlignment::Center);
    box->addSubview(m_voteTitle);
    m_successLabel = new os::Label(os::Rect(10, 110, 260, 40));
    m_successLabel->setFont(os::systemFont(13));
    m_successLabel->setNumberOfLines(0);
    m_successLabel->setTextAlignment(os::TextAlignment::Center);
    box->addSubview(m_successLabel);
    auto* close = new os::Button(os::ButtonType::Custom, os::Rect(246, 4, 30, 30));
    close->setImage(os::Image::named(QStringLiteral("close_button")));
    close->addTarget([this](os::Control&) { deleteBtnClicked(); }, os::ControlEventTouchUpInside);
    box->addSubview(close);
    m_closeButton = close;
    setView(root);
}

void VoteEndViewController::refreshUIWithAfterCommitted() {
    loadViewIfNeeded();
    // An earlier closing faded this same view, so a page shown again needs its full opacity back.
    view()->setAlpha(1);
    m_flag = 3;
    m_successLabel->setText(countdownText(m_message, m_flag));
    // One step now (03), then one a second (02, 01), then the closing.
    if (!m_countdown) {
        m_countdown = os::Timer::create();
        m_countdown->setHandler([this] { step(); });
    }
    step();
    m_countdown->arm(std::chrono::seconds(1), std::chrono::seconds(1), true);
}

void VoteEndViewController::step() {
    // The flag holds the number to show next: 3, 2 and 1 are drawn at 0, 1 and 2 seconds, and at 3
    // seconds the 0 closes the page instead of being drawn.
    if (m_flag <= 0) {
        m_countdown->cancel();
        lumbrixFadeOutAndRemove(view());
        return;
    }
    m_successLabel->setText(countdownText(m_message, m_flag));
    --m_flag;
}

void VoteEndViewController::deleteBtnClicked() { lumbrixFadeOutAndRemove(view()); }
