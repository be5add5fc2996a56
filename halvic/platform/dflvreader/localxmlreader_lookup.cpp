// Handing the items out, repositioning for a seek, and the lookups by time.
#include "localxmlreader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <stdlib.h>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "lecturepath.h"
#include "recordxmlscan.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "ucfile.h"
#include "util.h"

using namespace recordxml;

// Hands out one entry per call: the pending video parameter first, then the pending photo, then
// the map entry at m_position. A pending pointer is cleared as it is handed over, so a seek
// delivers it once. The entry stays in this reader's containers; the caller only borrows it.
int CXmlReader::GetNextDataItem(CXmlDataEntry*& entry)
{
    if (m_pPendingVideoParam) {
        entry = m_pPendingVideoParam;
        m_pPendingVideoParam = nullptr;
        return RV_OK;
    }
    if (m_pPendingPhoto) {
        entry = m_pPendingPhoto;
        m_pPendingPhoto = nullptr;
        return RV_OK;
    }
    // At the end the caller's entry keeps its old value, so the return code has to be checked
    // first.
    if (m_position == m_comm_datas.end())
        return RV_ERROR_NOT_FOUND;
    entry = &m_position->second;
    if (entry->m_pItem->m_dwType == DATA_DOCUMENT)
        m_wCurDocType = entry->m_pItem->m_wDocType;
    ++m_position;
    return RV_OK;
}

// Moves m_position so that later GetNextDataItem calls resume around timeStamp, and picks the
// photo and video parameter to deliver ahead of it. docEntry is written only after the early
// returns: with an empty map, a time of 0 or kAllOnes the caller's value stays as it was.
void CXmlReader::SetDataItemTimeStamp(uint32_t timeStamp, CXmlDataEntry*& docEntry)
{
    UC_INFO_TRACE("CXmlReader::SetDataItemTimeStamp  dwTimeStamp=" << timeStamp << " this=" << static_cast<const void*>(this));
    m_pPendingPhoto = nullptr;
    m_pPendingVideoParam = nullptr;
    if (m_comm_datas.empty())
        return;
    if (timeStamp == 0) {
        m_position = m_comm_datas.begin();
        return;
    }
    if (timeStamp == kAllOnes) {
        m_position = m_comm_datas.end();
        return;
    }
    docEntry = nullptr;
    // Holds the latest screen share start before timeStamp that has met no stop yet; end() means
    // no share is open.
    DataMap::iterator share = m_comm_datas.end();
    CXmlDataEntry* document = nullptr;
    DataMap::iterator it = m_comm_datas.begin();
    for (; it != m_comm_datas.end(); ++it) {
        CXmlDataEntry& entry = it->second;
        uint32_t type = entry.m_pItem->m_dwType;
        if (type == DATA_DOCUMENT) {
            m_wCurDocType = entry.m_pItem->m_wDocType;
            document = &entry;
        } else if (type == DATA_AS_START) {
            if (entry.m_dwStart >= timeStamp)
                break;
            share = it;
        } else if (type == DATA_PAGE) {
            // A page stops the walk only if it ends more than 500 after the time: at 10000, a page
            // ending at 10500 is passed over and one ending at 10501 is taken. The 64-bit sum
            // cannot wrap for times near the top of the range. docEntry becomes null if no
            // document came before the page.
            if (entry.m_dwEnd > static_cast<uint64_t>(timeStamp) + 500) {
                docEntry = document;
                break;
            }
        } else if (type == DATA_AS_STOP) {
            // A stop at or before the time closes the share. A later stop means the time lies
            // inside it, so the position returns to the start: with a start at 2000, a stop at
            // 9000 and a time of 5000, the entry at 2000 is handed out again.
            if (entry.m_dwStart <= timeStamp) {
                share = m_comm_datas.end();
            } else if (share != m_comm_datas.end()) {
                it = share;
                break;
            } else {
                // A stop without an open start: the items after it still count.
                UC_WARNING_TRACE("CXmlReader::SetDataItemTimeStamp, unmatched screen share stop passed over, stop="
                                 << entry.m_dwStart << " this=" << static_cast<const void*>(this));
            }
        } else if (entry.m_dwStart >= timeStamp) {
            // The first other item at or past the time ends the walk, but an open share still
            // wins, since its start must be delivered again.
            if (share != m_comm_datas.end())
                it = share;
            break;
        }
    }
    // If nothing broke the loop this is end(), and only the pending photo and parameter are left
    // to hand out.
    m_position = it;

    for (CXmlDataEntry& photo : m_photos) {
        if (photo.m_dwStart <= timeStamp && photo.m_dwEnd >= timeStamp) {
            m_pPendingPhoto = &photo;
            break;
        }
    }
    // Keeps the last parameter that starts before the time, which needs m_videoParams in rising
    // start order. With starts 0, 4000 and 9000, a time of 9000 selects the one at 4000.
    for (CXmlDataEntry& param : m_videoParams) {
        if (param.m_dwStart >= timeStamp)
            break;
        m_pPendingVideoParam = &param;
    }
}

