/*
 * Turns the reader's page switches into a flat array with one entry for each switch whose document
 * is found. Build fills it once and does nothing more until Clear; Get hands out a pointer into
 * the array, which is valid only until then.
 */
#include "pageindex.h"

#include <algorithm>
#include <cstring>

#include "localxmlreader.h"

void CopyPageIndexText(char (&out)[kPageIndexTextSize], const std::string& text)
{
    // Cut to leave room for the terminator: the SDK reads the field as C text.
    const size_t count = std::min(text.size(), kPageIndexTextSize - 1);
    std::memcpy(out, text.data(), count);
    std::memset(out + count, 0, kPageIndexTextSize - count);
}

void CPageIndex::Build(CXmlReader& reader)
{
    if (m_bBuilt)
        return;
    // Set before the reading, so an empty result is not built again either.
    m_bBuilt = true;
    CReaderRecordLists documents;
    reader.GetDocRecordLists(documents);
    std::vector<CXmlPageRef> switches;
    reader.GetPageList(switches, 0);
    for (const CXmlPageRef& page : switches) {
        const auto doc = std::find_if(documents.begin(), documents.end(),
                                      [&](const auto& d) { return d->m_dwDocID == page.m_dwDocID; });
        if (doc == documents.end())
            continue;
        auto entry = std::make_unique<CPageTimestampEntry>();
        entry->dwTimestamp = page.m_dwStart;
        for (const CXmlDataItem& item : (*doc)->m_pages) {
            if (item.m_dwID == page.m_dwPageID) {
                CopyPageIndexText(entry->szTitle, item.m_strInfo);
                break;
            }
        }
        CDocPageTimestampIndex index;
        CopyPageIndexText(index.szDocTitle, (*doc)->m_strName);
        index.dwDocValue = (*doc)->m_dwValue;
        index.dwDocID = (*doc)->m_dwDocID;
        index.dwCount = 1;
        // The entry moves into m_pages next, but the heap object stays where it is, so this
        // pointer holds while both vectors grow.
        index.pPage = entry.get();
        m_pages.push_back(std::move(entry));
        m_entries.push_back(index);
    }
}

void CPageIndex::Clear()
{
    m_entries.clear();
    m_pages.clear();
    m_bBuilt = false;
}

// An empty index gives nullptr and 0.
void CPageIndex::Get(CDocPageTimestampIndex*& pIndex, uint32_t& dwCount)
{
    pIndex = m_entries.empty() ? nullptr : m_entries.data();
    dwCount = static_cast<uint32_t>(m_entries.size());
}
