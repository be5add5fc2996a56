/*
 * Turns the XML messages of a live class into calls on the player and its sink, and builds the
 * messages sent back to the room. Incoming text is parsed by HandleXmlText, split by element in
 * HandleXmlData and sent on to HandleModule or HandleEms, with the dialect deciding which forms
 * are accepted. Document pages go through a download queue that runs one transfer at a time, and
 * the player's end reports move it on. Pages are matched by file name across the queue, the
 * history and the current page, so both ways of asking for a page must spell its name alike. The
 * message builders at the end are free functions that use none of this state.
 */
#include "livexmlmodules.h"

#include <cinttypes>
#include <cstdio>
#include <cstdarg>
#include <cstring>

#include "logwrapper.h"
#include "roomdata.h"
#include "roomxml.h"
#include "rtmpplayersink.h"
#include "tinyxmlparse.h"
#include "util.h"

namespace {

using namespace roomxml;

// A time stamp as the log lines show it: "none" reads 0.
uint32_t Logged(uint32_t inTimeStamp) { return inTimeStamp == kNoXmlTimeStamp ? 0 : inTimeStamp; }

// Page and slide files live directly in the data folder: a name that could
// leave it, or name it, is refused.
bool IsOneFileNameSegment(const std::string& inName)
{
    // A NUL is refused because fopen would end the path there. The ".." test matches anywhere in
    // the name, so "a..b.swf" is refused as well.
    return !inName.empty() && inName.find('/') == std::string::npos && inName.find('\0') == std::string::npos &&
           inName.find("..") == std::string::npos;
}

// Returns true if all bytes were written and the close succeeded. outOpened lets the caller log a
// failed open apart from a failed write. Opening with "wb" empties an existing file first, so its
// old content is gone even if the write then fails.
bool WriteWholeFile(const std::string& inPath, const std::string& inBytes, bool& outOpened)
{
    FILE* file = std::fopen(inPath.c_str(), "wb");
    outOpened = file != nullptr;
    if (!file)
        return false;
    // An empty body skips fwrite and counts as success, leaving a file of zero length.
    const size_t written = inBytes.empty() ? 0 : std::fwrite(inBytes.data(), 1, inBytes.size(), file);
    // fclose flushes what stdio still buffers, so a full disk may show up here first; its result
    // is therefore part of success.
    const bool closed = std::fclose(file) == 0;
    return written == inBytes.size() && closed;
}

std::string SlideFileName(const std::string& inPageName)
{
    static const std::string kSwf = ".swf";
    // The size test must come first: for a name shorter than four characters the unsigned
    // subtraction would wrap and compare would throw. "7_2.swf" becomes "7_2.xml".
    if (inPageName.size() >= kSwf.size() && inPageName.compare(inPageName.size() - kSwf.size(), kSwf.size(), kSwf) == 0)
        return inPageName.substr(0, inPageName.size() - kSwf.size()) + ".xml";
    return inPageName;
}

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Ends in "data=", so whatever the caller appends becomes that parameter's value. The conference
// id is URL-encoded here, while the session id is inserted as given.
std::string SendPrefix(const std::string& inConfId, const std::string& inSessionId)
{
    return "send/" + UrlEncoded(inConfId) + "?sessionid=" + inSessionId + "&data=";
}

std::string Escaped(const std::string& inText)
{
    std::string out;
    XmlEscape(inText, out);
    return out;
}

// Lets GCC and Clang check the arguments against the format string. GCC does not take the
// attribute after the parameter list of a definition, hence the separate declaration.
std::string Formatted(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));

std::string Formatted(const char* inFormat, ...)
{
    va_list args;
    va_start(args, inFormat);
    // The first vsnprintf uses up args, so the second pass needs its own copy, taken before the
    // measuring call.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, inFormat, args);
    va_end(args);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // The extra byte in the size is for the terminator, which lands on the string's own closing
    // null. After a format error size is negative, this step is skipped and the result is empty.
    if (size > 0)
        std::vsnprintf(out.data(), out.size() + 1, inFormat, again);
    va_end(again);
    return out;
}

// Closes the ems and module elements, so the head put in front of it must leave exactly these two
// open.
std::string ChatBody(const LiveChatLine& inLine)
{
    return CDataSection(inLine.text) + "<richtext>" + CDataSection(inLine.richText) + "</richtext></ems></module>";
}

}  // namespace

