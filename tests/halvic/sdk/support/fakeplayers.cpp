/*
 * Records each call on a fake through FakeCore::Answer and returns the result scripted for it.
 * Play, Downlod, Start and Join also keep the sink that scripted steps call later. Deleting a fake
 * runs its destructor, which records "Destroyed", and then its operator delete, which builds a
 * tombstone of the same interface in the old storage. A call through a stale pointer thus reaches
 * the tombstone, which reports it to the current core. The storage is freed when that core goes,
 * or at once if there is none.
 */
#include "fakeplayers.h"

#include <new>
#include <utility>

#include "resultcode.h"

namespace hvfake {
namespace {

// A uint8_t is promoted to int here, so a flag of 1 is recorded as "1" and not as a control
// character.
template <class Number>
std::string Num(Number value)
{
    return std::to_string(value);
}

// Every call on a tombstone is a call on a destroyed fake.
int Stale(const char* object, const char* method)
{
    // Without a core there is nobody to report to, and the caller just gets the error result.
    if (FakeCore* core = FakeCore::Current())
        core->Fail(std::string("call ") + method + " on a destroyed fake " + object);
    return RV_ERROR_WRONG_STATUS;
}

// Destroyed-again storage gets its tombstone back: it stays buried.
template <class Dead>
void Redelete(void* storage, const char* object)
{
    // Reached when a stale pointer is deleted: the tombstone's destructor has already run, so
    // after the report a new one is built for the next stale call. Nothing is freed here, because
    // the core still lists the storage and will release it.
    Stale(object, "delete");
    new (storage) Dead();
}

// Puts a tombstone into a deleted fake's storage and buries it; with no core
// left the storage is simply freed.
template <class Dead>
void BuryAs(void* storage)
{
    // Called from a fake's operator delete, after its destructor, so the storage holds no object
    // any more and can be filled again or freed.
    FakeCore* core = FakeCore::Current();
    if (!core) {
        ::operator delete(storage);
        return;
    }
    new (storage) Dead();
    // Ends the tombstone by calling its destructor and the global operator delete. A plain delete
    // expression would go through the class's own operator delete, which reports a misuse and
    // rebuilds the tombstone. The lambda captures nothing, as Bury takes a plain function pointer.
    core->Bury(storage, [](void* grave) {
        static_cast<Dead*>(grave)->~Dead();
        ::operator delete(grave);
    });
}

// Derives from the same interface as the fake it replaces, so a virtual call through an old
// interface pointer lands in these overrides. A method added to the interface needs one here too,
// or stale calls to it go unreported.
class DeadOfflinePlayer final : public IOfflinePlayer {
public:
    static void operator delete(void* storage) { Redelete<DeadOfflinePlayer>(storage, "player"); }
    int Play(const std::string&, IOfflinePlayerSink*, uint8_t, const std::string&, const std::string&, int64_t,
             uint8_t, const std::string&) override
    {
        return Stale("player", "Play");
    }
    int Pause() override { return Stale("player", "Pause"); }
    int Resume() override { return Stale("player", "Resume"); }
    int Stop() override { return Stale("player", "Stop"); }
    int Seek1(uint32_t) override { return Stale("player", "Seek1"); }
    int SpeedPlay(uint32_t) override { return Stale("player", "SpeedPlay"); }
    int CloseVideo(uint8_t) override { return Stale("player", "CloseVideo"); }
};

class DeadDownload final : public IDownloadService {
public:
    static void operator delete(void* storage) { Redelete<DeadDownload>(storage, "download"); }
    // The arguments, the sink included, are ignored: a stale call must not start anything.
    int Downlod(const char*, const char*, const char*, IDownloadSink*) override
    {
        return Stale("download", "Downlod");
    }
    int Stop() override { return Stale("download", "Stop"); }
};

class DeadPublisher final : public IHvRtmpPublish {
public:
    // Runs for a second delete through a stale pointer; the first delete went to the fake's own
    // operator delete.
    static void operator delete(void* storage) { Redelete<DeadPublisher>(storage, "publisher"); }
    int SendAudio(const uint8_t*, uint32_t) override { return Stale("publisher", "SendAudio"); }
    int SendVideo(const uint8_t*, uint32_t, uint32_t, uint32_t) override { return Stale("publisher", "SendVideo"); }
    int Start(IHvRtmpPublishSink*, uint32_t) override { return Stale("publisher", "Start"); }
    int Stop() override { return Stale("publisher", "Stop"); }
};

class DeadLivePlayer final : public CLivePlayerWrapper {
public:
    // This base takes constructor arguments, unlike the three interfaces above, so it gets zeros
    // and empty strings. The overrides below use none of them.
    DeadLivePlayer() : CLivePlayerWrapper(0, 0, std::string(), std::string(), 0, 0, 0, std::string(), 0, 0) {}
    static void operator delete(void* storage) { Redelete<DeadLivePlayer>(storage, "live player"); }
    int Join(IRtmpPlayerSink*, int, const std::string&, const std::string&, const std::string&, uint8_t,
             int) override
    {
        return Stale("live player", "Join");
    }
    int SwitchRate(int) override { return Stale("live player", "SwitchRate"); }
    int Leave(int) override { return Stale("live player", "Leave"); }
    int ChatToAll(const std::string&, const std::string&) override { return Stale("live player", "ChatToAll"); }
    int Chat(const std::string&, const std::string&, int64_t) override { return Stale("live player", "Chat"); }
    int Question(const std::string&, const std::string&) override { return Stale("live player", "Question"); }
    int VoteSubmit(const std::string&) override { return Stale("live player", "VoteSubmit"); }
    int CloseAudio(uint8_t) override { return Stale("live player", "CloseAudio"); }
    int CloseVideo(uint8_t) override { return Stale("live player", "CloseVideo"); }
    int HandleInvite(int, uint8_t) override { return Stale("live player", "HandleInvite"); }
    int HandleRollCall(uint8_t) override { return Stale("live player", "HandleRollCall"); }
    int HandUp(uint8_t) override { return Stale("live player", "HandUp"); }
    int DownloadShareFile(const std::string&, const std::string&) override
    {
        return Stale("live player", "DownloadShareFile");
    }
    int SetIdcId(const std::string&) override { return Stale("live player", "SetIdcId"); }
    // Void methods have no result to give back, but the call is still reported.
    void ClearIdcId() override { Stale("live player", "ClearIdcId"); }
    IHvRtmpPublish* OpenSpeakerQuick(IHvRtmpPublishSink*, int, uint32_t) override
    {
        // Null is also what a living fake gives for a refused speaker, so callers meet a result
        // they must handle anyway.
        Stale("live player", "OpenSpeakerQuick");
        return nullptr;
    }
    void CloseSpeakerQuick() override { Stale("live player", "CloseSpeakerQuick"); }
    void OnPublishInit(int, uint8_t) override { Stale("live player", "OnPublishInit"); }
    void OnPublishLeave(int) override { Stale("live player", "OnPublishLeave"); }
    void OnPublishReconnecting() override { Stale("live player", "OnPublishReconnecting"); }
};

// A tombstone is built in the storage of its fake and must fit into it. A member added to a
// tombstone, or taken from a fake, can break this, and the build then stops here.
static_assert(sizeof(DeadOfflinePlayer) <= sizeof(FakeOfflinePlayer));
static_assert(sizeof(DeadDownload) <= sizeof(FakeDownload));
static_assert(sizeof(DeadPublisher) <= sizeof(FakePublisher));
static_assert(sizeof(DeadLivePlayer) <= sizeof(FakeLivePlayer));

}  // namespace

// The recorded player.

FakeOfflinePlayer::~FakeOfflinePlayer()
{
    // Tests can look for "Destroyed" among the calls, for example to check the order against Stop.
    // Forget then clears the core's pointer, so later steps for this player find no sink.
    m_core.Answer({"player", "Destroyed", {}});
    m_core.Forget(this);
}

void* FakeOfflinePlayer::operator new(std::size_t size)
{
    // Allocates with the global operator, to match the global operator delete with which BuryAs
    // and the graves free the storage.
    return ::operator new(size);
}

void FakeOfflinePlayer::operator delete(void* storage)
{
    BuryAs<DeadOfflinePlayer>(storage);
}

int FakeOfflinePlayer::Play(const std::string& strFileName, IOfflinePlayerSink* pSink, uint8_t bDocByData,
                            const std::string& strRecordID, const std::string& strID, int64_t llHostid,
                            uint8_t bAudioOnly, const std::string& strCdnList)
{
    // The sink is kept even if a scripted result makes Play fail, and it is not among the recorded
    // arguments.
    m_sink = pSink;
    return m_core.Answer({"player", "Play",
                          {strFileName, Num(bDocByData), strRecordID, strID, Num(llHostid), Num(bAudioOnly),
                           strCdnList}});
}

// No playing state is kept: these calls are recorded in whatever order they come. Stop leaves the
// sink in place, so a scripted step can still call it afterwards.
int FakeOfflinePlayer::Pause() { return m_core.Answer({"player", "Pause", {}}); }
int FakeOfflinePlayer::Resume() { return m_core.Answer({"player", "Resume", {}}); }
int FakeOfflinePlayer::Stop() { return m_core.Answer({"player", "Stop", {}}); }
int FakeOfflinePlayer::Seek1(uint32_t dwTimeStamp) { return m_core.Answer({"player", "Seek1", {Num(dwTimeStamp)}}); }

int FakeOfflinePlayer::SpeedPlay(uint32_t nSpeedStep)
{
    return m_core.Answer({"player", "SpeedPlay", {Num(nSpeedStep)}});
}

int FakeOfflinePlayer::CloseVideo(uint8_t bClose) { return m_core.Answer({"player", "CloseVideo", {Num(bClose)}}); }

// The download service.

FakeDownload::~FakeDownload()
{
    // Checked in the destructor, while the sink call that led here is still under way and the
    // depth is above zero.
    if (m_core.InDownloadSink())
        m_core.Fail("the download object was destroyed inside its sink's callback");
    m_core.Answer({"download", "Destroyed", {}});
    m_core.Forget(this);
}

void* FakeDownload::operator new(std::size_t size)
{
    return ::operator new(size);
}

void FakeDownload::operator delete(void* storage)
{
    // From here on the old pointer leads to a tombstone, so a late Stop is reported instead of
    // touching freed memory.
    BuryAs<DeadDownload>(storage);
}

int FakeDownload::Downlod(const char* strURL, const char* strSaveFile, const char* strDownloadID,
                          IDownloadSink* pSink)
{
    m_sink = pSink;
    // Text turns a null argument into "<null>", so a test can tell it from an empty one.
    return m_core.Answer({"download", "Downlod", {Text(strURL), Text(strSaveFile), Text(strDownloadID)}});
}

int FakeDownload::Stop() { return m_core.Answer({"download", "Stop", {}}); }

// The microphone publisher.

FakePublisher::~FakePublisher()
{
    // There is no Forget here: the core keeps no pointer to the publisher but asks the live player
    // for it, and that one must drop its own pointer when it deletes the publisher.
    m_core.Answer({"publisher", "Destroyed", {}});
}

void* FakePublisher::operator new(std::size_t size)
{
    return ::operator new(size);
}

void FakePublisher::operator delete(void* storage)
{
    BuryAs<DeadPublisher>(storage);
}

int FakePublisher::SendAudio(const uint8_t* pData, uint32_t dwLen)
{
    // Copies the bytes during the call, so the sender may reuse its buffer at once. Answer takes
    // the lock, which allows calls from a capture thread.
    return m_core.Answer({"publisher", "SendAudio", {Bytes(pData, dwLen)}});
}

int FakePublisher::SendVideo(const uint8_t* pData, uint32_t dwLen, uint32_t dwWidth, uint32_t dwHigh)
{
    // The length is not recorded by itself; it is the size of the recorded bytes.
    return m_core.Answer({"publisher", "SendVideo", {Bytes(pData, dwLen), Num(dwWidth), Num(dwHigh)}});
}

int FakePublisher::Start(IHvRtmpPublishSink* pSink, uint32_t dwAVType)
{
    // Replaces the sink kept so far, so scripted publisher steps go to the one given here.
    m_sink = pSink;
    return m_core.Answer({"publisher", "Start", {Num(dwAVType)}});
}

int FakePublisher::Stop() { return m_core.Answer({"publisher", "Stop", {}}); }

// The live player.

FakeLivePlayer::FakeLivePlayer(FakeCore& core, uint64_t llSiteID, uint64_t llUserID, const std::string& strUserName,
                               const std::string& strAlbAddress, int nVideoRawType, int nAudioType,
                               uint8_t bIsMobile, const std::string& strCacheDir, uint8_t bDocBySWF,
                               uint8_t bDocPageAsData)
    : CLivePlayerWrapper(llSiteID, llUserID, strUserName, strAlbAddress, nVideoRawType, nAudioType, bIsMobile,
                         strCacheDir, bDocBySWF, bDocPageAsData),
      m_core(core)
{
}

FakeLivePlayer::~FakeLivePlayer()
{
    // The publisher belongs to the live player and goes first, so its "Destroyed" is recorded
    // before the live player's. With no speaker open the pointer is null and the delete does
    // nothing.
    delete m_publisher;
    Record("Destroyed");
    m_core.Forget(this);
}

void* FakeLivePlayer::operator new(std::size_t size)
{
    return ::operator new(size);
}

void FakeLivePlayer::operator delete(void* storage)
{
    BuryAs<DeadLivePlayer>(storage);
}

int FakeLivePlayer::Record(const char* method, std::vector<std::string> args)
{
    // Sets the object name "live" in one place; CallsTo and SetResult must use the same name to
    // find these calls.
    return m_core.Answer({"live", method, std::move(args)});
}

int FakeLivePlayer::Join(IRtmpPlayerSink* pSink, int nServiceType, const std::string& strConfID,
                         const std::string& strConfName, const std::string& strUserAppData, uint8_t bUseHttp,
                         int nRate)
{
    // Kept before the result is known, so sink steps can run even for a Join that was scripted to
    // fail, for example to deliver an error.
    m_sink = pSink;
    return Record("Join", {Num(nServiceType), strConfID, strConfName, strUserAppData, Num(bUseHttp), Num(nRate)});
}

int FakeLivePlayer::SwitchRate(int nRate) { return Record("SwitchRate", {Num(nRate)}); }
int FakeLivePlayer::Leave(int nReason) { return Record("Leave", {Num(nReason)}); }

int FakeLivePlayer::ChatToAll(const std::string& strContent, const std::string& strRichtext)
{
    return Record("ChatToAll", {strContent, strRichtext});
}

int FakeLivePlayer::Chat(const std::string& strContent, const std::string& strRichtext, int64_t llReceiverID)
{
    return Record("Chat", {strContent, strRichtext, Num(llReceiverID)});
}

int FakeLivePlayer::Question(const std::string& strQuestionID, const std::string& strContent)
{
    return Record("Question", {strQuestionID, strContent});
}

// The submitted XML is the single argument, at index 0, where the vote panel tests read it.
int FakeLivePlayer::VoteSubmit(const std::string& strVote) { return Record("VoteSubmit", {strVote}); }
int FakeLivePlayer::CloseAudio(uint8_t bClose) { return Record("CloseAudio", {Num(bClose)}); }
int FakeLivePlayer::CloseVideo(uint8_t bClose) { return Record("CloseVideo", {Num(bClose)}); }

int FakeLivePlayer::HandleInvite(int nType, uint8_t bAccept)
{
    return Record("HandleInvite", {Num(nType), Num(bAccept)});
}

int FakeLivePlayer::HandleRollCall(uint8_t bAccept) { return Record("HandleRollCall", {Num(bAccept)}); }
int FakeLivePlayer::HandUp(uint8_t bUp) { return Record("HandUp", {Num(bUp)}); }

int FakeLivePlayer::DownloadShareFile(const std::string& strUrl, const std::string& strLocalPath)
{
    return Record("DownloadShareFile", {strUrl, strLocalPath});
}

int FakeLivePlayer::SetIdcId(const std::string& strIdcId) { return Record("SetIdcId", {strIdcId}); }
// Returns nothing, so a result scripted for it has no effect; only the record remains.
void FakeLivePlayer::ClearIdcId() { Record("ClearIdcId"); }

// A scripted non-zero result refuses the speaker; an open one is given again.
IHvRtmpPublish* FakeLivePlayer::OpenSpeakerQuick(IHvRtmpPublishSink* pSink, int nVideoSendType, uint32_t dwAVType)
{
    // The attempt is recorded before the refusal, and a refusal leaves an already open publisher
    // as it is.
    if (Record("OpenSpeakerQuick", {Num(nVideoSendType), Num(dwAVType)}) != RV_OK)
        return nullptr;
    // Only the first open creates a publisher with pSink. Opening again returns the same object
    // and does not use the new sink.
    if (!m_publisher)
        m_publisher = new FakePublisher(m_core, pSink);
    return m_publisher;
}

void FakeLivePlayer::CloseSpeakerQuick()
{
    Record("CloseSpeakerQuick");
    // The pointer is cleared so that the destructor does not delete the publisher a second time
    // and the next open makes a new one. Closing without an open speaker is just recorded.
    delete m_publisher;
    m_publisher = nullptr;
}

}  // namespace hvfake
