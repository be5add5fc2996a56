/*
 * Ties a player and a page view together and moves them between the camera and the desktop layout.
 * Reports from both arrive through control blocks and go to the subclass's playerEvent() and
 * pageEvent(), while deliver() sends events the other way, into the page view. A Play report
 * starts the tick and InvalidateTimer ends it, once the subclass passes them to
 * sharedPlayerEvent(). The two layout methods use the player and the page view without a check, so
 * both must have been made before.
 */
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
    // The pointer is weak: when the backdrop has already been destroyed elsewhere, it is null and
    // nothing is deleted.
    delete m_backView.data();
}

void LumbrixPlayDriver::makePlayer(os::View* cameraContainer, const QVariantMap& parameters) {
    m_media = std::make_shared<LumbrixPlayer>(cameraContainer, parameters);
    // A network component made before this player is moved over to it; one made later takes the
    // player in networkSetting(), so either order works.
    if (m_networkSetting)
        m_networkSetting->setMedia(m_media);
    QPointer<LumbrixPlayDriver> self(this);
    m_media->setControlBlock([self](LumbrixPlayerReport report, const QVariant& value) {
        if (self)
            self->playerEvent(report, QJsonValue::fromVariant(value));
    });
}

void LumbrixPlayDriver::makePageView(os::View* pptContainer, const QVariantMap& parameters) {
    m_webView = new LumbrixWebView(pptContainer, parameters);
    m_webView->setUserInteractionEnabled(false);
    QPointer<LumbrixPlayDriver> self(this);
    m_webView->setControlBlock([self](LumbrixDriverCommand command, const QJsonValue& value) {
        if (self)
            self->pageEvent(command, value);
    });
}

void LumbrixPlayDriver::dropPageView() {
    if (!m_webView)
        return;
    // The view lives on until the event loop deletes it, so its block is emptied first and nothing
    // it still reports reaches pageEvent().
    m_webView->setControlBlock({});
    m_webView->removeFromSuperview();
    m_webView->deleteLater();
    m_webView = nullptr;
}

void LumbrixPlayDriver::dropPlayerAndPageView() {
    if (m_media) {
        // shutdown() comes before the block is emptied, because it still reports the stopped
        // status and InvalidateTimer, which ends the tick.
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
    // This pair of values asks the player only to refit its picture to the new container; the
    // stored frame size stays.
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
            // m_media is read at each call, so the rate follows a replaced player; without one it
            // is 0.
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

void LumbrixPlayDriver::deliver(LumbrixSdkEvent event, const QJsonValue& data) {
    if (m_webView)
        m_webView->block(data, event);
}

void LumbrixPlayDriver::cameraShow() {
    m_isCameraShow = true;
    deliver(LumbrixSdkEvent::CameraShow);
}

void LumbrixPlayDriver::cameraHide() {
    m_isCameraShow = false;
    deliver(LumbrixSdkEvent::CameraHide);
}

void LumbrixPlayDriver::showDesktopLayout(const QString& address) {
    // The player shows the backdrop again once the desktop stream plays.
    backView()->setHidden(true);
    deliver(LumbrixSdkEvent::DesktopStart, QJsonObject());
    // Records whether the player sat in the slide view. This must precede setContainerView()
    // below, which overwrites the answer showCameraLayout() needs to put the player back.
    m_webView->setExchanged(m_media->containerView() == m_webView->constPPTContainer());
    if (os::View* desktop = m_webView->desktopContainer()) {
        m_media->setContainerView(desktop);
        desktop->addSubview(backView());
    } else if (os::View* ppt = m_webView->constPPTContainer()) {
        m_media->setContainerView(ppt);
        m_webView->removeFromSuperview();
        ppt->insertSubview(backView(), 0);
    }
    // Comes last, since connecting places and fits the new picture in the container chosen above.
    m_media->audioStart(address);
}

void LumbrixPlayDriver::showCameraLayout(bool tellStop) {
    if (!m_media->backView())
        m_media->setBackView(backView());
    if (tellStop)
        deliver(LumbrixSdkEvent::DesktopStop);
    // An exchanged player returns to the slide view, any other to the camera view it was created
    // with.
    m_media->setContainerView(m_webView->isExchanged() ? m_webView->constPPTContainer() : m_media->constCameraContainer());
    if (os::View* ppt = m_webView->myPPTContainer())
        ppt->insertSubview(m_webView, 0);
    backView()->removeFromSuperview();
}

bool LumbrixPlayDriver::sharedPlayerEvent(LumbrixPlayerReport report) {
    switch (report) {
    case LumbrixPlayerReport::InvalidateTimer: stopTick(); return true;
    case LumbrixPlayerReport::CameraShow: cameraShow(); return true;
    case LumbrixPlayerReport::CameraHide: cameraHide(); return true;
    case LumbrixPlayerReport::Play:
        deliver(LumbrixSdkEvent::Play);
        createTimer();
        return true;
    default: return false;
    }
}

// The tick

void LumbrixPlayDriver::createTimer() {
    // Each Play report comes through here, so the former timer is cancelled to keep a single tick
    // running.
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
    // Letting the timer go also makes hasTimer() false.
    m_timer.reset();
}
