// A stored response header as the class store hands it back: whatever the
// bytes, the fields served again can never end the head early nor replay a
// cookie or a transfer field.
#include "Lumbrix/LumbrixStoredHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray header(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const auto& [name, value] : lumbrixServedFields(header)) {
        if (name.isEmpty() || name.contains(':') || name.contains('\r') || name.contains('\n') ||
            value.contains('\r') || value.contains('\n') || name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ||
            name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            std::abort();
    }
    (void)lumbrixStoredContentType(header).size();
    return 0;
}
