/*
 * Passes the kit's messages to one process-wide callback and drops them while none is set. The set
 * of reported tag codes keeps a page with many tags of one kind from repeating the same message.
 */
#include "swfkitlog.h"

#include <set>

namespace {
SwfMessageCallback& Callback()
{
    static SwfMessageCallback callback;
    return callback;
}
std::set<unsigned>& Reported()
{
    static std::set<unsigned> reported;
    return reported;
}
} // namespace

void SwfSetMessageCallback(SwfMessageCallback callback)
{
    Callback() = std::move(callback);
}

void SwfMessage(const std::string& text, bool isError)
{
    if (Callback())
        Callback()(text, isError);
}

void SwfReportUndrawnOnce(unsigned tagCode, const char* what)
{
    // The second member is true only when the code was not in the set yet.
    if (Reported().insert(tagCode).second)
        SwfMessage(std::string("swf: ") + what + " (tag " + std::to_string(tagCode) + ") is not drawn", false);
}

void SwfResetReportedKinds()
{
    Reported().clear();
}
