// The RTMP live player's documents: the page table (one download per page),
// the page list of the stream's page switches with their annotations, and
// the document step of the media pump that shows them in step with the
// media.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docpage.h"
#include "lecturepath.h"
#include "liveports.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "rtmpplayer.h"
#include "rtmpplayersink.h"
#include "timesource.h"
#include "util.h"

namespace {

constexpr char kAnimationPrefix[] = "animation:";

// "animation:" followed by a decimal number: the step; else false.
bool ReadAnimationStep(const std::string& strText, int32_t& nStep)
{
    // A sign may follow the prefix, but a digit must come next, so "animation:-2" gives -2 while
    // "animation:" and "animation: 2" are refused. Text after the digits is ignored:
    // "animation:3abc" gives 3.
    const size_t prefix = sizeof(kAnimationPrefix) - 1;
    if (strText.compare(0, prefix, kAnimationPrefix) != 0 || strText.size() == prefix)
        return false;
    const char* digits = strText.c_str() + prefix;
    if (*digits == '-' || *digits == '+')
        ++digits;
    if (*digits < '0' || *digits > '9')
        return false;
    nStep = static_cast<int32_t>(std::strtol(strText.c_str() + prefix, nullptr, 10));
    return true;
}

}  // namespace

// The name is the key in m_pageTable as well as the last part of the URL, so HandleEmsPage and
// OnImageData must both build it here to find the same entry. Document 7, page 3 gives "7_3.png",
// or "7_3.swf" when m_bDocBySWF is set.
std::string CRtmpPlayer::PageName(uint32_t dwDocID, uint32_t dwPageID) const
{
    return std::to_string(dwDocID) + "_" + std::to_string(dwPageID) + (m_bDocBySWF ? ".swf" : ".png");
}

std::string CRtmpPlayer::PageUrl(const std::string& strName) const
{
    return "http://" + LiveHttpHost(m_strPageHost) + "/pddata/" + UrlEncoded(m_strConfID) + "/" + strName +
           "?uid=" + std::to_string(m_llUserID);
}

// The end() position of m_curPage means that no page has been shown yet. It has to be set again
// along with the clear, because PushDocument would otherwise step on from an erased item.
void CRtmpPlayer::ResetDocState()
{
    m_pageList.clear();
    m_curPage = m_pageList.end();
    m_bDocClosePending = false;
    m_pageTable.clear();
}

// Starts or repeats the download of one page, then trims the page list. It adds nothing to the
// list itself; OnImageData does that afterwards and learns of a failure by finding no table entry.
void CRtmpPlayer::HandleEmsPage(uint32_t dwDocID, uint32_t dwPageID)
{
    const std::string strName = PageName(dwDocID, dwPageID);
    const std::string strUrl = PageUrl(strName);
    UC_INFO_TRACE("CRtmpPlayer::HandleEmsPage,url=" << strUrl << " this=" << static_cast<const void*>(this));
    if (!IsLectureFileName(strName))
        return;
    // The lookup inserts an empty entry for a new name, which is why the pointer is filled right
    // after it and the entry is erased again when Fetch fails. The reference is dead after that
    // erase.
    std::shared_ptr<CDocPage>& page = m_pageTable[strName];
    if (!page)
        page = std::make_shared<CDocPage>(strUrl, strName, m_strCacheDir);
    if (page->Fetch() != RV_OK) {
        m_pageTable.erase(strName);
        return;
    }
    // Trimming down to three leaves room for the item OnImageData is about to append. With five
    // items and the third one current, the first two go and the current page becomes the oldest.
    // Annotations still waiting on an erased item go with it.
    while (m_pageList.size() >= 4) {
        auto oldest = m_pageList.begin();
        // The current page must stay: m_curPage points at it, and PushDocument continues from
        // there. While playback lags like this the list may grow past four.
        if (oldest == m_curPage) {
            UC_INFO_TRACE("CRtmpPlayer::HandleEmsPage, lag at " << oldest->page->GetName()
                          << " this=" << static_cast<const void*>(this));
            break;
        }
        // The pointer is copied first because the erase destroys the item that holds it.
        std::shared_ptr<CDocPage> left = oldest->page;
        m_pageList.erase(oldest);
        // A page that left the list keeps only its cache file.
        if (left)
            left->SaveData();
    }
}

