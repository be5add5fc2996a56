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
    const QString method = lumbrixBridgeMethod(host);
    if (const std::optional<QJsonObject> message = lumbrixBridgeMessage(fragment)) {
        // What the bridge reads of every message.
        (void)message->value(QStringLiteral("acks")).toInt();
        (void)message->value(QStringLiteral("cmd")).toString();
        (void)QJsonDocument(*message).toJson(QJsonDocument::Compact);
    }
    (void)method.size();
    return 0;
}
