// A chat message's text as another participant could send it, through the
// detection every bubble runs on it (links, phone numbers, dates). Matches
// must lie inside the text, in order, without overlapping.
#include "os/text/DataDetector.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const os::DataDetector detector(os::DataDetector::All);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype end = 0;
    for (const os::DataDetector::Match& match : detector.matches(text)) {
        if (match.location < end || match.length <= 0 || match.location + match.length > text.size())
            std::abort();
        end = match.location + match.length;
    }
    return 0;
}
