/*
 * Reads the live service's ticket and replay replies and decides what they open, without keeping
 * any state. ticketNumberOf() and ticketIsReady() look at single members, while the two target
 * functions run through checks that return at the first match, so their order is part of the
 * result. Members that are absent or of another type read as empty values and do not fail.
 */
#include "Controllers/Live/TLLiveTicket.h"

#include <QJsonDocument>

namespace tl_live {

namespace {

const QString kProvider = QStringLiteral("provider");

// Gives an empty string if the object or its provider is missing, which equals none of the known
// providers.
QString providerOf(const QJsonObject& reply, const char* key) {
    return reply.value(QLatin1String(key)).toObject().value(kProvider).toString();
}

// Only a real object counts: an "extra" of null is passed over and "sdk" gets its turn.
bool holdsObject(const QJsonObject& reply, const char* key) { return reply.value(QLatin1String(key)).isObject(); }

}  // namespace

// On false `number` is left untouched. A "no" of null still counts as present and gives a null
// string with true.
bool ticketNumberOf(const QJsonValue& reply, QString* number) {
    const QJsonValue no = reply.toObject().value(QStringLiteral("no"));
    if (no.isUndefined())
        return false;
    // The 17 digits keep a number such as 12345678 in plain form; the default six would turn it
    // into "1.23457e+07".
    if (no.isString())
        *number = no.toString();
    else if (no.isDouble())
        *number = QString::number(no.toDouble(), 'g', 17);
    else if (no.isBool())
        *number = no.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (no.isNull())
        *number = QString();
    else  // an object or a list goes in as its compact JSON text
        *number = QString::fromUtf8(no.isArray() ? QJsonDocument(no.toArray()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(no.toObject()).toJson(QJsonDocument::Compact));
    return true;
}

bool ticketIsReady(const QJsonValue& reply) { return reply.toObject().contains(QStringLiteral("roomUrl")); }

// A number loses its fraction, and text may have spaces around it: " 1408 " gives 1408.
qint64 codeOf(const QJsonObject& extra) {
    const QJsonValue code = extra.value(QStringLiteral("code"));
    if (code.isDouble())
        return qint64(code.toDouble());
    return code.toString().trimmed().toLongLong();
}

LiveTarget liveTargetOf(const QJsonObject& ticket, bool canEnterLive) {
    // Once "extra" is an object the answer is settled in this block, even for an unknown provider.
    if (holdsObject(ticket, "extra")) {
        const QString provider = providerOf(ticket, "extra");
        if (provider == kProviderHalvic)
            return LiveTarget::Halvic;
        if (provider == kProviderVantorel) {
            // Tested before the code, so a ticket with code 1408 still counts as early while entry
            // is closed.
            if (!canEnterLive)
                return LiveTarget::VantorelEarly;
            if (codeOf(ticket.value(QStringLiteral("extra")).toObject()) == 1408)
                return LiveTarget::VantorelRemoved;
            return LiveTarget::Vantorel;
        }
        if (provider == kProviderLumbrix)
            return LiveTarget::Lumbrix;
        return LiveTarget::UnknownExtra;
    }
    if (holdsObject(ticket, "sdk"))
        return providerOf(ticket, "sdk") == kProviderQuillat ? LiveTarget::Quillat : LiveTarget::OtherSdk;
    // Reached without a look at "roomUrl"; ticketIsReady() is the test for that.
    return LiveTarget::WebPage;
}

ReplayTarget replayTargetOf(const QJsonObject& reply) {
    // Outranks the rest: a reply that also names a known provider or a "url" still has no replay.
    if (reply.contains(QStringLiteral("nonsupport")))
        return ReplayTarget::NoReplay;
    if (holdsObject(reply, "extra")) {
        const QString provider = providerOf(reply, "extra");
        if (provider == kProviderHalvic)
            return ReplayTarget::Halvic;
        if (provider == kProviderVantorel)
            return ReplayTarget::Vantorel;
        if (provider == kProviderLumbrix)
            return ReplayTarget::Lumbrix;
        return ReplayTarget::UnknownExtra;
    }
    if (holdsObject(reply, "sdk"))
        return providerOf(reply, "sdk") == kProviderQuillat ? ReplayTarget::Quillat : ReplayTarget::OtherSdk;
    // Unlike the live case, the web page needs its address to be present here.
    return reply.contains(QStringLiteral("url")) ? ReplayTarget::WebPage : ReplayTarget::Missing;
}

}  // namespace tl_live
