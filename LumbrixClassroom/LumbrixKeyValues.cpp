/*
 * Filters a model's encoded fields, dropping null and undefined ones; empty strings, zeros and
 * false are values and stay.
 */
#include "LumbrixClassroom/LumbrixKeyValues.h"

#include "Models/TLBaseModel.h"

QJsonObject lumbrixKeyValues(const TLBaseModel& model) {
    const QJsonObject all = model.encodeWithCoder();
    QJsonObject present;
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        if (!it.value().isNull() && !it.value().isUndefined())
            present.insert(it.key(), it.value());
    }
    return present;
}
