// The RTMP room's chat EMS as a hostile server could send it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "roomnotifyxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    if (const auto chat = ReadChatEms(xml)) {
        // What the sink is handed is read whole.
        volatile size_t seen = chat->sender.size() + chat->text.size();
        (void)seen;
    }
    return 0;
}
