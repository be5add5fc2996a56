// The service's CDN list of an online lecture: a JSON array of {"cdn": base}
// objects, read into the record XML's bases, the one that serves the
// lecture's address first.
#ifndef HALVIC_OFFLINEPLAY_CDNLIST_H
#define HALVIC_OFFLINEPLAY_CDNLIST_H

#include <string>
#include <vector>

struct CdnBases {
    // The lecture's folder under each CDN, the serving CDN first; empty when
    // the list is no array or no CDN serves inXmlBaseUrl.
    std::vector<std::string> bases;
    // Why there are none, for the log ("" when there are).
    std::string refusal;
};

CdnBases ReadCdnBases(const std::string& inCdnList, const std::string& inXmlBaseUrl);

#endif
