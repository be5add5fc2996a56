/*
 * Takes one document page from its address to a cache file and back into memory on demand. Fetch
 * arms a timer, the timer sends the request, and the answer is written to the file, after which
 * LoadData and SaveData move the bytes in and out of memory. The state decides what each call may
 * do, and one timer serves the download delay, the retries and the unloading. The failure counter
 * is shared by all pages of the process.
 */
#include "docpage.h"

#include <atomic>
#include <cstdio>

#include "datapackage.h"
#include "logredact.h"
#include "logwrapper.h"
#include "resultcode.h"

namespace {

// Shared by every page of every player: a run of failures anywhere leaves
// fewer retries to the next failing page; only giving a page up resets it.
std::atomic<uint32_t> g_retryCount{0};

}  // namespace

uint32_t CDocPage::RetryCount() { return g_retryCount.load(); }

void CDocPage::ResetRetryCount() { g_retryCount.store(0); }

CDocPage::CDocPage(const std::string& inUrl, const std::string& inName, const std::string& inCacheFolder)
    : m_strName(inName), m_strFilePath(inCacheFolder + inName), m_strUrl(inUrl)
{
}

CDocPage::~CDocPage()
{
    // The timer cancels itself; the last reference ends a running download.
    m_timer.Cancel();
    m_request = nullptr;
}

void CDocPage::ScheduleOnce(uint32_t inMs)
{
    m_timer.Cancel();
    m_timer.Schedule(this, CTimeValueWrapper::FromMsec(inMs), 1);
}

int CDocPage::Fetch()
{
    m_request = CreateHttpRequest();
    // A cached page needs no download; a failed one starts over from here.
    if (m_state != kFetching && m_state != kFailed)
        return RV_OK;
    m_timer.Cancel();
    m_state = kFetching;
    if (m_timer.Schedule(this, CTimeValueWrapper::FromMsec(kFetchDelayMs), 1) != RV_OK) {
        UC_ERROR_TRACE("CDocPage::Fetch, schedule timer failed " << m_strName);
        m_state = kFailed;
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

// The state tells what the timer was armed for: a page still being fetched sends its request, a
// loaded page that nobody took gives up its memory.
void CDocPage::OnTimer(CTimerWrapper* /*inTimer*/)
{
    if (m_state == kFetching) {
        if (!m_request || m_request->Get(m_strUrl, this, 0, 0) != RV_OK)
            UC_ERROR_TRACE("CDocPage::OnTimer, get failed " << UrlForLog(m_strUrl));
    } else if (m_state == kLoaded && !m_bTaken) {
        SaveData();
    }
}

void CDocPage::OnRequestEnd(int inResult, IHttpRequest* inRequest, CDataPackage& inData)
{
    (void)inRequest;
    if (inResult != RV_OK) {
        if (IsInFile()) {
            // The page is already cached: a late failure must not replace it.
            UC_WARNING_TRACE("CDocPage::OnRequestEnd, failed answer for a cached page kept " << m_strName);
            return;
        }
        UC_ERROR_TRACE("CDocPage::OnRequestEnd, fetch page failed " << UrlForLog(m_strUrl));
        // With a limit of 2, failures that find the counter at 0, 1 and 2 are retried; the next
        // one finds 3, gives its page up and sets the counter back to 0 for the others.
        if (g_retryCount.load() > kRetryLimit) {
            m_state = kFailed;
            g_retryCount.store(0);
        } else if (!m_timer.IsScheduled()) {
            ScheduleOnce(kFetchDelayMs);
            ++g_retryCount;
        }
        return;
    }
    m_strBuf = inData.FlattenPackage();
    m_dwLength = static_cast<uint32_t>(m_strBuf.size());
    if (Write2File() != RV_OK) {
        Clear();
        return;
    }
    m_state = kInFile;
    ScheduleOnce(kUnloadDelayMs);
    m_bTaken = false;
}

int CDocPage::LoadData()
{
    if (m_state == kLoaded)
        return RV_OK;
    if (m_state != kInFile)
        return RV_ERROR_FAILURE;
    const int rv = ReadFromFile();
    if (rv != RV_OK)
        Clear();
    return rv;
}

int CDocPage::SaveData()
{
    // Without a cache file the memory copy would be the only one, so it is not dropped.
    if (!IsInFile())
        return RV_ERROR_FAILURE;
    m_strBuf.clear();
    // Clearing a string keeps its capacity; this asks for the memory itself to be released.
    m_strBuf.shrink_to_fit();
    m_state = kInFile;
    return RV_OK;
}

// Marks the bytes as taken, which keeps the timer from unloading them. The reference is to the
// member itself, so its content changes with SaveData, Clear or a new answer.
const std::string& CDocPage::TakeData()
{
    m_bTaken = true;
    return m_strBuf;
}

int CDocPage::Write2File()
{
    FILE* file = std::fopen(m_strFilePath.c_str(), "wb");
    if (!file) {
        UC_ERROR_TRACE("CDocPage::Write2File, no such file or directory " << m_strFilePath);
        return RV_ERROR_FAILURE;
    }
    const size_t len = std::fwrite(m_strBuf.data(), 1, m_strBuf.size(), file);
    UC_ASSERTE_AS(UC_HERE, len == m_strBuf.length(), "len == m_strBuf.length()");
    std::fclose(file);
    return RV_OK;
}

int CDocPage::ReadFromFile()
{
    if (!IsInFile()) {
        UC_ASSERTE_AS(UC_HERE, false, "IsInFile()");
        return RV_ERROR_FAILURE;
    }
    FILE* file = std::fopen(m_strFilePath.c_str(), "rb");
    if (!file) {
        UC_ERROR_TRACE("CDocPage::ReadFromFile, no such file or directory " << m_strFilePath);
        return RV_ERROR_FAILURE;
    }
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        fileSize = std::ftell(file);
    // An empty file counts as unreadable, like a failed seek or a size of -1 from ftell. LoadData
    // then clears the page.
    if (fileSize <= 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return RV_ERROR_FAILURE;
    }
    m_strBuf.assign(static_cast<size_t>(fileSize), '\0');
    const size_t len = std::fread(m_strBuf.data(), 1, m_strBuf.size(), file);
    UC_ASSERTE_AS(UC_HERE, len == static_cast<size_t>(fileSize), "len == file_size");
    // After a short read only the bytes that really arrived are kept, not the zero padding.
    m_strBuf.resize(len);
    std::fclose(file);
    m_state = kLoaded;
    return RV_OK;
}

// Forgets the page in memory and on disk. It ends in kFailed, the state from which Fetch can start
// the download again.
void CDocPage::Clear()
{
    m_strBuf.clear();
    std::remove(m_strFilePath.c_str());
    m_dwLength = 0;
    m_timer.Cancel();
    m_state = kFailed;
}
