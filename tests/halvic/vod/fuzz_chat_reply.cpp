// The chat-history reply parser on arbitrary bodies, twice in a row as two
// pages of one fetch.
#include <cstddef>
#include <cstdint>
#include <string>

#include "refctl.h"
#include "vodchat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    CSmartPointer<CVodChat> chat(new CVodChat());
    chat->SetSpan(1000, 1000000);
    if (chat->ParseReply(body))
        chat->ParseReply(body);
    (void)chat->DocumentText();
    return 0;
}
