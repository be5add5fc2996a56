#pragma once

#include <QString>

class QWebEngineProfile;

namespace os::web {

// The profile every page controller's web view uses, made on first use:
// off the record (nothing is written to disk) unless a storage folder was
// set before; its user agent is the web engine's own with the
// configuration's tag (" iOS-pavlek") appended, or the default "UserAgent"
// registered with the standard user defaults (followed when it is
// registered later), with the tag appended unless it carries it; its request interceptor
// sends the requests of the local protocol to the bundle scheme, and it
// answers the bundle and "objc" schemes. Needs the application object;
// deleted with it.
QWebEngineProfile* hostsProfile();

// Persistent storage (cookies, local storage, cache) under `folder`
// instead of off the record; only before the profile is first used.
void setHostsProfileStorageFolder(const QString& folder);

// The hosts' user agent.
QString hostsUserAgent();

}  // namespace os::web
