#pragma once

#include <QString>
#include <functional>

class QWebEngineProfile;
class QWebEngineUrlRequestInfo;

// The web profile of the room page: off the record, the SDK's user agent,
// and a request interceptor that hands every request to the URL protocol
// hook (LumbrixURLProtocol installs one; without it requests pass), and
// the URL protocol's cache schemes.
namespace LumbrixWebProfile {

inline const QString kScheme = QStringLiteral("qzsdk");

// Made on first use (needs the application object); deleted with it.
QWebEngineProfile* profile();

// Called on the engine's IO thread for each request of the room page.
using UrlProtocolHook = std::function<void(QWebEngineUrlRequestInfo& request)>;
void setUrlProtocolHook(UrlProtocolHook hook);

}  // namespace LumbrixWebProfile
