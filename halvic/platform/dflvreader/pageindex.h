// The page index a recorded-lecture source hands the player: one entry per
// page switch of the record XML, with its document and page titles.
#ifndef HALVIC_DFLVREADER_PAGEINDEX_H
#define HALVIC_DFLVREADER_PAGEINDEX_H

#include <cstdint>
#include <memory>
#include <vector>

#include "dflvreader.h"

class CXmlReader;

class CPageIndex {
public:
    // Builds the entries from the reader's page switches, once: a switch to a
    // document the reader does not list is left out; a page id the document
    // has no page of gives an empty title.
    void Build(CXmlReader& reader);
    void Clear();
    bool IsBuilt() const { return m_bBuilt; }
    // The entries as GetPageTimestampIndex hands them out (nullptr when none);
    // they stay valid until Clear or the index's end.
    void Get(CDocPageTimestampIndex*& pIndex, uint32_t& dwCount);

private:
    std::vector<CDocPageTimestampIndex> m_entries;
    std::vector<std::unique_ptr<CPageTimestampEntry>> m_pages;
    bool m_bBuilt = false;
};

#endif
