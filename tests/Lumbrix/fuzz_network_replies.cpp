// The network page's replies as a hostile provider could send them: the
// bytes before the first NUL as the line list ("act=list"), the rest as an
// operator reply ("act=get"); every line's address is read, and each line
// through the operator's first server.
#include "Lumbrix/LumbrixProviderReplies.h"

#include <QJsonArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype mark = input.indexOf('\0');
    const QByteArray listBody = mark < 0 ? input : input.left(mark);
    const QByteArray operatorBody = mark < 0 ? input : input.mid(mark + 1);
    const QJsonObject lines = LumbrixProviderReplies::lineList(LumbrixProviderReplies::getReply(listBody));
    const QJsonObject packet = LumbrixProviderReplies::getReply(operatorBody).toObject();
    const qint64 count = lines.value(QStringLiteral("data")).toArray().size();
    // One past each end as well: the page may name any index.
    for (qint64 index = -1; index <= count; ++index) {
        (void)LumbrixProviderReplies::lineAddress(lines, index);
        (void)LumbrixProviderReplies::operatorAddress(packet, lines, index);
    }
    return 0;
}
