#include "Controllers/Live/TLHVPVodController.h"

TLHVPVodController::TLHVPVodController(const QVariantMap& vodParams) : m_vodParams(vodParams) {
    setTitle(QStringLiteral("回放"));
}
