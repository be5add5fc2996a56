// The service's CDN list as a hostile service could send it, against a
// lecture address that one of its bases may serve.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cdnlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the lecture's address; the rest is the list.
    static const char* const kAddresses[] = {"http://a/", "http://127.0.0.1/cdn-a/lecture/", "/", "x"};
    const std::string address = kAddresses[data[0] % 4];
    const std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
    const CdnBases cdns = ReadCdnBases(list, address);
    // Either bases or a reason, never both; every base keeps the lecture's folder.
    if (cdns.bases.empty() == cdns.refusal.empty())
        std::abort();
    for (const std::string& base : cdns.bases) {
        if (base.empty() || base.find('/') == std::string::npos)
            std::abort();
    }
    return 0;
}
