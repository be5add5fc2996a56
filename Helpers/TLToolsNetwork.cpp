/*
 * Watches the network state and decides whether an operation may use cellular traffic. The change
 * handler reports a lost connection on screen and posts a notification for other states.
 * cellularNetworkAlert reads the current status, then the stored choice, and asks the user only if
 * neither settles the matter.
 */
#include "Helpers/TLTools.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLScreenHooks.h"
#include "os/foundation/NotificationCenter.h"
#include "os/net/Reachability.h"
#include "os/ui/AlertController.h"

using os::net::Reachability;

namespace {
const QString kChooseNetworkAsk = QStringLiteral("0");
const QString kChooseNetworkAllowed = QStringLiteral("1");
}  // namespace

void TLTools::watchOnNetworkReachability() {
    Reachability& reachability = Reachability::shared();
    // The handler is in place before monitoring starts, so the first reported change already
    // reaches it.
    reachability.setChangeHandler([](Reachability::Status status) {
        if (status == Reachability::Status::NotReachable)
            TLScreens::showErrorMessage(QStringLiteral("网络不可用"));
        else
            os::NotificationCenter::defaultCenter().post(kNetworkReachableNotification);
    });
    reachability.startMonitoring();
}

bool TLTools::isNetworkReachable() { return Reachability::shared().isReachable(); }

int TLTools::networkStatusType() { return static_cast<int>(Reachability::shared().status()); }

void TLTools::cellularNetworkAlert(std::function<void(bool allowed, int status)> block) {
    if (!block)
        return;
    const int status = networkStatusType();
    if (status == static_cast<int>(Reachability::Status::Unknown) ||
        status == static_cast<int>(Reachability::Status::NotReachable)) {
        TLScreens::showText(QStringLiteral("网络已断开"));
        block(false, status);
        return;
    }
    // Unknown and unreachable have returned above, so what is left besides Wi-Fi is cellular.
    // There the stored choice decides: "0" leads to the question, any other value passes.
    if (status == static_cast<int>(Reachability::Status::ReachableViaWiFi) ||
        TLConfig::sharedConfig()->chooseNetwork() != kChooseNetworkAsk) {
        block(true, status);
        return;
    }
    // Asked from the front-most screen: a screen presented modally (the
    // lesson chooser) would otherwise keep the root from presenting.
    os::AlertController* alert = os::AlertHelper::showAlertWithTitle(
        TLKeyWindowPresentationHost(), QStringLiteral("提示"),
        QStringLiteral("您正在使用4G网络，该操作会消耗较多流量，是否确认开启"), QStringLiteral("否"),
        {QStringLiteral("是")}, [block, status](int buttonIndex) {
            if (buttonIndex == 1) {
                // Storing "1" lets later calls on cellular pass without the alert. The block gets
                // the status read before the question, even if the network changed while the alert
                // was open.
                TLConfig::sharedConfig()->setChooseNetwork(kChooseNetworkAllowed);
                block(true, status);
            } else {
                // A refusal is not stored, so the next call on cellular asks again.
                block(false, status);
            }
        });
    // Nobody could be asked: the traffic stays off rather than the caller
    // waiting for an answer that never comes.
    if (!alert)
        block(false, status);
}