namespace {

// Names a list holds, as the data-file lists count them: up to the first
// empty one.
std::unordered_set<std::string> HeldNames(const std::vector<std::string>& files)
{
    std::unordered_set<std::string> held;
    for (const std::string& name : files) {
        if (name.empty())
            break;
        held.insert(name);
    }
    return held;
}

// Appends a name the list does not hold; an empty name counts as held.
bool AppendNew(std::vector<std::string>& files, std::unordered_set<std::string>& held, const std::string& name)
{
    // The insert both tests and records the name, so held has to be built from this same list and
    // stay in step with it.
    if (name.empty() || !held.insert(name).second)
        return false;
    files.push_back(name);
    return true;
}

} // namespace

// Appends the files of pages that start in [from, to), skipping names already in the list. The
// annotation and chat files come along only with the span that begins at 0.
int CXmlReader::GetPageFiles(std::vector<std::string>& files, uint32_t from, uint32_t to)
{
    std::unordered_set<std::string> held = HeldNames(files);
    if (from == 0) {
        AppendNew(files, held, m_strAnnoFile);
        AppendNew(files, held, m_strChatFile);
    }
    for (auto& [key, entry] : m_comm_datas) {
        if (entry.m_pItem->m_dwType != DATA_PAGE || entry.m_dwStart < from)
            continue;
        // Leaving here relies on the map yielding pages in rising start order.
        if (entry.m_dwStart >= to)
            break;
        // A newly added page that lasts beyond to fills the rest of the span, so the walk can end.
        // A page whose file was already held does not end it.
        if (AppendNew(files, held, entry.m_strFile) && entry.m_dwEnd > to)
            break;
    }
    return RV_OK;
}

int CXmlReader::GetAllDataFiles(std::vector<std::string>& files)
{
    std::unordered_set<std::string> held = HeldNames(files);
    AppendNew(files, held, m_strAnnoFile);
    AppendNew(files, held, m_strChatFile);
    for (auto& [key, entry] : m_comm_datas) {
        uint32_t type = entry.m_pItem->m_dwType;
        if (type != DATA_PAGE && type != DATA_PHOTO)
            continue;
        // The thumbnail is tried only when the page's own file was new, so a page file met again
        // adds nothing.
        if (AppendNew(files, held, entry.m_strFile) && type == DATA_PAGE)
            AppendNew(files, held, entry.m_pItem->m_strThumb);
    }
    for (const std::string& name : m_extraFiles)
        AppendNew(files, held, name);
    return RV_OK;
}

int CXmlReader::GetDocumentXml(std::string& out, bool withHeader)
{
    out = withHeader ? m_strHeader + m_strDocument + "</conf>" : m_strDocument;
    return RV_OK;
}

