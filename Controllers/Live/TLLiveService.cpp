/*
 * Builds addresses below a live room and sends GET requests to them through the shared network
 * client.
 */
#include "Controllers/Live/TLLiveService.h"

namespace tl_live {

// Room "12" with the part "announcements" gives "<base>/rooms/12/announcements". `base` goes in
// unchanged, so it should not end in a slash.
QString roomAddress(const QString& base, const QString& roomNo, std::initializer_list<QString> rest) {
    QString address = base + QStringLiteral("/rooms/") + TLNetAPIClient::pathSegment(roomNo);
    for (const QString& part : rest)
        address += QLatin1Char('/') + TLNetAPIClient::pathSegment(part);
    return address;
}

void requestLiveService(const QString& address, const QString& token, TLNetAPIClient::Callback callback) {
    TLNetAPIClient::sharedClient()->requestLiveJSONDataWithPath(address, token, {}, TLNetAPIClient::GET,
                                                                std::move(callback));
}

}  // namespace tl_live