// Queues a page switch for PushDocument. The sender's dwTimeStamp is only logged; the moment of
// showing comes from the local play timeline. A page already in the table is reused without a new
// download unless it has failed.
void CRtmpPlayer::OnImageData(uint32_t dwWidth, uint32_t dwHeight, uint32_t dwDocID, uint32_t dwPageID,
                              uint32_t dwTimeStamp, const std::string& strSlideInfo)
{
    UC_INFO_TRACE("CRtmpPlayer::OnImageData, at " << GetTickCount() << " " << dwTimeStamp << " " << dwDocID << " "
                  << dwPageID << " this=" << static_cast<const void*>(this));
    const std::string strName = PageName(dwDocID, dwPageID);
    const uint32_t dwStamp = GetStampForNewItem();
    auto found = m_pageTable.find(strName);
    if (found == m_pageTable.end() || !found->second || found->second->IsFailed()) {
        HandleEmsPage(dwDocID, dwPageID);
        // The search is repeated because HandleEmsPage may have inserted the entry or erased it.
        found = m_pageTable.find(strName);
    }
    if (found == m_pageTable.end() || !found->second)
        return;  // the page could not be started: nothing to show
    const std::string strSlideInfoPath = m_strCacheDir + strName + ".xml";
    if (m_bDocBySWF && !strSlideInfo.empty()) {
        // The page's own effects only: a switch back to the page writes them anew.
        if (FILE* file = std::fopen(strSlideInfoPath.c_str(), "wb")) {
            std::fwrite(strSlideInfo.data(), 1, strSlideInfo.size(), file);
            std::fclose(file);
        } else {
            UC_ERROR_TRACE("CRtmpPlayer::OnImageData, cannot write " << strSlideInfoPath
                           << " this=" << static_cast<const void*>(this));
        }
    }
    PageItem item;
    item.dwTimeStamp = dwStamp;
    item.dwHeight = dwHeight;
    item.dwWidth = dwWidth;
    item.page = found->second;
    item.strSlideInfoPath = strSlideInfoPath;
    m_pageList.push_back(std::move(item));
}

// The text belongs to the newest queued page, not to the one on screen, so it cannot appear before
// the page it was drawn on. With no page queued it is dropped.
void CRtmpPlayer::OnAnnotation(const std::string& strText, uint32_t /*dwTimeStamp*/)
{
    if (m_pageList.empty()) {
        UC_ERROR_TRACE("CRtmpPlayer::OnAnnotation, no page, drop anno this=" << static_cast<const void*>(this));
        return;
    }
    PageItem& newest = m_pageList.back();
    UC_INFO_TRACE("CRtmpPlayer::OnAnnotation, anno attach to " << newest.page->GetName()
                  << " this=" << static_cast<const void*>(this));
    // The result of the retry is not needed here: the annotation is queued either way, and
    // PushDocument fetches again while the current page is in the failed state.
    if (newest.page->IsFailed())
        newest.page->Fetch();
    const uint32_t dwStamp = GetStampForNewItem();
    UC_INFO_TRACE("CRtmpPlayer::OnAnnotation, add anno at " << GetTickCount() << " set to " << dwStamp
                  << " this=" << static_cast<const void*>(this));
    newest.annos.push_back(AnnoItem{dwStamp, strText});
}

// Animation steps travel as marked text in the annotation queue, which keeps them in order with
// the annotations around them. Step 3 becomes "animation:3", and PushDocument turns it back into
// OnAnimationStep(3).
void CRtmpPlayer::AddAnimationFrame(const std::string& strText, uint32_t dwTimeStamp)
{
    OnAnnotation(kAnimationPrefix + strText, dwTimeStamp);
}

