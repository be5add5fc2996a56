#pragma once

#include "os/foundation/Error.h"

#include <QString>
#include <functional>
#include <variant>

namespace os::web {
class WebProfile;
class WebRequest;
}

// The web profile of the room page: off the record, the SDK's user agent,
// and a request interceptor that hands every request to the URL protocol
// hook (LumbrixURLProtocol installs one; without it requests pass), and
// the URL protocol's cache schemes.
namespace LumbrixWebProfile {

inline const QString kScheme = QStringLiteral("qzsdk");

// Made on first use (needs the application object; loads the web engine's
// module), deleted with the application object; or why the engine cannot be had.
std::variant<os::web::WebProfile*, os::Error> profile();

// Called on the engine's IO thread for each request of the room page.
using UrlProtocolHook = std::function<void(os::web::WebRequest& request)>;
void setUrlProtocolHook(UrlProtocolHook hook);

}  // namespace LumbrixWebProfile
