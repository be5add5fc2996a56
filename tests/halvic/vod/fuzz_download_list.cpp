// The ".downloadinfo.lst" reader on arbitrary bytes: the names it yields
// write back to a prefix of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "remoteplayback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    const bool whole = CRemotePlayback::ParseDownloadList(bytes, names);
    const std::list<std::string> list(names.begin(), names.end());
    const std::string again = CRemotePlayback::FormatDownloadList(list);
    if (bytes.compare(0, again.size(), again) != 0 || (whole && again.size() != bytes.size()))
        std::abort();
    return 0;
}
