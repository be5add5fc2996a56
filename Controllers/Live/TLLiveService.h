#pragma once

#include "Helpers/TLNetAPIClient.h"

#include <QString>

#include <initializer_list>

// Requests to the school's own live service: a GET on a fresh client with the
// room's token as "auth-token", no parameters, the decoded reply or the
// transport error (no school error mapping).
namespace tl_live {

// "<base>/rooms/<room>/<rest...>": the room number and each further part go
// in as one path segment each, so none of them can name another path.
QString roomAddress(const QString& base, const QString& roomNo, std::initializer_list<QString> rest);

void requestLiveService(const QString& address, const QString& token, TLNetAPIClient::Callback callback);

}  // namespace tl_live
