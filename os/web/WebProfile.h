#pragma once

#include "os/foundation/Error.h"

#include <QString>

#include <optional>
#include <variant>

class QWidget;

namespace os {
class View;
}

namespace os::web {

class WebPage;
class WebProfile;

// The profile every page controller's web view uses, made on first use:
// off the record (nothing is written to disk) unless a storage folder was
// set before; its user agent is the web engine's own with the
// configuration's tag (" iOS-pavlek") appended, or the default "UserAgent"
// registered with the standard user defaults (followed when it is
// registered later), with the tag appended unless it carries it; its request interceptor
// sends the requests of the local protocol to the bundle scheme, and it
// answers the bundle and "objc" schemes. Needs the application object;
// deleted with it. Loads the web engine's module; an error when it cannot.
std::variant<WebProfile*, Error> hostsProfile();

// Persistent storage (cookies, local storage, cache) under `folder`
// instead of off the record; only before the profile is first used.
void setHostsProfileStorageFolder(const QString& folder);

// The hosts' user agent (empty while the profile cannot be made).
QString hostsUserAgent();

// A page on the hosts' profile in a widget made as a child of `parent`; or
// why the web engine cannot be had.
std::variant<WebPage*, Error> makeHostsPage(QWidget* parent);

// Shows in `root`, filling it, why a page cannot be shown there.
void showEngineUnavailable(os::View* root, const Error& error);

// A hosts' page filling `root`; or null, with why in `engineError` and
// shown in `root`.
WebPage* makeHostsPageIn(os::View* root, std::optional<Error>& engineError);

}  // namespace os::web