// The text is printed from the parsed tree, so its spacing and quoting can differ from the bytes
// received.
std::string PrintXmlElement(const TiXmlElement& inElement)
{
    TiXmlPrinter printer;
    inElement.Accept(&printer);
    return printer.Str();
}

CLiveXmlModules::CLiveXmlModules(ILiveXmlPlayer& ioPlayer, LiveXmlDialect inDialect)
    : m_player(ioPlayer), m_dialect(inDialect)
{
}

// Handles the top-level elements in document order. False means that the text did not parse or
// held no element; an unknown element is logged and still gives true. The elements belong to doc,
// so nothing may keep a pointer to them after the return.
bool CLiveXmlModules::HandleXmlText(const std::string& inText, uint32_t inTimeStamp)
{
    TiXmlDocument doc;
    const TiXmlElement* element = ParseXmlText(doc, inText) ? doc.FirstChildElement() : nullptr;
    if (!element)
        return false;
    for (; element; element = element->NextSiblingElement())
        HandleXmlData(inText, *element, inTimeStamp);
    return true;
}

// inData is the raw text and serves the error lines; the content is read from inElement. A bare
// ems element is accepted in the HTTP dialect, while in the HLS dialect it comes wrapped in a
// module named "ems".
void CLiveXmlModules::HandleXmlData(const std::string& inData, const TiXmlElement& inElement, uint32_t inTimeStamp)
{
    const std::string name = inElement.ValueStr();
    if (name == "module")
        HandleModule(inData, inElement, inTimeStamp);
    else if (name == "ems" && m_dialect == LiveXmlDialect::kHttp)
        HandleEms(inData, inElement, inTimeStamp);
    else
        UC_ERROR_TRACE(m_player.EmsLogName() << "::HandleXmlData unknow element:" << name << " metaData:" << inData);
}

