#include "Controllers/Live/TLHVPLiveController.h"

TLHVPLiveController::TLHVPLiveController(const QVariantMap& liveParams) : m_liveParams(liveParams) {
    setTitle(QStringLiteral("直播"));
}
