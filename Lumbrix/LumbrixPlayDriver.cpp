#include "Lumbrix/LumbrixPlayDriver.h"

#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/foundation/Timer.h"
#include "os/media/MediaPlayer.h"
#include "os/ui/View.h"

#include <QJsonObject>
#include <cstdio>

LumbrixPlayDriver::LumbrixPlayDriver(const char* farewell) : m_farewell(farewell) {}

LumbrixPlayDriver::~LumbrixPlayDriver() {
    std::fputs(m_farewell, stdout);
    std::fflush(stdout);
    if (m_timer)
        m_timer->cancel();
    delete m_backView.data();
}

void LumbrixPlayDriver::makePlayer(os::View* cameraContainer, const QVariantMap& parameters) {
    m_media = std::make_shared<LumbrixPlayer>(cameraContainer, parameters);
    if (m_networkSetting)
        m_networkSetting->setMedia(m_media);
    QPointer<LumbrixPlayDriver> self(this);
    m_media->setControlBlock([self](const QString& name, const QVariant& value) {
        if (self)
            self->playerEvent(name, QJsonValue::fromVariant(value));
    });
}

void LumbrixPlayDriver::makePageView(os::View* pptContainer, const QVariantMap& parameters) {
    m_webView = new LumbrixWebView(pptContainer, parameters);
    m_webView->setUserInteractionEnabled(false);
    QPointer<LumbrixPlayDriver> self(this);
    m_webView->setControlBlock([self](const QString& name, const QJsonValue& value) {
        if (self)
            self->pageEvent(name, value);
    });
}

void LumbrixPlayDriver::dropPageView() {
    if (!m_webView)
        return;
    m_webView->setControlBlock({});
    m_webView->removeFromSuperview();
    m_webView->deleteLater();
    m_webView = nullptr;
}

void LumbrixPlayDriver::dropPlayerAndPageView() {
    if (m_media) {
        m_media->shutdown();
        m_media->setControlBlock({});
        m_media.reset();
    }
    dropPageView();
}

void LumbrixPlayDriver::configureCameraContainerView(os::View* view) {
    if (!m_media)
        return;
    m_media->setContainerView(view);
    m_media->resize(-322.0, -322.0);
}

void LumbrixPlayDriver::configurePPTContainerView(os::View* view) {
    if (!m_webView)
        return;
    m_webView->setMyPPTContainer(view);
    m_webView->setPlayer(m_media.get());
}

void LumbrixPlayDriver::configureDesktopContainerView(os::View* view) {
    if (m_webView)
        m_webView->setDesktopContainer(view);
}

void LumbrixPlayDriver::resize(double width, double height) {
    if (m_media)
        m_media->resize(width, height);
}

LumbrixNetwork* LumbrixPlayDriver::networkSetting() {
    if (!m_networkSetting) {
        m_networkSetting = std::make_unique<LumbrixNetwork>();
        m_networkSetting->setMedia(m_media);
        // The rate of the stream the class plays now; reading it opens no player.
        m_networkSetting->setStreamRate([this]() -> std::int64_t {
            const os::MediaPlayer* player = m_media ? m_media->existingPlayer() : nullptr;
            return player ? player->receiveSpeed() : 0;
        });
    }
    return m_networkSetting.get();
}

os::View* LumbrixPlayDriver::backView() {
    if (!m_backView) {
        m_backView = new os::View;
        m_backView->setBackgroundColor(Qt::black);
    }
    return m_backView;
}

void LumbrixPlayDriver::deliver(const QString& name, const QJsonValue& data) {
    if (m_webView)
        m_webView->block(data, name);
}

void LumbrixPlayDriver::cameraShow() {
    m_isCameraShow = true;
    deliver(QStringLiteral("camera:show"));
}

void LumbrixPlayDriver::cameraHide() {
    m_isCameraShow = false;
    deliver(QStringLiteral("camera:hide"));
}

void LumbrixPlayDriver::showDesktopLayout(const QString& name, const QString& address) {
    // The player shows the backdrop again once the desktop stream plays.
    backView()->setHidden(true);
    deliver(name, QJsonObject());
    m_webView->setExchanged(m_media->containerView() == m_webView->constPPTContainer());
    if (os::View* desktop = m_webView->desktopContainer()) {
        m_media->setContainerView(desktop);
        desktop->addSubview(backView());
    } else if (os::View* ppt = m_webView->constPPTContainer()) {
        m_media->setContainerView(ppt);
        m_webView->removeFromSuperview();
        ppt->insertSubview(backView(), 0);
    }
    m_media->audioStart(address);
}

void LumbrixPlayDriver::showCameraLayout(const QString& name) {
    if (!m_media->backView())
        m_media->setBackView(backView());
    if (!name.isEmpty())
        deliver(name);
    m_media->setContainerView(m_webView->isExchanged() ? m_webView->constPPTContainer() : m_media->constCameraContainer());
    if (os::View* ppt = m_webView->myPPTContainer())
        ppt->insertSubview(m_webView, 0);
    backView()->removeFromSuperview();
}

bool LumbrixPlayDriver::sharedPlayerEvent(const QString& name) {
    if (name == QLatin1String("invalidate:timer")) {
        stopTick();
    } else if (name == QLatin1String("cameraShow")) {
        cameraShow();
    } else if (name == QLatin1String("cameraHide")) {
        cameraHide();
    } else if (name == QLatin1String("play")) {
        deliver(QStringLiteral("play"));
        createTimer();
    } else {
        return false;
    }
    return true;
}

// The tick

void LumbrixPlayDriver::createTimer() {
    if (m_timer)
        m_timer->cancel();
    QPointer<LumbrixPlayDriver> self(this);
    m_timer = os::Timer::schedule(os::seconds(kTickSeconds), os::seconds(kTickSeconds), true, [self] {
        if (self)
            self->tick();
    });
}

void LumbrixPlayDriver::stopTick() {
    if (!m_timer)
        return;
    m_timer->cancel();
    m_timer.reset();
}