// Picks the branch by the module's name. Some names occur twice, and there the HLS branch must
// stay ahead of the general one, which tests the name alone. The sink may be null, so it is
// checked before use, while the state kept for later comparison is updated without it.
void CLiveXmlModules::HandleModule(const std::string& inData, const TiXmlElement& inModule, uint32_t inTimeStamp)
{
    const char* who = m_player.EmsLogName();
    const std::string name = Attr(inModule, "name");
    if (name == "null")
        return;
    UC_INFO_TRACE(who << "::HandleXmlData module " << name << " TimeStamp=" << Logged(inTimeStamp));
    IRtmpPlayerSink* sink = m_player.EmsSink();
    // The named child, or null after the module's ERROR line.
    auto child = [&](const char* inChild, const char* inWhat) -> const TiXmlElement* {
        const TiXmlElement* found = inModule.FirstChildElement(inChild);
        if (!found)
            UC_ERROR_TRACE(who << "::HandleXmlData module " << inWhat << " get " << inChild << " fail,data:" << inData);
        return found;
    };
    if (name == "open") {
        const TiXmlElement* join = inModule.FirstChildElement("JoinResult");
        LiveJoinResult result;
        // Without a JoinResult child the four fields stay empty and the player is still told, so
        // its handler has to cope with an empty result.
        if (join)
            result = {Attr(*join, "result"), Attr(*join, "sessionid"), Attr(*join, "userid"), Attr(*join, "streamurl")};
        UC_INFO_TRACE(who << "::HandleXmlData module open result=" << result.result << " sessionid=***"
                      << " userid=" << result.userId << " streamurl=" << result.streamUrl << " data:" << inData);
        m_player.OnXmlJoinResult(result);
    } else if (name == "recordfiles") {
        const TiXmlElement* files = child("recordfiles", "recordfiles");
        if (!files)
            return;
        LiveRecordFiles list{Attr(*files, "totaltime"), Attr(*files, "segduration"), Attr(*files, "url"),
                             Attr(*files, "backurl"), {}};
        for (const TiXmlElement* record = files->FirstChildElement("record"); record;
             record = record->NextSiblingElement("record")) {
            list.records.push_back({Attr(*record, "name"), Attr(*record, "duration"), Attr(*record, "newstream"),
                                    Attr(*record, "status"), Attr(*record, "filesize")});
        }
        UC_INFO_TRACE(who << "::HandleXmlData module recordfiles totaltime=" << list.totalTime
                      << " segduration=" << list.segDuration << " backurl=" << list.backUrl
                      << " records=" << list.records.size());
        m_player.OnXmlRecordFiles(list);
    } else if (name == "ems" && m_dialect == LiveXmlDialect::kHls) {
        if (const TiXmlElement* ems = child("ems", "ems"))
            HandleEms(inData, *ems, inTimeStamp);
    } else if (name == "videoparam" && m_dialect == LiveXmlDialect::kHls) {
        // This dialect tells a shared screen by isas="true" or "false" on a child named
        // videoparam. The general branch further down reads a type from a child named video
        // instead.
        if (const TiXmlElement* video = child("videoparam", "videoparam")) {
            UC_INFO_TRACE(who << "::HandleXmlData module videoparam isas=" << Attr(*video, "isas")
                          << " width=" << Attr(*video, "width") << " height=" << Attr(*video, "height"));
            OnScreenShare(Attr(*video, "isas"));
        }
    } else if (name == "document" && m_dialect == LiveXmlDialect::kHls) {
        UC_WARNING_TRACE(who << "::HandleXmlData module document todo ...");
    } else if (name == "videoparam") {
        if (const TiXmlElement* video = child("video", "videoparam")) {
            UC_INFO_TRACE(who << "::HandleXmlData module videoparam type=" << Attr(*video, "type")
                          << " width=" << Attr(*video, "width") << " height=" << Attr(*video, "height")
                          << " vod=" << Attr(*video, "vod"));
            OnVideoParam(Attr(*video, "type"));
        }
    } else if (name == "document") {
        OnDocument(inData, inModule, inTimeStamp);
    } else if (name == "document action") {
        if (const TiXmlElement* command = child("command", "document action")) {
            UC_INFO_TRACE(who << "::HandleXmlData module document action type=" << Attr(*command, "type"));
            if (sink)
                sink->OnAnimationStep(static_cast<int32_t>(Long(Attr(*command, "frameIdx"))));
        }
    } else if (name == "annotation") {
        for (const TiXmlElement* command = inModule.FirstChildElement("command"); command;
             command = command->NextSiblingElement("command")) {
            const std::string text = PrintXmlElement(*command);
            if (text.empty())
                continue;
            UC_INFO_TRACE(who << "::HandleXmlData module annotation timestamp=" << Logged(inTimeStamp));
            // The pointer leads into a string local to this loop pass, so it must not be kept
            // after the call. The time stamp is passed unconverted: for a downloaded annotation
            // file the sink gets kNoXmlTimeStamp, although the log line shows 0.
            if (sink)
                sink->OnAnnotation(inTimeStamp, text.c_str());
        }
    } else if (name == "livetext") {
        if (const TiXmlElement* item = child("LiveTextItem", "livetext")) {
            if (sink)
                sink->OnLiveText(Attr(*item, "lang"), OwnText(*item));
        }
    } else if (name == "lottery") {
        if (const TiXmlElement* lottery = child("lottery", "lottery")) {
            if (sink)
                sink->OnLottery(U32(Attr(*lottery, "cmd")), Attr(*lottery, "info"));
        }
    } else if (name == "qa") {
        const TiXmlElement* qa = child("qa", "qa");
        const TiXmlElement* question = qa ? qa->FirstChildElement("question") : nullptr;
        // A missing qa was already logged by child(), so this line covers a qa without a question
        // and a message gets one error line, not two.
        if (qa && !question)
            UC_ERROR_TRACE(who << "::HandleXmlData module qa get question fail,data:" << inData);
        if (!question || !sink)
            return;
        const std::string id = Attr(*question, "id");
        if (Attr(*question, "removed") == "true") {
            UC_INFO_TRACE(who << "::HandleXmlData module qa cancle id=" << id);
            // A withdrawn question is reported by its id with the last argument true; the texts
            // are empty and the numbers 0.
            sink->OnQa(id, "", "", "", "", "", 0, 0, 0, true);
            return;
        }
        // A question without an answer is still reported, with empty answer fields and answer time
        // 0. The answer id is empty here in both cases, unlike the history entries below, which
        // pass on their own answerid.
        const TiXmlElement* answer = qa->FirstChildElement("answer");
        const std::string answerText = answer ? OwnText(*answer) : std::string();
        const std::string answerUser = answer ? Attr(*answer, "user") : std::string();
        const uint32_t answerTime = answer ? U32(Attr(*answer, "timestamp")) : 0;
        sink->OnQa(id, OwnText(*question), Attr(*question, "user"), "", answerText, answerUser,
                   static_cast<uint32_t>(U64(Attr(*question, "timestamp"))), answerTime,
                   static_cast<int64_t>(U64(Attr(*question, "questionownerid"))), false);
    } else if (name == "qahistroy") {
        for (const TiXmlElement* qa = inModule.FirstChildElement("qa"); qa && sink; qa = qa->NextSiblingElement("qa")) {
            sink->OnQa(Attr(*qa, "id"), Attr(*qa, "question"), Attr(*qa, "questionowner"), Attr(*qa, "answerid"),
                       Attr(*qa, "answer"), Attr(*qa, "answerowner"),
                       static_cast<uint32_t>(U64(Attr(*qa, "questiontimestamp"))),
                       U32(Attr(*qa, "qaanswertimestamp")), static_cast<int64_t>(U64(Attr(*qa, "questionownerid"))),
                       false);
        }
    } else if (name == "vote") {
        UC_INFO_TRACE(who << "::HandleXmlData module vote ");
        // The sink gets the whole module element as XML, wrapper included, and not a child of it.
        if (sink)
            sink->OnVote(PrintXmlElement(inModule));
    } else if (name == "usernum") {
        if (const TiXmlElement* count = child("usernum", "usernum")) {
            const uint32_t num = U32(Attr(*count, "num"));
            // The HTTP dialect reports each count received, otherwise just a change: in HLS, after
            // 20 another 20 is silent and 21 is reported.
            const bool report = m_dialect == LiveXmlDialect::kHttp || num != m_userCount;
            m_userCount = num;
            if (report && sink)
                sink->OnOnlineNum(num);
        }
    } else if (name == "layout") {
        if (const TiXmlElement* layout = child("layout", "layout")) {
            if (sink)
                sink->OnModuleFocus(U32(Attr(*layout, "type")));
        }
    } else {
        UC_ERROR_TRACE(who << "::HandleXmlData unknow moduleName:" << name << " metaData:" << inData);
    }
}

