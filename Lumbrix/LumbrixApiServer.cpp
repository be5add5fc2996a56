#include "Lumbrix/LumbrixApiServer.h"

#include "Lumbrix/LumbrixUrlManager.h"

std::optional<QString> LumbrixApiServer::getApiWithAccessToken() const {
    if (m_accessToken.isEmpty())
        return std::nullopt;
    return m_isPlayback ? LumbrixUrlManager::getPlaybackApi(m_accessToken)
                        : LumbrixUrlManager::getLiveApi(m_accessToken);
}