// Collects pages per document. A document that returns later continues its earlier list, matched
// by id: document 7 with page 1, document 8 with page 1, then document 7 with pages 1 and 2 give
// two lists, 7 with pages 1 and 2, and 8 with page 1. Lists passed in already filled are extended,
// and pages before the first document are skipped.
int CXmlReader::GetDocRecordLists(CReaderRecordLists& lists)
{
    CReaderRecordList* current = nullptr;
    for (auto& [key, entry] : m_comm_datas) {
        const CXmlDataItem& item = *entry.m_pItem;
        if (item.m_dwType == DATA_DOCUMENT) {
            current = nullptr;
            for (auto& list : lists) {
                if (list->m_dwDocID == item.m_dwID) {
                    current = list.get();
                    break;
                }
            }
            if (!current) {
                lists.push_back(std::make_unique<CReaderRecordList>(item.m_dwID, item.m_strInfo, item.m_wDocType));
                current = lists.back().get();
            }
        } else if (item.m_dwType == DATA_PAGE && current && !current->HasPage(item.m_dwID)) {
            current->Add(item);
        }
    }
    return RV_OK;
}

// Finds the page on show and the annotations made on it before timeStamp. RV_OK is returned even
// when no page matches, so the caller must look at entries; docId may have changed by then, as it
// follows each document passed.
int CXmlReader::GetPageAndAnnotations(uint32_t timeStamp, std::vector<CXmlDataEntry*>& entries, uint32_t& docId)
{
    if (timeStamp == 0)
        return RV_OK;
    auto it = m_comm_datas.begin();
    for (; it != m_comm_datas.end(); ++it) {
        CXmlDataEntry& entry = it->second;
        if (entry.m_pItem->m_dwType == DATA_DOCUMENT)
            docId = entry.m_pItem->m_dwID;
        else if (entry.m_pItem->m_dwType == DATA_PAGE && entry.m_dwStart <= timeStamp && timeStamp < entry.m_dwEnd)
            break;
    }
    if (it == m_comm_datas.end())
        return RV_OK;
    entries.push_back(&it->second);
    // Ends at the first entry of any type that starts at or after the time, so an annotation
    // stamped exactly timeStamp is left out.
    for (++it; it != m_comm_datas.end() && it->second.m_dwStart < timeStamp; ++it) {
        if (it->second.m_pItem->m_dwType == DATA_ANNOTATION)
            entries.push_back(&it->second);
    }
    return RV_OK;
}

// The page span is half-open: a page from 1000 to 2000 matches 1000 but not 2000, where the next
// page takes over. When nothing matches, file is not touched.
int CXmlReader::GetPageFileAt(uint32_t timeStamp, std::string& file)
{
    for (auto& [key, entry] : m_comm_datas) {
        if (entry.m_pItem->m_dwType == DATA_PAGE && entry.m_dwStart <= timeStamp && timeStamp < entry.m_dwEnd) {
            file = entry.m_strFile;
            return RV_OK;
        }
    }
    return RV_ERROR_NOT_FOUND;
}

// Time 0 lists each page in map order. Otherwise the pages already begun shrink to the last of
// them, which leads the list: starts 0, 3000, 8000 and 12000 with time 5000 give 3000, 8000,
// 12000.
void CXmlReader::GetPageList(std::vector<CXmlPageRef>& pages, uint32_t timeStamp)
{
    pages.clear();
    uint32_t docId = 0;
    bool haveCurrent = false;
    CXmlPageRef current;
    for (auto& [key, entry] : m_comm_datas) {
        const CXmlDataItem& item = *entry.m_pItem;
        if (item.m_dwType == DATA_DOCUMENT) {
            docId = item.m_dwID;
            continue;
        }
        if (item.m_dwType != DATA_PAGE)
            continue;
        CXmlPageRef ref{docId, item.m_dwID, entry.m_dwStart, entry.m_strFile};
        if (timeStamp != 0 && entry.m_dwStart <= timeStamp) {
            current = std::move(ref);
            haveCurrent = true;
        } else {
            pages.push_back(std::move(ref));
        }
    }
    if (haveCurrent)
        pages.insert(pages.begin(), std::move(current));
}

