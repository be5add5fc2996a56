// The module XML of the signalling live players (HTTP and HLS): the `module`
// and `ems` elements that reach them over the signalling channel, inside
// live segments and in the annotation file, turned into state changes and
// sink calls; the document page cache those elements drive; and the "send/"
// messages the players write back. EMS types go through the room's one EMS
// handler; what differs per player is its ILiveXmlPlayer.
#ifndef HALVIC_OFFLINEPLAY_LIVEXMLMODULES_H
#define HALVIC_OFFLINEPLAY_LIVEXMLMODULES_H

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "emsmessages.h"

class TiXmlElement;

// The time stamp of an element that came without one.
inline constexpr uint32_t kNoXmlTimeStamp = 0xFFFFFFFFu;
// Downloaded pages kept before the oldest is dropped.
inline constexpr size_t kPageHistoryLimit = 50;

struct LiveJoinResult {
    std::string result;  // "0" is success
    std::string sessionId;
    std::string userId;
    std::string streamUrl;
};

struct LiveRecordFile {
    std::string name;
    std::string duration;
    std::string newStream;
    std::string status;
    std::string fileSize;
};

struct LiveRecordFiles {
    std::string totalTime;
    std::string segDuration;
    std::string url;
    std::string backUrl;
    std::vector<LiveRecordFile> records;
};

// One document page file of the page cache.
struct PageFileInfo {
    bool prefetchOnly = false;
    std::string url;
    std::string fileName;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t timeStamp = 0;
    std::string slideXml;
    std::string localPagePath;
    std::string localSlidePath;
};

// What a signalling live player does with the modules besides the SDK's
// callbacks: its connection steps, its page and annotation downloads.
class ILiveXmlPlayer : public IEmsPlayer {
public:
    // `open`: the join answer.
    virtual void OnXmlJoinResult(const LiveJoinResult& inResult) = 0;
    // `recordfiles`: the live segments to download.
    virtual void OnXmlRecordFiles(const LiveRecordFiles& inFiles) = 0;
    // ems `close`: the class is over; leave once the queued media played.
    virtual void OnXmlClose() = 0;
    // Whether the player has left already (an ejection then changes nothing).
    virtual bool XmlHasLeft() const = 0;
    // Starts the one page download (GET with 10 retries from byte 0) of
    // inUrl; its end comes back through CLiveXmlModules::OnPageDownloadEnd.
    // False when no request could be made.
    virtual bool StartPageDownload(const std::string& inUrl) = 0;
    // Starts the download of the join's annotation file; its end comes back
    // through CLiveXmlModules::OnAnnotationFileEnd.
    virtual void StartAnnotationDownload() = 0;

protected:
    ~ILiveXmlPlayer() = default;
};

// The two signalling channels read the same vocabulary a little apart: the
// HLS player receives EMS elements only inside an `ems` module, reports
// screen sharing from `videoparam` alone, shows no pages, reports only
// changed user counts, tells public chat by its `groupid` and hears "pause"
// and "resume".
enum class LiveXmlDialect { kHttp, kHls };

// The dispatcher with its page cache and the module state it keeps (video
// on/off, public ids). Lives on the core thread with its player.
class CLiveXmlModules {
public:
    explicit CLiveXmlModules(ILiveXmlPlayer& ioPlayer, LiveXmlDialect inDialect = LiveXmlDialect::kHttp);
    CLiveXmlModules(const CLiveXmlModules&) = delete;
    CLiveXmlModules& operator=(const CLiveXmlModules&) = delete;

    // Dispatches one element; inData (the text it came from) only goes into
    // log lines.
    void HandleXmlData(const std::string& inData, const TiXmlElement& inElement, uint32_t inTimeStamp);
    // Every top-level element of a signalling text, first to last; false when
    // the text holds no element.
    bool HandleXmlText(const std::string& inText, uint32_t inTimeStamp);

    // The player's reset: video counts as stopped (the current video type stays).
    void Reset() { m_videoStopped = true; }
    // A join: the annotation file is fetched when its first page is shown.
    void ArmAnnotationDownload() { m_annotationDue = true; }
    // Where pages and slides are stored (with its trailing separator) and the
    // address the page file names are appended to.
    void SetDataFolder(const std::string& inFolder) { m_dataFolder = inFolder; }
    void SetRecordBaseUrl(const std::string& inUrl) { m_recordBaseUrl = inUrl; }

