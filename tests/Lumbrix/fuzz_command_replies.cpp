// The command API's replies as a hostile provider could send them: the
// first two bytes as the HTTP status, the rest as the body; the reply as
// the HTTP helper makes it, then what "user.access" and "letv.urls" read
// from it.
#include "Lumbrix/LumbrixProviderReplies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int status = 100 + (data[0] << 8 | data[1]) % 500;
    const QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const LumbrixProviderReplies::Headers headers = {{"Content-Type", "text/html"}};
    const QJsonValue reply = LumbrixProviderReplies::commandReply(status, headers, body);
    (void)LumbrixProviderReplies::accessToken(reply);
    (void)LumbrixProviderReplies::firstLetvUrl(reply);
    (void)LumbrixProviderReplies::getReply(body);
    return 0;
}
