#pragma once

#include <QString>
#include <QStringList>

// The provider's deployment as the SDK sees it: read from the user defaults
// (which `--settings` fills) on every call, with the demo provider's values
// when a key is absent.
//   "LumbrixPageHosts"         list of two "host:port": primary, secondary page host
//   "LumbrixLogHost"           "host:port" of the log and statistics endpoints
//   "LumbrixOpenPlatformHost"  "host:port" of the class descriptions and playback pages
//   "LumbrixDomain"            the provider's domain (names of the offline copy)
//   "LumbrixPlayPageName"      the 16-character play-page name
//   "LumbrixVerificationCode"  the room page's answer to its verification (15 hex digits)
//   "LumbrixDomainWhitelist"   extra hosts the room page may reach
//   "LumbrixReachabilityHost"  the host the network watches follow (default:
//                              the primary page host's name)
// The stream hosts (names; "host:port" where a port is part of the address):
//   "LumbrixServiceDomain"      a stream host containing it is one of the provider's pull servers
//   "LumbrixHlsPullHost"        the HLS pull host (no operator line binds its playlists)
//   "LumbrixFirstPullHost"      the first RTMP pull host (camera off: "only-audio=1")
//   "LumbrixSecondPullHost"     the second RTMP pull host (camera off: "only-video=1")
//   "LumbrixHlsHostLabel"       first label of the HLS host of the other live streams
//   "LumbrixSecondFlvHostLabel" first label of the HTTP-FLV host of the second pull host's streams
//   "LumbrixSecondHlsHostLabel" first label of the HLS host of the second pull host's streams
namespace LumbrixConfig {

inline constexpr int kDefaultPort = 18443;

QString primaryPageHost();
QString secondaryPageHost();
QString logHost();
QString openPlatformHost();
QString domain();
QString playPageName();
QString verificationCode();
QStringList domainWhitelist();
QString reachabilityHost();

QString serviceDomain();
QString hlsPullHost();
QString firstPullHost();
QString secondPullHost();
QString hlsHostLabel();
QString secondFlvHostLabel();
QString secondHlsHostLabel();

}  // namespace LumbrixConfig
