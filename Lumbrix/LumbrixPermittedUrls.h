#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The addresses the room page may reach, and those whose responses a
// downloaded class keeps. An entry names a host, never a piece of text: an
// address is permitted by its scheme, host and port alone, so a query or a
// path that mentions a permitted host permits nothing.
//   "data:"          data addresses
//   "host:port"      that host at that port (http or https)
//   "192.168"        IPv4 literals in that network (whole labels)
//   "127.0.0.1"      that IPv4 literal, any port
//   "lumbrix.test"   that name and the names below it, any port
class LumbrixPermittedUrls {
public:
    // The built-in entries, in order: data addresses, the provider's two
    // server networks, its domain (LumbrixConfig::domain) and its configured
    // page and open-platform hosts, the private network and loopback.
    static QStringList builtIn();
    // The session's whitelist (LumbrixTools::permissibleUrls, then
    // LumbrixConfig::domainWhitelist) followed by builtIn(). Read on the
    // main thread.
    static QStringList current();

    // Whether `entry` permits `url`.
    static bool matches(const QString& entry, const QUrl& url);
    // The first of `entries` that permits `url`; empty when none does.
    static QString firstMatch(const QStringList& entries, const QUrl& url);
};
