/*
 * Collects a lecture's chat history over HTTP and turns it into one XML file. Init posts page 1;
 * each reply comes back to OnRequestEnd, which passes the text to ParseReply and then either posts
 * the next page or calls Finish. Kept messages gather in one TinyXML document across pages, and
 * Finish writes it out and tells the sink. The service URL and the two ids at the top are
 * process-wide values behind a mutex, apart from any CVodChat object, which gets its own through
 * Init.
 */
#include "tinyxmlparse.h"
#include "vodchat.h"

#include <strings.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "datapackage.h"
#include "logwrapper.h"
#include "util.h"

namespace {

// Guards the three values below as one set, so a reader never sees the URL of one call with the
// ids of another.
std::mutex s_chatInfoMutex;
std::string s_chatURL;
int64_t s_chatSiteID = 0;
int64_t s_chatUserID = 0;

// Seconds of the reply, broken down as UTC and read back as local time: the
// record XML's start and end times are read the same way, so both sides of
// the comparison carry the same offset.
int64_t ReplyTime(const char* text)
{
    // Text that is not a number reads as 0, so such a message lands near the epoch instead of
    // raising an error.
    time_t seconds = static_cast<time_t>(std::strtoll(text, nullptr, 10));
    struct tm parts {};
    if (!gmtime_r(&seconds, &parts))
        return 0;
    // In a zone eight hours ahead of UTC, a reply of 1000000 becomes 971200. The span given to
    // Init must carry the same shift, or messages fall out of it.
    return static_cast<int64_t>(mktime(&parts));
}

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    // fclose stands first in the condition so the file is closed after a short write too; its own
    // failure counts, as buffered bytes may reach the disk only then.
    ok = std::fclose(fp) == 0 && ok;
    return ok;
}

}  // namespace

int SetChatDownloadInfo(const std::string& strURL, int64_t llSiteID, int64_t llUserID)
{
    {
        std::lock_guard<std::mutex> guard(s_chatInfoMutex);
        s_chatURL = strURL;
        s_chatSiteID = llSiteID;
        s_chatUserID = llUserID;
    }
    UC_INFO_TRACE("SetChatDownloadInfo,strURL_" << strURL << ",llSiteID=" << static_cast<long long>(llSiteID)
                                                << ",llUserID=" << static_cast<long long>(llUserID));
    return RV_OK;
}

void GetChatDownloadInfo(std::string& strURL, int64_t& llSiteID, int64_t& llUserID)
{
    std::lock_guard<std::mutex> guard(s_chatInfoMutex);
    strURL = s_chatURL;
    llSiteID = s_chatSiteID;
    llUserID = s_chatUserID;
}

CVodChat::CVodChat() : m_doc(std::make_unique<TiXmlDocument>()) {}

CVodChat::~CVodChat() = default;

// The sink is kept as a plain pointer and must live until OnChatGetEnd. A post refused at once
// calls it from inside Init, which still returns RV_OK, so the caller's state has to be ready
// beforehand.
int CVodChat::Init(const std::string& strURL, const std::string& strConfID, uint64_t llUserID, uint64_t llSiteID,
                   const std::string& strSavePath, int64_t llStartTime, int64_t llEndTime, IVodChatGetSink* pSink)
{
    m_strURL = strURL;
    m_strConfID = strConfID;
    m_llUserID = llUserID;
    m_llSiteID = llSiteID;
    m_strSavePath = strSavePath;
    m_llStartTime = llStartTime;
    m_llEndTime = llEndTime;
    m_pSink = pSink;
    m_nPage = 1;
    m_bDone = false;
    m_bFinished = false;
    m_request = CreateHttpRequest();
    UC_INFO_TRACE("CVodChat::Init strURL=" << strURL << " strID=" << strConfID << " llUserID="
                                           << static_cast<unsigned long long>(llUserID) << " llSiteID="
                                           << static_cast<unsigned long long>(llSiteID) << " this=" << this);
    SendRequest();
    return RV_OK;
}

// Reads m_nPage at the time of the call, so the page must be advanced before the next SendRequest.
// The buffer limits the body to kMaxBody bytes.
std::string CVodChat::BuildRequestBody() const
{
    // The conference id comes from the caller: escaped so it cannot change the document.
    std::string confID;
    XmlEscape(m_strConfID, confID);
    char body[kMaxBody + 1];
    std::snprintf(body, sizeof body,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><chatHistory live=\"false\" confid=\"%s\" "
                  "userid=\"%llu\" siteid=\"%llu\" page=\"%d\"/>",
                  confID.c_str(), static_cast<unsigned long long>(m_llUserID),
                  static_cast<unsigned long long>(m_llSiteID), m_nPage);
    return body;
}

int CVodChat::SendRequest()
{
    const std::string body = BuildRequestBody();
    UC_INFO_TRACE("CVodChat::SendRequest post data buf=" << body);
    if (!m_request)
        return RV_ERROR_NOT_READY;
    CDataPackage package(static_cast<uint32_t>(body.size()), body.data(), 0, static_cast<uint32_t>(body.size()));
    int rv = m_request->Post(m_strURL, package, this, kRetry);
    if (RV_FAILED(rv)) {
        UC_WARNING_TRACE("CVodChat::SendRequest, can't post, rv=" << rv << " this=" << this);
        Finish();
    }
    return rv;
}