// Follows two separate states, whether video is stopped and which stream is shown, and calls the
// sink on a change. From running video, "no" gives OnVideoEnd, and a following "as" gives
// OnVideoBegin and then OnScreenStatus(1). "no" leaves the stream type alone, so "video" after it
// resumes without a screen report.
void CLiveXmlModules::OnVideoParam(const std::string& inType)
{
    IRtmpPlayerSink* sink = m_player.EmsSink();
    if (inType == "no" && !m_videoStopped) {
        m_videoStopped = true;
        if (sink)
            sink->OnVideoEnd();
    } else if ((inType == "video" || inType == "as") && m_videoStopped) {
        m_videoStopped = false;
        if (sink)
            sink->OnVideoBegin();
    }
    // "as" names the shared-screen stream.
    if (inType == "video" && m_videoType == "as") {
        m_videoType = "video";
        if (sink)
            sink->OnScreenStatus(0);
    } else if (inType == "as" && m_videoType == "video") {
        m_videoType = "as";
        if (sink)
            sink->OnScreenStatus(1);
    }
}

// A report needs a flip between the exact words: "false" then "true" gives OnScreenStatus(1),
// "true" then "false" gives 0, and a repeat gives nothing.
void CLiveXmlModules::OnScreenShare(const std::string& inIsAs)
{
    IRtmpPlayerSink* sink = m_player.EmsSink();
    if (sink && m_screenShare == "true" && inIsAs == "false")
        sink->OnScreenStatus(0);
    else if (sink && m_screenShare == "false" && inIsAs == "true")
        sink->OnScreenStatus(1);
    m_screenShare = inIsAs;
}