// Returns 1 while a share covers the time. The size goes to out only for which 1 (width) or 2
// (height); out may be null when just the answer is wanted.
int CXmlReader::GetScreenShareAt(uint32_t timeStamp, int which, uint32_t* out)
{
    for (const CXmlScreenShare& share : m_screens) {
        if (share.m_dwStart <= timeStamp && timeStamp < share.m_dwEnd) {
            if (out && which == 2)
                *out = share.m_dwHeight;
            else if (out && which == 1)
                *out = share.m_dwWidth;
            return 1;
        }
    }
    return 0;
}

int CXmlReader::IsCommFile(const std::string& path) const
{
    if (Contains(path, m_strAnnoFile) || Contains(path, m_strChatFile) || path.find("chat.xml") != std::string::npos)
        return 1;
    return 0;
}

// With no sub-records the flag for the whole lecture decides. Otherwise the first record that
// stops after the time answers, so the records must be in rising stop order, and a time in a gap
// takes the answer of the record that follows.
bool CXmlReader::HasVideoAt(uint32_t timeStamp)
{
    if (m_multiRecords.empty())
        return !m_bNoVideo;
    for (const CSmartPointer<CSubRecord>& record : m_multiRecords) {
        if (record->m_dwStop > timeStamp)
            return record->m_bHasVideo != 0;
    }
    UC_ASSERTE_AS(UC_HERE, false, "FALSE");
    return false;
}

namespace {

// One "%0Nd" field of a date-time text: blanks, a sign and digits, at most
// width characters for sign and digits; the value saturates to int.
bool ScanField(std::string_view text, size_t& pos, size_t width, int& out)
{
    // Leading blanks do not count towards width, while a sign does: four characters hold "-123" at
    // most.
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    size_t begin = pos;
    size_t limit = std::min(text.size(), pos + width);
    bool negative = false;
    if (pos < limit && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    int64_t value = 0;
    size_t digits = 0;
    // Clamping at each digit keeps the next multiplication by ten well inside 64 bits, however
    // long the field.
    for (; pos < limit && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits)
        value = std::min<int64_t>(value * 10 + (text[pos] - '0'), std::numeric_limits<int>::max());
    if (digits == 0) {
        pos = begin;
        return false;
    }
    out = static_cast<int>(negative ? -value : value);
    return true;
}

// A blank in the pattern matches any run of blanks, even none; other characters must match
// exactly.
bool ScanLiteral(std::string_view text, size_t& pos, char c)
{
    if (c == ' ') {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        return true;
    }
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

// Reads as many fields as the text offers and leaves the rest at 0: "2024-03-05 14:30" stops at
// the missing second colon and gives 14:30:00. An empty text returns 0 without reaching mktime.
int64_t CXmlReader::GetTime(const std::string& text)
{
    if (text.empty())
        return 0;
    int fields[6] = {0, 0, 0, 0, 0, 0};
    static const size_t kWidths[6] = {4, 2, 2, 2, 2, 2};
    static const char kSeparators[6] = {'-', '-', ' ', ':', ':', 0};
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        if (!ScanField(text, pos, kWidths[i], fields[i]))
            break;
        if (kSeparators[i] && !ScanLiteral(text, pos, kSeparators[i]))
            break;
    }
    // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. mktime
    // reads the fields in the machine's local time zone, and tm_isdst 0 makes it take them as
    // standard time even for a summer date.
    struct tm tmv = {};
    tmv.tm_year = fields[0] - 1900;
    tmv.tm_mon = fields[1] - 1;
    tmv.tm_mday = fields[2];
    tmv.tm_hour = fields[3];
    tmv.tm_min = fields[4];
    tmv.tm_sec = fields[5];
    tmv.tm_isdst = 0;
    int64_t value = static_cast<int64_t>(mktime(&tmv));
    UC_INFO_TRACE("CXmlReader::GetTime,strTime=" << text << ",HOUR=" << fields[3] << ",value=" << static_cast<long long>(value));
    return value;
}
