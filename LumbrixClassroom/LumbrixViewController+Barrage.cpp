// Bullet comments: chat messages walking across the slides.
#include "LumbrixClassroom/LumbrixDictionary.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "os/foundation/Clock.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/View.h"

#include <QDebug>

#include <chrono>

namespace {

// The comments' colours, equally likely.
const QColor kBarrageColors[] = {
    os::white(), os::rgbF(1, 0, 0), os::rgbF(0, 1, 0), os::rgbF(0, 0, 1),
    os::rgbF(0, 1, 1), os::rgbF(1, 0, 1), os::rgbF(0.5, 0, 0.5),
};

constexpr double kSpeedFactor = 0.5;
constexpr double kSlowest = 50;
constexpr double kSpeedRange = 100;
constexpr double kDelay = 1;

}  // namespace

os::BarrageRenderer* LumbrixViewController::barrageRender() {
    if (!m_barrageRender) {
        m_barrageRender = std::make_unique<os::BarrageRenderer>();
        m_barrageRender->setDelegate(&m_barrageClock);
    }
    // A rebuilt screen has a new slide area: the comments follow it there.
    os::View* comments = m_barrageRender->view();
    if (comments && m_pptView && comments->superview() != m_pptView) {
        m_pptView->addSubview(comments);
        comments->setFrame(m_pptView->bounds());
        comments->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        m_pptView->bringSubviewToFront(comments);
    }
    return m_barrageRender.get();
}

double LumbrixViewController::barrageTime() const {
    return std::chrono::duration<double>(os::clock::now() - m_startTime).count();
}

void LumbrixViewController::startBarrage() {
    // The clock starts again with the views: comments of a screen rebuilt
    // in place go with its old views. A switched-off screen stays off.
    barrageRender()->stop();
    if (!m_barrageButton || !m_barrageButton->selected())
        barrageRender()->start();
    (void)barrageRender()->setSpeed(kSpeedFactor);
}

void LumbrixViewController::barrageButtonClicked(os::Button& button) {
    button.setSelected(!button.selected());
    if (button.selected())
        barrageRender()->stop();
    else
        barrageRender()->start();
}

os::BarrageDescriptor LumbrixViewController::walkTextSpriteDescriptorWithDelay(double delay, const QString& chat) {
    os::BarrageDescriptor descriptor;
    descriptor.kind = os::BarrageSpriteKind::WalkText;
    descriptor.text = chat;
    descriptor.textColor = kBarrageColors[m_barrageRandom.below(int(std::size(kBarrageColors)))];
    descriptor.speed = kSlowest + kSpeedRange * m_barrageRandom.next() / double(os::RandomSource::kMax);
    descriptor.direction = os::BarrageDirection::RightToLeft;
    descriptor.delay = delay;
    descriptor.side = os::BarrageSide::Default;
    return descriptor;
}

void LumbrixViewController::loadData(const QString& text) {
    if (m_barrageButton && m_barrageButton->selected())
        return;
    if (const auto refused = barrageRender()->receive({walkTextSpriteDescriptorWithDelay(kDelay, text)}))
        qCWarning(lcClassroom).noquote() << "LumbrixViewController: no bullet comment:" << refused->localizedDescription();
}

qint64 LumbrixViewController::getBarrageNum() {
    const qint64 count = barrageRender()->spritesNumberWithName(os::BarrageSpriteKind::WalkText);
    qCDebug(lcClassroom, "numnumnum::++++======:%lld", static_cast<long long>(count));
    return count;
}

void LumbrixViewController::barrageChat(const QVariant& payload) {
    if (getBarrageNum() < kBarrageLimit)
        loadData(LumbrixDictionary::text(payload.toMap().value(QStringLiteral("msg"))));
}