void CRtmpPlayer::AddAnimationStep(int32_t nStep, uint32_t dwTimeStamp)
{
    AddAnimationFrame(std::to_string(nStep), dwTimeStamp);
}

// A document ID of 0 means close. Opening a document is reported at once and cancels a close that
// is still waiting. A delayed close loses its name: only the flag is kept, and PushDocument
// reports it with an empty string.
void CRtmpPlayer::OnDocumentSwitch(uint32_t /*dwFirst*/, uint32_t dwDocID, const std::string& strDocName)
{
    if (dwDocID != 0) {
        m_bDocClosePending = false;
        if (m_pSink)
            m_pSink->OnDocSwitch(dwDocID, strDocName);
        return;
    }
    // A close waits for the pages still queued before it.
    if (!m_pageList.empty()) {
        m_bDocClosePending = true;
        return;
    }
    if (m_pSink)
        m_pSink->OnDocSwitch(0, strDocName);
}

// Sends at most one page switch and one annotation per tick, judged against the play position that
// PushAudioVideo has just moved.
void CRtmpPlayer::PushDocument()
{
    if (!m_pSink)
        return;
    const uint32_t dwNow = m_dwPlayPos;
    auto reportClose = [this] {
        if (m_bDocClosePending) {
            // Cleared before the call, so one close is reported once.
            m_bDocClosePending = false;
            m_pSink->OnDocSwitch(0, std::string());
        }
    };
    if (m_pageList.empty()) {
        reportClose();
        return;
    }
    // Before the first page is shown the next one is the head of the list, afterwards the one
    // behind the current page.
    auto next = m_curPage == m_pageList.end() ? m_pageList.begin() : std::next(m_curPage);
    if (next == m_pageList.end()) {
        reportClose();
    } else if (next->dwTimeStamp <= dwNow) {
        CDocPage& page = *next->page;
        if (!m_bDocPageAsData && page.IsInFile()) {
            m_pSink->OnDocPageFileEx(next->dwTimeStamp, page.GetFilePath(), next->dwWidth, next->dwHeight,
                                     next->strSlideInfoPath);
        } else if (page.LoadData() != RV_OK) {
            page.Fetch();
            UC_INFO_TRACE("CRtmpPlayer::PushMedia, lagg page " << page.GetName()
                          << " this=" << static_cast<const void*>(this));
            // The page becomes current although nothing was shown, and its annotations are held
            // back. Waiting does not block the list: if the following page falls due first, that
            // one takes over and this one is not sent.
            next->bWaiting = true;
        } else {
            const std::string& bytes = page.TakeData();
            m_pSink->OnDocPageData(next->dwTimeStamp, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<uint32_t>(bytes.size()), next->dwWidth, next->dwHeight);
        }
        m_curPage = next;
    }
    if (m_curPage == m_pageList.end())
        return;
    PageItem& current = *m_curPage;
    // A late page is sent with its original stamp as soon as its data can be loaded.
    if (current.bWaiting && current.page->LoadData() == RV_OK) {
        UC_INFO_TRACE("CRtmpPlayer::PushMedia, page come" << current.page->GetName()
                      << " this=" << static_cast<const void*>(this));
        m_pSink->OnDocPageFileEx(current.dwTimeStamp, current.page->GetFilePath(), current.dwWidth, current.dwHeight,
                                 current.strSlideInfoPath);
        current.bWaiting = false;
    }
    if (current.page->IsFailed())
        current.page->Fetch();
    // Annotations wait until their page is out, then leave one per tick in order of arrival.
    if (!current.bWaiting && !current.annos.empty() && current.annos.front().dwTimeStamp <= dwNow) {
        const AnnoItem anno = current.annos.front();
        current.annos.pop_front();
        int32_t nStep = 0;
        if (ReadAnimationStep(anno.strText, nStep))
            m_pSink->OnAnimationStep(nStep);
        else
            m_pSink->OnAnnotation(anno.dwTimeStamp, anno.strText.c_str());
    }
}