// Types that concern the player's own state or its pages are handled here; the rest go to the
// shared HandleEmsElement in the last branch, and an error is logged if that does not know them
// either. A type added here is therefore taken away from the shared handler.
void CLiveXmlModules::HandleEms(const std::string& inData, const TiXmlElement& inEms, uint32_t inTimeStamp)
{
    const char* who = m_player.EmsLogName();
    const std::string type = Attr(inEms, "type");
    UC_INFO_TRACE(who << "::HandleXmlData ems " << type << " TimeStamp=" << Logged(inTimeStamp));
    if (type == "onResInfoNotify") {
        const TiXmlElement* info = inEms.FirstChildElement("ResourceInfo");
        if (!info) {
            UC_ERROR_TRACE(who << "::HandleXmlData ems onResInfoNotify get ResourceInfo fail,data:" << inData);
            return;
        }
        for (const TiXmlElement* resource = info->FirstChildElement("Resource"); resource;
             resource = resource->NextSiblingElement("Resource")) {
            // The two ids are stored for later use without telling the sink; other resources are
            // passed over.
            const std::string name = Attr(*resource, "name");
            if (name == "PUBLIC_CHAT_ID")
                m_publicChatId = U32(Attr(*resource, "value"));
            else if (name == "PUBLIC_ASK_ID")
                m_publicAskId = U32(Attr(*resource, "value"));
        }
    } else if (type == "onRosterInfolist") {
        // The first list found wins, so a message with both a history and a notify list delivers
        // the history. RosterInfoDisable is a last resort in the HLS dialect.
        const TiXmlElement* list = inEms.FirstChildElement("RosterInfoHistroy");
        if (!list)
            list = inEms.FirstChildElement("RosterInfoNotify");
        if (!list && m_dialect == LiveXmlDialect::kHls)
            list = inEms.FirstChildElement("RosterInfoDisable");
        if (!list) {
            UC_ERROR_TRACE(who << "::HandleXmlData ems onRosterInfolist get RosterInfoHistroy or RosterInfoNotify fail,data:"
                           << inData);
            return;
        }
        UC_INFO_TRACE(who << "::HandleXmlData ems onRosterInfolist rosterlocation=" << Attr(*list, "rosterlocation"));
        if (IRtmpPlayerSink* sink = m_player.EmsSink())
            DeliverRosterList(*sink, *list);
    } else if (type == "close") {
        m_player.OnXmlClose();
    } else if ((type == "ejectUser" || type == "ejectdup") && m_player.XmlHasLeft()) {
        // An eject that comes once the player has left is dropped silently. While XmlHasLeft() is
        // false the test fails and the type reaches the shared handler in the last branch.
        return;
    } else if (type == "fetchPage" && m_dialect == LiveXmlDialect::kHls) {
        UC_WARNING_TRACE(who << "::HandleXmlData ems fetchPage todo ...");
    } else if (type == "fetchPage") {
        OnFetchPage(Attr(inEms, "docId"), Attr(inEms, "pageId"));
    } else if ((type == "pause" || type == "resume") && m_dialect == LiveXmlDialect::kHls) {
        // "resume" gives OnPublish(true) and "pause" gives OnPublish(false). In the HTTP dialect
        // both types go on to the shared handler.
        if (IRtmpPlayerSink* sink = m_player.EmsSink())
            sink->OnPublish(type == "resume");
    } else if (type == "RoleStatus" || (type == "webvoice" && m_dialect == LiveXmlDialect::kHls)) {
        // Known types with nothing to do: returning here keeps them away from the shared handler
        // and from the error line for unknown types.
        return;
    } else {
        // The dialects mark a group message differently: HLS by a groupid that is not empty,
        // otherwise by group="1", the value LiveGroupChatMessage also writes.
        const bool isGroup = m_dialect == LiveXmlDialect::kHls ? !Attr(inEms, "groupid").empty()
                                                                : Attr(inEms, "group") == "1";
        const EmsOrigin origin{U32(Attr(inEms, "senderid")), 0, isGroup, true};
        if (!HandleEmsElement(m_player, inEms, origin))
            UC_ERROR_TRACE(who << "::HandleXmlData unknow emsType:" << type << " metaData:" << inData);
    }
}

// Covers pages waiting or in transfer as well as finished ones. A page whose history entry has
// been trimmed counts as unknown and can be fetched again.
bool CLiveXmlModules::IsKnownPage(const std::string& inFileName) const
{
    for (const auto* list : {&m_downloadList, &m_historyList}) {
        for (const PageFileInfo& page : *list) {
            if (page.fileName == inFileName)
                return true;
        }
    }
    return false;
}

