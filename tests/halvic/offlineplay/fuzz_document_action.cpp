// The "document action" module as a recorded lecture's data or the RTMP
// room's onXmlNotify could carry it from a hostile service.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "roomnotifyxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const DocumentAction action = ReadDocumentAction(xml);
    // Only a command names a step; only another module a name.
    if (action.frame && action.kind != DocumentAction::Kind::kCommand)
        std::abort();
    if (!action.moduleName.empty() && action.kind != DocumentAction::Kind::kOtherModule)
        std::abort();
    return 0;
}
