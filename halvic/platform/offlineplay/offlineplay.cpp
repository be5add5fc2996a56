/*
 * Creates, holds and destroys the download, player and live player objects behind a C interface.
 * The OP functions turn C strings into std::string and go through one shared
 * COffLinePlayInstantce, which keeps the settings from OPInit and the pointers to the current
 * objects. Object creation runs from there through s_factory, which is the built-in factory unless
 * another one has been set. OPInit belongs first, because its settings are read at the moment an
 * object is created. The download and the player each have one slot that must be emptied by its
 * destroy function before the next create succeeds, while a new live player simply takes over its
 * slot.
 */
#include "offlineplay.h"

#include "dnsmanager.h"
#include "logwrapper.h"
#include "offlineplayinstance.h"
#include "resultcode.h"
#include "utiltemplate.h"
#include "vodchatsink.h"

namespace {

// The default factory, which hands its arguments on unchanged to the concrete classes. The results
// are later released with a plain delete, so a replacement factory must also return objects made
// with new.
class CCoreFactory final : public IOffLinePlayFactory {
public:
    IDownloadService* CreateDownload(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                     const std::string& strUserName, uint8_t bIsMobile, int nServiceType,
                                     uint8_t bDocBySWF, bool bWithChat) override
    {
        return new CRecordDownloadImp(strAlbAddress, llSiteID, llUserID, strUserName, bIsMobile, nServiceType,
                                      bDocBySWF, bWithChat);
    }
    IOfflinePlayer* CreatePlayer(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID,
                                 const std::string& strUserName, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                                 const std::string& strCachePath, uint8_t bDocBySWF, bool bWithChat,
                                 int nServiceType) override
    {
        return new COfflinePlay(strAlbAddress, llSiteID, llUserID, strUserName, nVideoRawType, nAudioType, bIsMobile,
                                strCachePath, bDocBySWF, bWithChat, nServiceType);
    }
    CLivePlayerWrapper* CreateLivePlayer(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                                         const std::string& strAlbAddress, int nVideoRawType, int nAudioType,
                                         uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
                                         uint8_t bDocPageAsData) override
    {
        return new CLivePlayerWrapper(llSiteID, llUserID, strUserName, strAlbAddress, nVideoRawType, nAudioType,
                                      bIsMobile, strCacheDir, bDocBySWF, bDocPageAsData);
    }
};

CCoreFactory s_coreFactory;
// Points at the built-in factory from the start and is never null, so the create methods call
// through it without a check.
IOffLinePlayFactory* s_factory = &s_coreFactory;

// Building a std::string from a null pointer is undefined, so null becomes an empty string here. A
// null client API address therefore counts as "no chat" further down.
std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

}  // namespace

// Null stands for the built-in factory in both directions, so the returned value can be passed
// back later to restore the earlier state. For example, setting A over the default returns null,
// and setting null afterwards returns A and brings the default back.
IOffLinePlayFactory* SetOffLinePlayFactory(IOffLinePlayFactory* pFactory)
{
    IOffLinePlayFactory* previous = s_factory == &s_coreFactory ? nullptr : s_factory;
    s_factory = pFactory ? pFactory : &s_coreFactory;
    return previous;
}

// Stays null until the first Instance() call. Functions that must not create the object read this
// pointer directly and test it.
COffLinePlayInstantce* COffLinePlayInstantce::s_instance = nullptr;

// Creates the object on first use and takes no lock, so the first call must not race with another
// one.
COffLinePlayInstantce* COffLinePlayInstantce::Instance()
{
    if (!s_instance)
        s_instance = new COffLinePlayInstantce();
    return s_instance;
}

// Deletes the held objects before the instance, since their pointers are read through it. Pointers
// handed out earlier for these objects are dangling afterwards, and the next Instance() call
// starts with a new object.
void COffLinePlayInstantce::ResetForTesting()
{
    if (!s_instance)
        return;
    delete s_instance->m_pDownload;
    delete s_instance->m_pPlayer;
    delete s_instance->m_pLivePlayer;
    delete s_instance;
    s_instance = nullptr;
}

// Addresses reach the objects as given: the core speaks verified TLS, so an
// "https" address keeps its scheme (ids, names and chat never go in clear).
IDownloadService* COffLinePlayInstantce::CreateDownload(int64_t llSiteID, int64_t llUserID,
                                                        const std::string& strUserName,
                                                        const std::string& strAlbAddress,
                                                        const std::string& strClientAPIURL)
{
    const std::string& alb = strAlbAddress;
    const std::string& api = strClientAPIURL;
    // This comes ahead of the slot check, so it also takes effect on a call that then returns null
    // because a download exists.
    if (!api.empty())
        SetChatDownloadInfo(api, llSiteID, llUserID);
    // One download at a time: the caller gets null, not the existing object, until
    // OPDestroyDownload has emptied the slot.
    if (m_pDownload)
        return nullptr;
    // The casts keep the bits of the signed ids, so -1 would arrive as 18446744073709551615. The
    // last argument turns chat on exactly when a client API address was given.
    m_pDownload = s_factory->CreateDownload(alb, static_cast<uint64_t>(llSiteID), static_cast<uint64_t>(llUserID),
                                            strUserName, m_bIsMobile, m_nServiceType, m_bDocBySWF, !api.empty());
    return m_pDownload;
}

