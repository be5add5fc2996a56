// A signalling frame of the HLS live player as a hostile server could send
// it: the JSONP split, both JSON objects read from whatever it carries and
// the session ids masked for the log.
#include <cstddef>
#include <cstdint>
#include <string>

#include "livejsonp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    const std::string text(reinterpret_cast<const char*>(inData), inSize);
    const JsonpFrame frame = ReadJsonpFrame(text);
    if (frame.error == JsonpError::kNone && frame.kind != JsonpKind::kUnknown &&
        (frame.json.size() < 2 || frame.json.front() != '{' || frame.json.back() != '}'))
        __builtin_trap();
    // Every object reader sees every text, not only well-framed ones.
    const std::string& json = frame.error == JsonpError::kNone && frame.kind != JsonpKind::kUnknown ? frame.json : text;
    HlsJoinAnswer answer;
    (void)ReadHlsJoinAnswer(json, answer);
    if (JsonpForLog(text).find("\"sessionid\":0") != std::string::npos)
        __builtin_trap();
    HlsMetaData meta;
    if (ReadHlsMetaData(json, meta) && !meta.hasData && !meta.items.empty())
        __builtin_trap();
    return 0;
}
