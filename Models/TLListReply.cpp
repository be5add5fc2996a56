/*
 * Takes a list reply apart into its list and its total. TLSplitListReply picks the keys by the
 * shape the caller expects and sends the total through TLTotalFromJSON, which answers 0 for what
 * it cannot use. No error is reported here; judging the list is left to the mapping that follows.
 */
#include "Models/TLListReply.h"

#include "os/foundation/NumberConversion.h"

#include <QJsonObject>

#include <cmath>

quint64 TLTotalFromJSON(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d <= 0)
            return 0;
        // Converting a double beyond the quint64 range is undefined, so the bound sits just below
        // 2^64 (about 1.845e19). Fractions are cut: 12.9 gives 12.
        if (d >= 1.8e19)
            return 0;
        return static_cast<quint64>(d);
    }
    if (value.isString()) {
        // Leading digits, like the server's numeric texts ("12", "12 ").
        const qint64 total = os::integerValueOfText(value.toString());
        // The sign is checked before the cast, since -1 would otherwise wrap to a huge total.
        return total > 0 ? static_cast<quint64>(total) : 0;
    }
    return 0;
}

TLListReplyParts TLSplitListReply(const QJsonValue& reply, TLListReplyShape shape) {
    TLListReplyParts parts;
    if (reply.isArray()) {
        // A bare list carries no total, so that stays 0.
        if (shape != TLListReplyShape::ResourcesAndTotal)
            parts.list = reply;
        return parts;
    }
    if (!reply.isObject())
        return parts;
    const QJsonObject object = reply.toObject();
    switch (shape) {
    case TLListReplyShape::ResourcesAndTotal:
        parts.list = object.value(QLatin1String("resources"));
        parts.total = TLTotalFromJSON(object.value(QLatin1String("total")));
        break;
    case TLListReplyShape::DataAndPaging:
        parts.list = object.value(QLatin1String("data"));
        // Without "paging" toObject() gives an empty object, its "total" is undefined, and the
        // result is 0.
        parts.total = TLTotalFromJSON(object.value(QLatin1String("paging")).toObject().value(QLatin1String("total")));
        break;
    case TLListReplyShape::DataAndTotal:
        parts.list = object.value(QLatin1String("data"));
        parts.total = TLTotalFromJSON(object.value(QLatin1String("total")));
        break;
    case TLListReplyShape::BareList:
        break;
    }
    return parts;
}