IOfflinePlayer* COffLinePlayInstantce::CreatePlayer(int64_t llSiteID, int64_t llUserID, const std::string& strUserName,
                                                    const std::string& strAlbAddress, const std::string& strCachePath,
                                                    const std::string& strClientAPIURL)
{
    const std::string& alb = strAlbAddress;
    const std::string& api = strClientAPIURL;
    if (!api.empty())
        SetChatDownloadInfo(api, llSiteID, llUserID);
    // Offline and online players share this one slot, so an existing player of either kind makes
    // the call return null.
    if (m_pPlayer)
        return nullptr;
    m_pPlayer = s_factory->CreatePlayer(alb, static_cast<uint64_t>(llSiteID), static_cast<uint64_t>(llUserID),
                                        strUserName, m_nVideoRawType, m_nAudioType, m_bIsMobile, strCachePath,
                                        m_bDocBySWF, !api.empty(), m_nServiceType);
    return m_pPlayer;
}

// Unlike the other two create methods, this has no slot check and no chat setup: each call makes a
// new live player, and byFlag reaches the factory as bDocPageAsData.
CLivePlayerWrapper* COffLinePlayInstantce::CreateRtmpPlayer(int64_t llSiteID, int64_t llUserID,
                                                            const std::string& strUserName,
                                                            const std::string& strAlbAddress,
                                                            const std::string& strCachePath, uint8_t byFlag)
{
    const std::string& alb = strAlbAddress;
    // A previous live player is only forgotten: the SDK destroys it.
    m_pLivePlayer = s_factory->CreateLivePlayer(static_cast<uint64_t>(llSiteID), static_cast<uint64_t>(llUserID),
                                                strUserName, alb, m_nVideoRawType, m_nAudioType, m_bIsMobile,
                                                strCachePath, m_bDocBySWF, byFlag);
    return m_pLivePlayer;
}

