// The fakes FakeCore hands out. Each records its calls on the core, answers
// the scripted results and keeps the sink it was given for scripted steps.
// Deleting one leaves a tombstone in its storage until the core goes, so a
// later call through a stale pointer is reported instead of running on
// freed memory.
#ifndef HALVIC_SDK_TESTS_FAKEPLAYERS_H
#define HALVIC_SDK_TESTS_FAKEPLAYERS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "fakecore.h"
#include "hvrtmppublish.h"
#include "liveplayerwrapper.h"
#include "offlineplayer.h"
#include "recorddownloadimp.h"

namespace hvfake {

// Allocation goes through the class so that its delete, which buries, is
// the matching one.
class FakeOfflinePlayer final : public IOfflinePlayer {
public:
    explicit FakeOfflinePlayer(FakeCore& core) : m_core(core) {}
    ~FakeOfflinePlayer() override;
    static void* operator new(std::size_t size);
    static void operator delete(void* storage);

    int Play(const std::string& strFileName, IOfflinePlayerSink* pSink, uint8_t bDocByData,
             const std::string& strRecordID, const std::string& strID, int64_t llHostid, uint8_t bAudioOnly,
             const std::string& strCdnList) override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    int Seek1(uint32_t dwTimeStamp) override;
    int SpeedPlay(uint32_t nSpeedStep) override;
    int CloseVideo(uint8_t bClose) override;

    IOfflinePlayerSink* Sink() const { return m_sink; }

private:
    FakeCore& m_core;
    IOfflinePlayerSink* m_sink = nullptr;
};

class FakeDownload final : public IDownloadService {
public:
    explicit FakeDownload(FakeCore& core) : m_core(core) {}
    ~FakeDownload() override;
    static void* operator new(std::size_t size);
    static void operator delete(void* storage);

    int Downlod(const char* strURL, const char* strSaveFile, const char* strDownloadID, IDownloadSink* pSink) override;
    int Stop() override;

    IDownloadSink* Sink() const { return m_sink; }

private:
    FakeCore& m_core;
    IDownloadSink* m_sink = nullptr;
};

class FakePublisher final : public IHvRtmpPublish {
public:
    FakePublisher(FakeCore& core, IHvRtmpPublishSink* sink) : m_core(core), m_sink(sink) {}
    ~FakePublisher() override;
    static void* operator new(std::size_t size);
    static void operator delete(void* storage);

    int SendAudio(const uint8_t* pData, uint32_t dwLen) override;
    int SendVideo(const uint8_t* pData, uint32_t dwLen, uint32_t dwWidth, uint32_t dwHigh) override;
    int Start(IHvRtmpPublishSink* pSink, uint32_t dwAVType) override;
    int Stop() override;

    IHvRtmpPublishSink* Sink() const { return m_sink; }

private:
    FakeCore& m_core;
    IHvRtmpPublishSink* m_sink;
};

// The live player: the facade with every virtual operation recorded and
// answered from the script; OpenSpeakerQuick gives a FakePublisher it owns.
class FakeLivePlayer final : public CLivePlayerWrapper {
public:
    FakeLivePlayer(FakeCore& core, uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                   const std::string& strAlbAddress, int nVideoRawType, int nAudioType, uint8_t bIsMobile,
                   const std::string& strCacheDir, uint8_t bDocBySWF, uint8_t bDocPageAsData);
    ~FakeLivePlayer() override;
    static void* operator new(std::size_t size);
    static void operator delete(void* storage);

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
    void ClearIdcId() override;
    IHvRtmpPublish* OpenSpeakerQuick(IHvRtmpPublishSink* pSink, int nVideoSendType, uint32_t dwAVType) override;
    void CloseSpeakerQuick() override;

    IRtmpPlayerSink* Sink() const { return m_sink; }
    FakePublisher* Publisher() const { return m_publisher; }

private:
    int Record(const char* method, std::vector<std::string> args = {});

    FakeCore& m_core;
    IRtmpPlayerSink* m_sink = nullptr;
    FakePublisher* m_publisher = nullptr;
};

}  // namespace hvfake

#endif
