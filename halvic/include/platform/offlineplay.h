// The flat, C-callable face of the Halvic core for the SDK: core-wide
// settings, the recorded-lecture download and player, the live player and its
// microphone publisher, the heartbeat, network changes and the log level.
// Every function runs on the host's main thread (the core's main thread).
// Strings are byte strings; the SDK passes "" for an absent value.
#ifndef HALVIC_PLATFORM_OFFLINEPLAY_H
#define HALVIC_PLATFORM_OFFLINEPLAY_H

#include <cstdint>

#include "heartbeat.h"

class IDownloadService;
class IOfflinePlayer;
class CLivePlayerWrapper;
class IHvRtmpPublish;
class IHvRtmpPublishSink;

extern "C" {

void OPInit(uint8_t bIsMobile, int nVideoRawType, int nServiceType, int nAudioType, uint8_t bDocBySWF);
// Null without OPInit, or while a download exists.
IDownloadService* OPCreateDownload(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                   const char* strAlbAddress, const char* strClientAPIURL);
// 0 (also with no download), or 10015 before any OPInit.
int OPDestroyDownload();
// A player for a downloaded lecture; null while a player exists. The files
// it makes while playing (page animations) go to the core's own cache folder.
IOfflinePlayer* OPCreateOfflinePlayer(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                      const char* strAlbAddress, const char* strClientAPIURL);
// The same, making those files in the caller's folder (emptied first); an
// empty folder name means the core's own, as above.
IOfflinePlayer* OPCreateOfflinePlayerWithCache(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                               const char* strAlbAddress, const char* strCachePath,
                                               const char* strClientAPIURL);
// A player for a lecture played from the service, caching into the folder.
IOfflinePlayer* OPCreateOnlinePlayer(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                     const char* strAlbAddress, const char* strCachePath,
                                     const char* strClientAPIURL);
int OPDestroyPlayer();
CLivePlayerWrapper* OPCreateLivePlayer(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                       const char* strAlbAddress, const char* strCachePath, uint8_t byFlag);
void OPDestroyLivePlayer(CLivePlayerWrapper* pPlayer);
IHvRtmpPublish* OPActivateMicrophone(IHvRtmpPublishSink* pSink, int nVideoSendType, uint32_t dwAVType);
void OPDeactivateMicrophone(IHvRtmpPublish* pPublish);
void OPNetChange();
// Levels 0 to 3; any other value is ignored.
void SetLogLevel(int nLevel);

}  // extern "C"

#endif