// Shows a page, by one of four ways. The current page is ignored; one still in the queue is shown
// when its download ends; one in the history is shown at once; a new one is queued.
void CLiveXmlModules::OnDocument(const std::string& inData, const TiXmlElement& inModule, uint32_t inTimeStamp)
{
    const char* who = m_player.EmsLogName();
    const std::string type = Attr(inModule, "type");
    if (type == "close") {
        UC_INFO_TRACE(who << "::HandleXmlData module document type=" << type);
        return;
    }
    const TiXmlElement* page = inModule.FirstChildElement("page");
    if (!page) {
        UC_ERROR_TRACE(who << "::HandleXmlData module document get page fail,data:" << inData);
        return;
    }
    const std::string fileName = Attr(*page, "content");
    UC_INFO_TRACE(who << "::HandleXmlData module document page type=" << Attr(*page, "type") << " content="
                  << fileName << " speedup=" << Attr(*page, "speedup") << " step=" << Attr(*page, "step"));
    if (fileName == m_currentPage)
        return;
    // Has to come before queueing, because the name is later appended to m_dataFolder to form the
    // path that is written.
    if (!IsOneFileNameSegment(fileName)) {
        UC_ERROR_TRACE(who << "::HandleXmlData module document page name is not a file name, dropped");
        return;
    }
    const TiXmlElement* slide = page->FirstChildElement("slide");
    PageFileInfo asked;
    asked.fileName = fileName;
    asked.width = U32(Attr(*page, "width"));
    asked.height = U32(Attr(*page, "height"));
    asked.timeStamp = inTimeStamp;
    asked.slideXml = slide ? PrintXmlElement(*slide) : std::string();
    // A prefetched entry knows its name and URL but no size, time stamp or slide. This fills them
    // in and clears prefetchOnly, which makes OnPageDownloadEnd show the page. The URL and any
    // local path are kept.
    auto takeAsked = [&asked](PageFileInfo& ioEntry) {
        ioEntry.prefetchOnly = false;
        ioEntry.timeStamp = asked.timeStamp;
        ioEntry.width = asked.width;
        ioEntry.height = asked.height;
        ioEntry.slideXml = asked.slideXml;
    };
    for (PageFileInfo& entry : m_downloadList) {
        if (entry.fileName == fileName) {
            if (entry.prefetchOnly)
                takeAsked(entry);
            // A queued page that was already asked for keeps the time stamp and size of its first
            // request.
            return;
        }
    }
    for (PageFileInfo& entry : m_historyList) {
        if (entry.fileName == fileName) {
            // Must be read before takeAsked clears it. A prefetched page has no slide file yet, so
            // its first showing writes one; a later showing reuses the stored path.
            const bool prefetched = entry.prefetchOnly;
            if (prefetched)
                takeAsked(entry);
            HandlePageData(entry, prefetched);
            return;
        }
    }
    QueuePage(std::move(asked), "::HandleXmlData CreateHttpRequest dowonload page error");
}

// Fetches a page ahead of its use without showing it. Document "5" and page "2" give "5_2.swf",
// which has to equal the content name of the later document module, or the page is downloaded a
// second time.
void CLiveXmlModules::OnFetchPage(const std::string& inDocId, const std::string& inPageId)
{
    const std::string fileName = inDocId + "_" + inPageId + ".swf";
    if (!IsOneFileNameSegment(fileName)) {
        UC_ERROR_TRACE(m_player.EmsLogName() << "::HandleXmlData ems fetchPage name is not a file name, dropped");
        return;
    }
    if (IsKnownPage(fileName))
        return;
    PageFileInfo page;
    page.prefetchOnly = true;
    page.fileName = fileName;
    QueuePage(std::move(page), "::HandleXmlData CreateHttpRequest dowonload fetchPage error");
}

void CLiveXmlModules::QueuePage(PageFileInfo inPage, const char* inCreateError)
{
    // Trimming happens when a page is queued and not when one finishes, so the history can run
    // over the limit for a while. The oldest entry is forgotten, but its files stay on disk.
    if (m_historyList.size() > kPageHistoryLimit)
        m_historyList.pop_front();
    inPage.url = m_recordBaseUrl + inPage.fileName;
    m_downloadList.push_back(std::move(inPage));
    if (m_downloading)
        return;
    // Starts the front of the queue and not the page just added, since an older one may still wait
    // there after a failed start. If this start fails too, the entry stays and the next queued
    // page tries again.
    m_downloading = m_player.StartPageDownload(m_downloadList.front().url);
    if (!m_downloading)
        UC_ERROR_TRACE(m_player.EmsLogName() << inCreateError);
}

