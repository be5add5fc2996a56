// The process-wide record behind the entry API: the core-wide settings and
// the top-level objects it created. Objects come from one replaceable
// factory, so tests put doubles in their place.
#ifndef HALVIC_OFFLINEPLAY_OFFLINEPLAYINSTANCE_H
#define HALVIC_OFFLINEPLAY_OFFLINEPLAYINSTANCE_H

#include <cstdint>
#include <string>

#include "liveplayerwrapper.h"
#include "offlineplayer.h"
#include "recorddownloadimp.h"

class IOffLinePlayFactory {
public:
    virtual IDownloadService* CreateDownload(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                             const std::string& strUserName, uint8_t bIsMobile, int nServiceType,
                                             uint8_t bDocBySWF, bool bWithChat) = 0;
    virtual IOfflinePlayer* CreatePlayer(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                         const std::string& strUserName, int nVideoRawType, int nAudioType,
                                         uint8_t bIsMobile, const std::string& strCachePath, uint8_t bDocBySWF,
                                         bool bWithChat, int nServiceType) = 0;
    virtual CLivePlayerWrapper* CreateLivePlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                                                 const std::string& strAlbAddress, int nVideoRawType, int nAudioType,
                                                 uint8_t bIsMobile, const std::string& strCacheDir,
                                                 uint8_t bDocBySWF, uint8_t bDocPageAsData) = 0;

protected:
    virtual ~IOffLinePlayFactory() = default;
};

// Installs a factory and returns the one it replaces; null restores the
// core's own. The caller keeps it alive while installed.
IOffLinePlayFactory* SetOffLinePlayFactory(IOffLinePlayFactory* pFactory);

class COffLinePlayInstantce {
public:
    static COffLinePlayInstantce* s_instance;
    // The record, created when missing.
    static COffLinePlayInstantce* Instance();
    // Deletes the record and the objects it owns (tests, host restart).
    static void ResetForTesting();

    IDownloadService* CreateDownload(int64_t llSiteID, int64_t llUserID, const std::string& strUserName,
                                     const std::string& strAlbAddress, const std::string& strClientAPIURL);
    IOfflinePlayer* CreatePlayer(int64_t llSiteID, int64_t llUserID, const std::string& strUserName,
                                 const std::string& strAlbAddress, const std::string& strCachePath,
                                 const std::string& strClientAPIURL);
    CLivePlayerWrapper* CreateRtmpPlayer(int64_t llSiteID, int64_t llUserID, const std::string& strUserName,
                                         const std::string& strAlbAddress, const std::string& strCachePath,
                                         uint8_t byFlag);

    IDownloadService* m_pDownload = nullptr;
    IOfflinePlayer* m_pPlayer = nullptr;
    CLivePlayerWrapper* m_pLivePlayer = nullptr;
    IHvRtmpPublish* m_pQuickSpeaker = nullptr;
    uint8_t m_bIsMobile = 0;
    uint8_t m_bDocBySWF = 0;
    int m_nVideoRawType = 0;
    int m_nAudioType = 0;
    int m_nServiceType = 0;
};

#endif
