// Every SDK reader over the same bytes: none may crash, leak or run away.
#include "halvic/sdk/kit/xml/AnnotationReader.h"
#include "halvic/sdk/kit/xml/ChatReader.h"
#include "halvic/sdk/kit/xml/HistoryReader.h"
#include "halvic/sdk/kit/xml/VoteReader.h"
#include "halvic/sdk/kit/xml/XmlTree.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace hvkit::xml;
    (void)readXmlTree(text);
    (void)readAnnotations(text, AnnoDialect::Live);
    (void)readAnnotations(text, AnnoDialect::Recorded);
    (void)readVotes(text);
    (void)readChats(text);
    (void)readHistoryReply(text);
    return 0;
}