extern "C" {

// Creates the shared instance if needed and overwrites its settings. They are handed over when an
// object is created, so call this before the create functions.
void OPInit(uint8_t bIsMobile, int nVideoRawType, int nServiceType, int nAudioType, uint8_t bDocBySWF)
{
    COffLinePlayInstantce* record = COffLinePlayInstantce::Instance();
    UC_INFO_TRACE("BUILD TIME :" << __DATE__ << " " << __TIME__ << ",nServiceType=" << nServiceType);
    record->m_bIsMobile = bIsMobile;
    record->m_nVideoRawType = nVideoRawType;
    record->m_nServiceType = nServiceType;
    record->m_nAudioType = nAudioType;
    record->m_bDocBySWF = bDocBySWF;
}

IDownloadService* OPCreateDownload(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                   const char* strAlbAddress, const char* strClientAPIURL)
{
    // Reads the pointer instead of calling Instance(), so a download needs an earlier call that
    // created the instance, such as OPInit. The player create functions make the instance
    // themselves.
    COffLinePlayInstantce* record = COffLinePlayInstantce::s_instance;
    if (!record) {
        UC_ASSERTE_AS(UC_AT("platform/offlineplay/offlineplay", 277), false, "COffLinePlayInstantce::s_instance");
        return nullptr;
    }
    return record->CreateDownload(llSiteID, llUserID, Text(strUserName), Text(strAlbAddress), Text(strClientAPIURL));
}

int OPDestroyDownload()
{
    COffLinePlayInstantce* record = COffLinePlayInstantce::s_instance;
    if (!record) {
        UC_ASSERTE_AS(UC_AT("platform/offlineplay/offlineplay", 283), false, "COffLinePlayInstantce::s_instance");
        return RV_ERROR_WRONG_STATUS;
    }
    // Deleting null does nothing, so a call without a download still returns RV_OK.
    delete record->m_pDownload;
    // Reopens the slot; with the old pointer left in place the next create would return null and a
    // second destroy would delete the object twice.
    record->m_pDownload = nullptr;
    return RV_OK;
}

IOfflinePlayer* OPCreateOfflinePlayer(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                      const char* strAlbAddress, const char* strClientAPIURL)
{
    // The empty string is the cache path, which this variant does not take from its caller.
    return COffLinePlayInstantce::Instance()->CreatePlayer(llSiteID, llUserID, Text(strUserName), Text(strAlbAddress),
                                                           std::string(), Text(strClientAPIURL));
}

IOfflinePlayer* OPCreateOfflinePlayerWithCache(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                               const char* strAlbAddress, const char* strCachePath,
                                               const char* strClientAPIURL)
{
    return COffLinePlayInstantce::Instance()->CreatePlayer(llSiteID, llUserID, Text(strUserName), Text(strAlbAddress),
                                                           Text(strCachePath), Text(strClientAPIURL));
}

// Takes the same path with the same arguments as OPCreateOfflinePlayerWithCache.
IOfflinePlayer* OPCreateOnlinePlayer(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                     const char* strAlbAddress, const char* strCachePath, const char* strClientAPIURL)
{
    return COffLinePlayInstantce::Instance()->CreatePlayer(llSiteID, llUserID, Text(strUserName), Text(strAlbAddress),
                                                           Text(strCachePath), Text(strClientAPIURL));
}

int OPDestroyPlayer()
{
    COffLinePlayInstantce* record = COffLinePlayInstantce::s_instance;
    if (!record) {
        UC_ASSERTE_AS(UC_AT("platform/offlineplay/offlineplay", 305), false, "COffLinePlayInstantce::s_instance");
        return RV_ERROR_WRONG_STATUS;
    }
    delete record->m_pPlayer;
    // Clearing the pointer lets the next player be created and keeps a repeated destroy harmless.
    record->m_pPlayer = nullptr;
    return RV_OK;
}

CLivePlayerWrapper* OPCreateLivePlayer(int64_t llSiteID, int64_t llUserID, const char* strUserName,
                                       const char* strAlbAddress, const char* strCachePath, uint8_t byFlag)
{
    return COffLinePlayInstantce::Instance()->CreateRtmpPlayer(llSiteID, llUserID, Text(strUserName),
                                                               Text(strAlbAddress), Text(strCachePath), byFlag);
}

void OPDestroyLivePlayer(CLivePlayerWrapper* pPlayer)
{
    COffLinePlayInstantce* record = COffLinePlayInstantce::s_instance;
    if (!record) {
        UC_ASSERTE_AS(UC_AT("platform/offlineplay/offlineplay", 318), false, "COffLinePlayInstantce::s_instance");
        return;
    }
    // The slot is cleared only if it holds this very player. After creating A and then B it holds
    // B, so destroying A must leave it alone, or the microphone and network change calls would
    // lose B.
    if (record->m_pLivePlayer == pPlayer)
        record->m_pLivePlayer = nullptr;
    delete pPlayer;
}

IHvRtmpPublish* OPActivateMicrophone(IHvRtmpPublishSink* pSink, int nVideoSendType, uint32_t dwAVType)
{
    COffLinePlayInstantce* record = COffLinePlayInstantce::Instance();
    // Only one quick speaker can be open, and it needs a current live player; otherwise the caller
    // gets null.
    if (record->m_pQuickSpeaker || !record->m_pLivePlayer)
        return nullptr;
    // If the live player returns null, the slot stays empty and a later call may try again.
    record->m_pQuickSpeaker = record->m_pLivePlayer->OpenSpeakerQuick(pSink, nVideoSendType, dwAVType);
    return record->m_pQuickSpeaker;
}

// The argument is ignored, because the one open speaker is already known from m_pQuickSpeaker.
void OPDeactivateMicrophone(IHvRtmpPublish* /*pPublish*/)
{
    COffLinePlayInstantce* record = COffLinePlayInstantce::s_instance;
    if (!record) {
        UC_ASSERTE_AS(UC_AT("platform/offlineplay/offlineplay", 348), false, "COffLinePlayInstantce::s_instance");
        return;
    }
    if (!record->m_pQuickSpeaker)
        return;
    // Closing goes through the live player that opened the speaker, and nothing is deleted here.
    // With no current live player the pointer is only forgotten.
    if (record->m_pLivePlayer)
        record->m_pLivePlayer->CloseSpeakerQuick();
    record->m_pQuickSpeaker = nullptr;
}

// Does not create the instance when there is none. The DNS cache is cleared even without a live
// player, since addresses resolved on the old network may no longer fit.
void OPNetChange()
{
    UC_INFO_TRACE("NetChange");
    COffLinePlayInstantce* record = COffLinePlayInstantce::s_instance;
    if (record && record->m_pLivePlayer)
        record->m_pLivePlayer->ClearIdcId();
    if (CDnsManager* dns = CSingletonT<CDnsManager>::Instance())
        dns->ClearCache();
}

void SetLogLevel(int nLevel)
{
    // A level outside LEVEL_ERROR to LEVEL_STATE is ignored and the current level stays; the check
    // comes before the cast to unsigned.
    if (nLevel >= CLogWrapper::LEVEL_ERROR && nLevel <= CLogWrapper::LEVEL_STATE)
        CLogWrapper::Instance()->SetLevel(static_cast<unsigned>(nLevel));
}

}  // extern "C"
