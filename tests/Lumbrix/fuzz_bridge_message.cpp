// A room page's message as a hostile page could send it: the bytes before
// the first "#" as the address's host (the method), the rest as its
// fragment (the JSON object), both percent-encoded as the engine hands
// them over.
#include "Lumbrix/LumbrixBridgeMessage.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype mark = input.indexOf('#');
    const QByteArray host = mark < 0 ? input : input.left(mark);
    const QByteArray fragment = mark < 0 ? QByteArray() : input.mid(mark + 1);
    if (const std::optional<LumbrixPageMessage> message = lumbrixReadPageMessage(host, fragment)) {
        // What the bridge reads of every message.
        (void)message->body.value(QStringLiteral("acks")).toInt();
        if (const std::optional<LumbrixBroadcast> broadcast = lumbrixReadBroadcast(message->body))
            (void)broadcast->name.size();
        (void)QJsonDocument(message->body).toJson(QJsonDocument::Compact);
        (void)message->name.size();
    }
    return 0;
}
