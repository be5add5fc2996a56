// The live-player facade. PLACEHOLDER: the facade (its inner RTMP, HTTP and
// HLS players, the IDC choice, the microphone publisher) belongs to the live
// players' own work, which replaces this file. Until then it has no inner
// player: the IRtmpPlayer operations answer RV_ERROR_NOT_IMPLEMENTED, no
// speaker can be opened and the publisher's calls do nothing.
#ifndef HALVIC_OFFLINEPLAY_LIVEPLAYERWRAPPER_H
#define HALVIC_OFFLINEPLAY_LIVEPLAYERWRAPPER_H

#include <cstdint>
#include <string>

#include "hvrtmppublish.h"

class IRtmpPlayerSink;

class IRtmpPlayer {
public:
    virtual int Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID,
                     const std::string& strConfName, const std::string& strUserAppData, uint8_t bUseHttp,
                     int nRate) = 0;
    virtual int SwitchRate(int nRate) = 0;
    virtual int Leave(int nReason) = 0;
    virtual int ChatToAll(const std::string& strContent, const std::string& strRichtext) = 0;
    virtual int Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID) = 0;
    virtual int Question(const std::string& strQuestionID, const std::string& strContent) = 0;
    virtual int VoteSubmit(const std::string& strVote) = 0;
    virtual int CloseAudio(uint8_t bClose) = 0;
    virtual int CloseVideo(uint8_t bClose) = 0;
    virtual int HandleInvite(int nType, uint8_t bAccept) = 0;
    virtual int HandleRollCall(uint8_t bAccept) = 0;
    virtual int HandUp(uint8_t bUp) = 0;
    virtual int DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath) = 0;
    virtual int SetIdcId(const std::string& strIdcId) = 0;
    virtual ~IRtmpPlayer() = default;
};

class CLivePlayerWrapper : public IRtmpPlayer, public IHvRtmpPublishOwner {
public:
    // dwFlags: the low byte is the flag byte of OPCreateLivePlayer, the second bDocBySWF.
    CLivePlayerWrapper(uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                       const std::string& strAlbAddress, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                       const std::string& strCachePath, uint32_t dwFlags);
    ~CLivePlayerWrapper() override;

    int Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID, const std::string& strConfName,
             const std::string& strUserAppData, uint8_t bUseHttp, int nRate) override;
    int SwitchRate(int nRate) override;
    int Leave(int nReason) override;
    int ChatToAll(const std::string& strContent, const std::string& strRichtext) override;
    int Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID) override;
    int Question(const std::string& strQuestionID, const std::string& strContent) override;
    int VoteSubmit(const std::string& strVote) override;
    int CloseAudio(uint8_t bClose) override;
    int CloseVideo(uint8_t bClose) override;
    int HandleInvite(int nType, uint8_t bAccept) override;
    int HandleRollCall(uint8_t bAccept) override;
    int HandUp(uint8_t bUp) override;
    int DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath) override;
    int SetIdcId(const std::string& strIdcId) override;

    // Forgets the chosen IDC, so that the next connection chooses again.
    virtual void ClearIdcId();
    virtual IHvRtmpPublish* OpenSpeakerQuick(IHvRtmpPublishSink* pSink, int nVideoSendType, uint32_t dwAVType);
    virtual void CloseSpeakerQuick();
    // The publisher's owner calls.
    void OnPublishInit(int nResult, uint8_t bAac) override;
    void OnPublishLeave(int nReason) override;
    void OnPublishReconnecting() override;

    const std::string& GetIdcId() const { return m_strIdcId; }

private:
    [[maybe_unused]] uint64_t m_llSiteID;
    [[maybe_unused]] uint64_t m_llUserID;
    std::string m_strUserName;
    std::string m_strAlbAddress;
    [[maybe_unused]] int m_nVideoRawType;
    [[maybe_unused]] int m_nAudioType;
    [[maybe_unused]] uint8_t m_bIsMobile;
    std::string m_strCachePath;
    [[maybe_unused]] uint32_t m_dwFlags;
    std::string m_strIdcId;
};

#endif
