/*
 * Parses the CDN list, keeps the usable bases and returns the lecture's folder under each of them.
 * The first base that is a prefix of the lecture's address yields the folder part and moves to the
 * front, and the rest keep their order. A result without bases carries a refusal text.
 */
#include "cdnlist.h"

#include <cJSON.h>

#include <cstddef>

CdnBases ReadCdnBases(const std::string& inCdnList, const std::string& inXmlBaseUrl)
{
    CdnBases out;
    cJSON* root = cJSON_Parse(inCdnList.c_str());
    if (!root || !cJSON_IsArray(root)) {
        out.refusal = root ? "not an array" : "not JSON";
        cJSON_Delete(root);
        return out;
    }
    std::vector<std::string> cdns;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, root)
    {
        const cJSON* cdn = cJSON_GetObjectItemCaseSensitive(element, "cdn");
        // An empty base would prefix every address: it is no CDN.
        if (!cJSON_IsString(cdn) || !cdn->valuestring || !*cdn->valuestring)
            continue;
        std::string base = cdn->valuestring;
        if (base.back() != '/')
            base += '/';
        cdns.push_back(base);
    }
    cJSON_Delete(root);

    std::string suffix;
    for (size_t i = 0; i < cdns.size(); ++i) {
        if (inXmlBaseUrl.compare(0, cdns[i].size(), cdns[i]) == 0) {
            suffix = inXmlBaseUrl.substr(cdns[i].size());
            std::string serving = cdns[i];
            cdns.erase(cdns.begin() + static_cast<std::ptrdiff_t>(i));
            cdns.insert(cdns.begin(), serving);
            break;
        }
    }
    // An address equal to its base leaves no suffix and is refused too.
    if (suffix.empty()) {
        out.refusal = "no CDN serves the lecture's address";
        return out;
    }
    for (const std::string& cdn : cdns)
        out.bases.push_back(cdn + suffix);
    return out;
}