// The player must call this once for each download it started, because the result is taken to
// belong to the front of the queue. A failed download or write drops the page from the queue
// without a history entry, so a later request starts afresh, and the queue moves on either way.
void CLiveXmlModules::OnPageDownloadEnd(int inResult, const std::string& inBody)
{
    const char* who = m_player.EmsLogName();
    if (m_downloadList.empty()) {
        m_downloading = false;
        return;
    }
    PageFileInfo page = std::move(m_downloadList.front());
    m_downloadList.pop_front();
    if (inResult == 0) {
        const std::string path = m_dataFolder + page.fileName;
        bool opened = false;
        if (WriteWholeFile(path, inBody, opened)) {
            page.localPagePath = path;
            // The local path must be set before this call, which hands it to the sink.
            // m_downloading is still true here, so a page queued meanwhile just waits for the
            // start at the end.
            if (!page.prefetchOnly)
                HandlePageData(page, true);
            UC_INFO_TRACE(who << "::OnRequestEnd dowonload swf ok url: " << page.url);
            // Comes last because the move empties page, which the lines above still read.
            // HandlePageData has by then filled in the slide path that a later showing from the
            // history needs.
            m_historyList.push_back(std::move(page));
        } else if (opened) {
            UC_ERROR_TRACE(who << "::OnRequestEnd, write file fail,filename:" << path);
        } else {
            UC_ERROR_TRACE(who << "::OnRequestEnd, open file fail,filename:" << path);
        }
    } else {
        UC_ERROR_TRACE(who << "::OnRequestEnd, http request page info failed, code = " << inResult
                       << "  url: " << page.url);
    }
    if (m_downloadList.empty()) {
        m_downloading = false;
        return;
    }
    m_downloading = m_player.StartPageDownload(m_downloadList.front().url);
    if (!m_downloading)
        UC_ERROR_TRACE(who << "::OnRequestEnd CreateHttpRequest dowonload page error");
}

// Delivers a page whose file is already on disk: slide file first, then the sink, then the current
// page. inWriteSlide is false for a page shown before, whose slide path is already stored.
void CLiveXmlModules::HandlePageData(PageFileInfo& ioPage, bool inWriteSlide)
{
    const char* who = m_player.EmsLogName();
    if (inWriteSlide) {
        // A page without a slide is reported with an empty slide path. A slide that cannot be
        // written is logged, and the page is still shown.
        if (ioPage.slideXml.empty()) {
            ioPage.localSlidePath.clear();
        } else {
            const std::string path = m_dataFolder + SlideFileName(ioPage.fileName);
            bool opened = false;
            if (WriteWholeFile(path, ioPage.slideXml, opened))
                ioPage.localSlidePath = path;
            else if (opened)
                UC_ERROR_TRACE(who << "::HandlePageData, write slide xml file fail,filename:" << path);
            else
                UC_ERROR_TRACE(who << "::HandlePageData, open slide xml file fail,filename:" << path);
        }
    }
    if (IRtmpPlayerSink* sink = m_player.EmsSink())
        sink->OnDocPageFileEx(ioPage.timeStamp, ioPage.localPagePath, ioPage.width, ioPage.height,
                              ioPage.localSlidePath);
    m_currentPage = ioPage.fileName;
    // The annotation file is requested after the page was reported, so the sink has a page before
    // the drawings arrive. Clearing the flag first keeps later pages from asking again.
    if (m_annotationDue) {
        m_annotationDue = false;
        UC_INFO_TRACE(who << "::HandlePageData, start dowonload anno.xml");
        m_player.StartAnnotationDownload();
    }
}

// Feeds the file's first top-level element through HandleXmlData as if it had come as a message,
// but without a time stamp. A failed download is logged and not retried here, as m_annotationDue
// is already cleared.
void CLiveXmlModules::OnAnnotationFileEnd(int inResult, const std::string& inBody)
{
    const char* who = m_player.EmsLogName();
    if (inResult != 0) {
        UC_ERROR_TRACE(who << "::OnRequestEnd, http dowonload anno.xml failed, code = " << inResult);
        return;
    }
    UC_INFO_TRACE(who << "::OnRequestEnd, http dowonload anno.xml ok");
    TiXmlDocument doc;
    const TiXmlElement* root = ParseXmlText(doc, inBody) ? doc.FirstChildElement() : nullptr;
    if (!root) {
        UC_ERROR_TRACE(who << "::OnRequestEnd XML get FirstChildElement fail,data:" << inBody);
        return;
    }
    HandleXmlData(inBody, *root, kNoXmlTimeStamp);
}

std::string LiveFocusMessage(const std::string& inConfId, const std::string& inSessionId, uint32_t inStatusWord)
{
    // The status number is the one variable part of this XML, so nothing in it needs escaping.
    return SendPrefix(inConfId, inSessionId) +
           Formatted("%s<module name='ems'><focus userstatus='%u' /></module>", kXmlHead, inStatusWord);
}

std::string LiveRollCallStatusMessage(const std::string& inConfId, const std::string& inSessionId,
                                      uint32_t inStatusWord)
{
    return SendPrefix(inConfId, inSessionId) +
           Formatted("%s<module name='ems'><rollcall userstatus='%u' /></module>", kXmlHead, inStatusWord);
}

