// The recorded-class screen's download button: the class joins the offline
// list at once on Wi-Fi, after a confirmation on any other network.
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"

#include "Lumbrix/LumbrixDownloadManager.h"
#include "LumbrixClassroom/NetworkDetector.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/ui/Button.h"

namespace {
constexpr qint64 kWiFi = 1;
}

void LumbrixPlaybackViewController::appendDownload() {
    downloadManager().appendDownloadWithAccessToken(accessToken(), m_playbackID, QString());
}

void LumbrixPlaybackViewController::startDownload() { downloadManager().startDownload(m_playbackID); }

void LumbrixPlaybackViewController::downloadBtnClicked(os::Control&) {
    if (downloadManager().containsPlaybackID(m_playbackID)) {
        showToast(QStringLiteral("已在下载列表中"));
        return;
    }
    if (networkDetector()->networkStatus() != kWiFi) {
        networkAlertShow();
        return;
    }
    appendDownload();
    startDownload();
    showToast(QStringLiteral("已添加到下载列表"));
    if (m_downloadBtn) {
        m_downloadBtn->removeFromSuperview();
        m_downloadBtn->deleteLater();
    }
    m_downloadBtn = nullptr;
}

void LumbrixPlaybackViewController::networkAlertShow() {
    QPointer<LumbrixPlaybackViewController> self(this);
    UIViewLumbrixActivityIndicator::alertStyle(
        view(), os::AlertController::Style::Alert, QStringLiteral("提示"), QStringLiteral("确定使用蜂窝流量下载?"),
        {QStringLiteral("确定"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
             if (!self)
                 return;
             self->appendDownload();
             self->startDownload();
             // The button stays: a second tap tells the class is listed.
             self->showToast(QStringLiteral("已添加到下载列表"));
         }});
}
