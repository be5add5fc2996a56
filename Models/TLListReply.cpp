#include "Models/TLListReply.h"

#include <QJsonObject>

#include <cmath>

quint64 TLTotalFromJSON(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d <= 0)
            return 0;
        if (d >= 1.8e19)
            return 0;
        return static_cast<quint64>(d);
    }
    if (value.isString()) {
        // Leading digits, like the server's numeric texts ("12", "12 ").
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        bool ok = false;
        const quint64 total = text.left(end).toULongLong(&ok);
        return ok ? total : 0;
    }
    return 0;
}

TLListReplyParts TLSplitListReply(const QJsonValue& reply, TLListReplyShape shape) {
    TLListReplyParts parts;
    if (reply.isArray()) {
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
