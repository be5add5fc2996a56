// The recorded-lecture player the SDK drives. PLACEHOLDER: the player itself
// (sources, decoding, pacing, the service exchange) belongs to the recorded
// lecture player's own work, which replaces this file; until then every
// operation answers RV_ERROR_NOT_IMPLEMENTED.
#ifndef HALVIC_OFFLINEPLAY_OFFLINEPLAYER_H
#define HALVIC_OFFLINEPLAY_OFFLINEPLAYER_H

#include <cstdint>
#include <string>

class IOfflinePlayerSink;

class IOfflinePlayer {
public:
    virtual int Play(const std::string& strFileName, IOfflinePlayerSink* pSink, uint8_t bDocByData,
                     const std::string& strRecordID, const std::string& strID, int64_t llHostid, uint8_t bAudioOnly,
                     const std::string& strCdnList) = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int Stop() = 0;
    virtual int Seek1(uint32_t dwTimeStamp) = 0;
    virtual int SpeedPlay(uint32_t nSpeedStep) = 0;
    virtual int CloseVideo(uint8_t bClose) = 0;
    // Stops and frees the player with everything it created.
    virtual ~IOfflinePlayer() = default;
};

class COfflinePlay : public IOfflinePlayer {
public:
    COfflinePlay(const std::string& strAlbAddress, uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                 int nVideoRawType, int nAudioType, uint8_t bIsMobile, const std::string& strCachePath,
                 uint8_t bDocBySWF, bool bWithChat, int nServiceType);
    ~COfflinePlay() override;

    int Play(const std::string& strFileName, IOfflinePlayerSink* pSink, uint8_t bDocByData,
             const std::string& strRecordID, const std::string& strID, int64_t llHostid, uint8_t bAudioOnly,
             const std::string& strCdnList) override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    int Seek1(uint32_t dwTimeStamp) override;
    int SpeedPlay(uint32_t nSpeedStep) override;
    int CloseVideo(uint8_t bClose) override;

private:
    std::string m_strAlbAddress;
    [[maybe_unused]] uint64_t m_llSiteID;
    [[maybe_unused]] uint64_t m_llUserID;
    std::string m_strUserName;
    [[maybe_unused]] int m_nVideoRawType;
    [[maybe_unused]] int m_nAudioType;
    [[maybe_unused]] uint8_t m_bIsMobile;
    std::string m_strCachePath;
    [[maybe_unused]] uint8_t m_bDocBySWF;
    [[maybe_unused]] bool m_bWithChat;
    [[maybe_unused]] int m_nServiceType;
};

#endif
