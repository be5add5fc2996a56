/*
 * Fetches an address with a GET and turns the outcome into one call of the block given by the
 * caller. An address that is not valid skips the request and has its failure posted to the main
 * queue, so the block never runs inside the call itself. Otherwise the reply is logged by size and
 * status, then either parsed as JSON or passed on as text. The status does not decide success: an
 * error page with a body counts as an answer.
 */
#include "halvic/sdk/vod/VodRequireNet.h"

#include "halvic/sdk/kit/HalvicKitHttps.h"
#include "os/foundation/Dispatch.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

void logArrival(const hvkit::https::Reply& reply)
{
    if (reply.transportError)
        qInfo().noquote() << QStringLiteral("error: %1").arg(reply.transportError->localizedDescription());
    else
        qInfo().noquote() << QStringLiteral("received info: %1 bytes, status %2").arg(reply.body.size()).arg(reply.status);
}

// A bare value at the top level is JSON too: parse it as the one element
// of an array.
std::optional<QVariant> parseJson(const QByteArray& body)
{
    QJsonParseError error{};
    // The body 5 becomes [5] and gives 5. An empty body gives no element and 1,2 gives two, so the
    // size test rejects both.
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first().toVariant();
}

}  // namespace

VodRequireNet& VodRequireNet::shareNet()
{
    static VodRequireNet net;
    return net;
}

void VodRequireNet::requireUrlFinishBlock(const QUrl& url, FinishBlock finishBlock)
{
    if (!url.isValid()) {
        // No address: a failure, reported later like every answer.
        os::dispatchMain([finishBlock = std::move(finishBlock)] { finishBlock(false, QVariant()); });
        return;
    }
    hvkit::https::get(url, [finishBlock = std::move(finishBlock)](const hvkit::https::Reply& reply) {
        logArrival(reply);
        const std::optional<QVariant> json =
            reply.transportError || reply.body.isEmpty() ? std::nullopt : parseJson(reply.body);
        // Tests whether parsing worked, not the value: a body of null still reports success.
        if (json)
            finishBlock(true, *json);
        else
            finishBlock(false, QVariant());
    });
}

void VodRequireNet::requireUrlResponseBlock(const QUrl& url, ResponseBlock responseBlock)
{
    if (!url.isValid()) {
        os::dispatchMain([responseBlock = std::move(responseBlock)] { responseBlock(false, QString()); });
        return;
    }
    hvkit::https::get(url, [responseBlock = std::move(responseBlock)](const hvkit::https::Reply& reply) {
        logArrival(reply);
        if (reply.transportError)
            responseBlock(false, QString());
        else
            responseBlock(true, QString::fromUtf8(reply.body));
    });
}