void CVodChat::OnRequestEnd(int inResult, IHttpRequest* /*inRequest*/, CDataPackage& inData)
{
    const std::string body = inData.FlattenPackage();
    UC_INFO_TRACE("CVodChat::OnRequestEnd rv=" << inResult << " data len=" << static_cast<unsigned>(body.size())
                                               << " this=" << this);
    // A reply after the end is dropped, so it cannot alter the saved document.
    if (m_bFinished)
        return;
    // A failed request ends the run, but Finish still saves the pages folded in so far.
    if (inResult != RV_OK) {
        Finish();
        return;
    }
    if (!ParseReply(body)) {
        Finish();
        return;
    }
    // Tested after parsing, so page 1000 is still kept and only page 1001 is never asked for.
    if (m_nPage >= kMaxPages) {
        UC_WARNING_TRACE("CVodChat::OnRequestEnd, too many pages, page=" << m_nPage << " this=" << this);
        Finish();
        return;
    }
    ++m_nPage;
    SendRequest();
}

bool CVodChat::ParseReply(const std::string& strBody)
{
    TiXmlDocument reply;
    ParseXmlText(reply, strBody, TIXML_DEFAULT_ENCODING);
    TiXmlElement* response = reply.FirstChildElement("chatHistoryResponse");
    TiXmlElement* chatlist = response ? response->FirstChildElement("chatlist") : nullptr;
    if (!chatlist) {
        UC_WARNING_TRACE("CVodChat::OnRequestEnd,wrong info=" << strBody);
        m_bDone = true;
        return false;
    }
    const char* more = chatlist->Attribute("more");
    // A missing "more" counts as more to come; then an empty page, a message past the span or the
    // page limit ends the run.
    if (more && strcasecmp(more, "true") != 0)
        m_bDone = true;

    TiXmlElement* chat = chatlist->FirstChildElement("chat");
    // A page without messages has nothing further to offer.
    if (!chat)
        m_bDone = true;
    // The open group lives for one page only, so messages of the same second on two pages end up
    // in two groups.
    TiXmlElement* group = nullptr;
    int64_t groupLimit = 0;
    for (; chat; chat = chat->NextSiblingElement("chat")) {
        const char* time = chat->Attribute("time");
        const char* sender = chat->Attribute("sender");
        const char* senderId = chat->Attribute("senderId");
        const char* text = chat->GetText();
        if (!time || !sender || !senderId || !text)
            continue;
        const int64_t t = ReplyTime(time);
        if (t < m_llStartTime)
            continue;
        // Stopping here relies on messages arriving in ascending time; an early one is merely
        // skipped, a late one ends the whole fetch.
        if (t > m_llEndTime) {
            m_bDone = true;
            break;
        }
        // Created with the first kept message, so a null m_pModule means there is nothing to save.
        // The document owns the element; m_pModule only points into it.
        if (!m_pModule) {
            m_doc->LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
            auto* module = new TiXmlElement("module");
            module->SetAttribute("name", "chat");
            m_pModule = static_cast<TiXmlElement*>(m_doc->LinkEndChild(module));
        }
        auto* ems = new TiXmlElement("ems");
        ems->SetAttribute("type", "chat");
        ems->SetAttribute("group", "1");
        ems->SetAttribute("sender", sender);
        ems->SetAttribute("senderId", senderId);
        auto* content = new TiXmlText(text);
        content->SetCDATA(true);
        ems->LinkEndChild(content);
        if (!group) {
            group = new TiXmlElement("chat");
            // Seconds from the lecture's start: with a start of 1000, a message at 1075 gives
            // "75".
            group->SetAttribute("timestamp", std::to_string(t - m_llStartTime).c_str());
            groupLimit = t + 1;
        }
        group->LinkEndChild(ems);
        // Tested after linking, so the message that passes the limit still joins the group it
        // closes. For times 10, 11, 12 and 13, the group of 10 has limit 11, takes 11 and 12, and
        // 13 opens the next.
        if (groupLimit < t) {
            m_pModule->LinkEndChild(group);
            group = nullptr;
        }
    }
    // The last group is still unlinked when the loop ends or breaks; without this its messages
    // would be lost.
    if (group)
        m_pModule->LinkEndChild(group);
    return !m_bDone;
}

std::string CVodChat::DocumentText() const
{
    if (!m_pModule)
        return {};
    // Compact: whitespace round the CDATA would become part of the message.
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    m_doc->Accept(&printer);
    return printer.CStr();
}

// The flag is set before the sink is called, so a nested call returns at once. The sink gets the
// path even when no message was kept and no file was written.
void CVodChat::Finish()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    m_bDone = true;
    if (m_pModule && !WriteText(m_strSavePath, DocumentText()))
        UC_WARNING_TRACE("CVodChat::Finish, can't save the chat file, path=" << m_strSavePath << " this=" << this);
    if (m_pSink)
        m_pSink->OnChatGetEnd(m_strSavePath);
}