    // The end of the page download started last: 0 is success.
    void OnPageDownloadEnd(int inResult, const std::string& inBody);
    void OnAnnotationFileEnd(int inResult, const std::string& inBody);
    bool PageDownloadRunning() const { return m_downloading; }

    uint32_t PublicChatId() const { return m_publicChatId; }
    uint32_t PublicAskId() const { return m_publicAskId; }
    const std::deque<PageFileInfo>& DownloadList() const { return m_downloadList; }
    const std::deque<PageFileInfo>& HistoryList() const { return m_historyList; }
    const std::string& CurrentPage() const { return m_currentPage; }

private:
    void HandleModule(const std::string& inData, const TiXmlElement& inModule, uint32_t inTimeStamp);
    void HandleEms(const std::string& inData, const TiXmlElement& inEms, uint32_t inTimeStamp);
    void OnVideoParam(const std::string& inType);
    void OnScreenShare(const std::string& inIsAs);
    void OnDocument(const std::string& inData, const TiXmlElement& inModule, uint32_t inTimeStamp);
    void OnFetchPage(const std::string& inDocId, const std::string& inPageId);
    void QueuePage(PageFileInfo inPage, const char* inCreateError);
    void HandlePageData(PageFileInfo& ioPage, bool inWriteSlide);
    bool IsKnownPage(const std::string& inFileName) const;

    ILiveXmlPlayer& m_player;
    const LiveXmlDialect m_dialect;
    bool m_videoStopped = true;
    std::string m_screenShare = "false";
    uint32_t m_userCount = 0xFFFFFFFFu;
    std::string m_videoType = "video";
    uint32_t m_publicChatId = 0;
    uint32_t m_publicAskId = 0;
    std::deque<PageFileInfo> m_downloadList;
    std::deque<PageFileInfo> m_historyList;
    std::string m_currentPage;
    bool m_downloading = false;
    bool m_annotationDue = false;
    std::string m_dataFolder;
    std::string m_recordBaseUrl;
};

// The element printed back as text by the XML library's printer (four
// spaces per level, a line break after each line).
std::string PrintXmlElement(const TiXmlElement& inElement);

// The "send/" messages: "send/" + conference id (URL-encoded) +
// "?sessionid=" + session id + "&data=" + one module document.
std::string LiveFocusMessage(const std::string& inConfId, const std::string& inSessionId, uint32_t inStatusWord);
std::string LiveRollCallStatusMessage(const std::string& inConfId, const std::string& inSessionId,
                                      uint32_t inStatusWord);
std::string LiveRollCall2AckMessage(const std::string& inConfId, const std::string& inSessionId, uint64_t inUserId,
                                    const std::string& inDestId, time_t inNow);
// The chat messages alone carry their XML URL-encoded. inUserName is the
// plain name (escaped here); inChatId this user's chat id.
struct LiveChatLine {
    std::string userName;
    uint32_t chatId = 0;
    uint64_t userId = 0;
    std::string text;
    std::string richText;
};
std::string LivePrivateChatMessage(const std::string& inConfId, const std::string& inSessionId,
                                   uint32_t inTargetUserId, const LiveChatLine& inLine);
std::string LiveGroupChatMessage(const std::string& inConfId, const std::string& inSessionId, uint32_t inPublicChatId,
                                 const LiveChatLine& inLine);
std::string LiveQuestionMessage(const std::string& inConfId, const std::string& inSessionId, uint64_t inUserId,
                                const std::string& inQuestionId, const std::string& inUserName,
                                const std::string& inText);
// The HLS player's chat line: the text XML-escaped in place of a CDATA
// section, no group attributes, the XML as it stands.
std::string LiveHlsChatMessage(const std::string& inConfId, uint32_t inSessionId, bool inToAll, uint32_t inTarget,
                               const LiveChatLine& inLine);
std::string LiveVoteMessage(const std::string& inConfId, const std::string& inSessionId, const std::string& inVoteXml);

#endif