std::string LiveRollCall2AckMessage(const std::string& inConfId, const std::string& inSessionId, uint64_t inUserId,
                                    const std::string& inDestId, time_t inNow)
{
    // The destination id stands in a quoted attribute and must be escaped. The temporary string
    // lives until the full expression ends, so its c_str() holds through the call. printf has no
    // format for time_t, hence the cast to long.
    return SendPrefix(inConfId, inSessionId) +
           Formatted("%s<module name=\"rollCall2Ack\"><ems type=\"rollCall2Ack\" senderId=\"%" PRIu64
                     "\" destid=\"%s\" time=\"%ld\" /></module>",
                     kXmlHead, inUserId, Escaped(inDestId).c_str(), static_cast<long>(inNow));
}

std::string LivePrivateChatMessage(const std::string& inConfId, const std::string& inSessionId,
                                   uint32_t inTargetUserId, const LiveChatLine& inLine)
{
    // senderid carries the 32-bit chat id and senderId the 64-bit user id; XML names are
    // case-sensitive, so these are two attributes. The module's userid is the receiver, not the
    // sender.
    const std::string xml = Formatted("%s<module name=\"chat\" userid=\"%u\"><ems type=\"chat\" group=\"0\" "
                                      "sender=\"%s\" senderid=\"%u\" senderId=\"%" PRIu64 "\">",
                                      kXmlHead, inTargetUserId, Escaped(inLine.userName).c_str(), inLine.chatId,
                                      inLine.userId) +
                            ChatBody(inLine);
    // Encoding the finished XML keeps an "&" or "#" in the chat text from ending the data
    // parameter early.
    return SendPrefix(inConfId, inSessionId) + UrlEncoded(xml);
}

std::string LiveGroupChatMessage(const std::string& inConfId, const std::string& inSessionId, uint32_t inPublicChatId,
                                 const LiveChatLine& inLine)
{
    // The public chat id is passed twice on purpose, for the module's userid and for groupid; the
    // arguments must keep the order of the format string.
    const std::string xml = Formatted("%s<module name=\"groupchat\" userid=\"%u\"><ems type=\"chat\" group=\"1\" "
                                      "groupid=\"%u\" sender=\"%s\" senderid=\"%u\" senderId=\"%" PRIu64 "\">",
                                      kXmlHead, inPublicChatId, inPublicChatId, Escaped(inLine.userName).c_str(),
                                      inLine.chatId, inLine.userId) +
                            ChatBody(inLine);
    return SendPrefix(inConfId, inSessionId) + UrlEncoded(xml);
}

std::string LiveQuestionMessage(const std::string& inConfId, const std::string& inSessionId, uint64_t inUserId,
                                const std::string& inQuestionId, const std::string& inUserName,
                                const std::string& inText)
{
    // The id and the name are escaped because they stand in attributes, while the question text is
    // element content and goes into a CDATA section.
    return SendPrefix(inConfId, inSessionId) +
           Formatted("%s<module name=\"qa\" userid=\"%" PRIu64 "\"><qamsg id=\"%s\" name=\"%s\">", kXmlHead, inUserId,
                     Escaped(inQuestionId).c_str(), Escaped(inUserName).c_str()) +
           CDataSection(inText) + "</qamsg></module>";
}

std::string LiveHlsChatMessage(const std::string& inConfId, uint32_t inSessionId, bool inToAll, uint32_t inTarget,
                               const LiveChatLine& inLine)
{
    // inToAll changes the module name alone; inTarget goes into userid in both cases. The sender
    // is given by the 64-bit id without a chat id, and the plain text is escaped while the rich
    // text uses CDATA.
    return SendPrefix(inConfId, std::to_string(inSessionId)) +
           Formatted("%s<module name=\"%s\" userid=\"%u\"><ems type=\"chat\" sender=\"%s\" senderId=\"%" PRIu64 "\">",
                     kXmlHead, inToAll ? "groupchat" : "chat", inTarget, Escaped(inLine.userName).c_str(),
                     inLine.userId) +
           Escaped(inLine.text) + "<richtext>" + CDataSection(inLine.richText) + "</richtext></ems></module>";
}

// The vote XML is appended unchanged, with no XML head and no escaping, so the caller must pass it
// complete and ready to send.
std::string LiveVoteMessage(const std::string& inConfId, const std::string& inSessionId, const std::string& inVoteXml)
{
    return SendPrefix(inConfId, inSessionId) + inVoteXml;
}
