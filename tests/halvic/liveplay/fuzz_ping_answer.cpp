// The service's answer to the live player's ping as a hostile service could
// send it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pinganswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    PingAnswer answer;
    if (ParsePingAnswer(body, answer)) {
        volatile size_t seen = answer.result.size() + answer.reason.size() + answer.connectsvr.size() +
                               answer.topsvr.size() + answer.idcid.size() + answer.forcehttp.size();
        (void)seen;
    }
    return 0;
}
