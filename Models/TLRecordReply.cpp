/*
 * Supplies the untyped helpers behind the record mapping templates.
 */
#include "Models/TLRecordReply.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tl_detail {

os::Error missingRecordError(const QString& className) {
    return TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                               QStringLiteral("%1 could not be created: the reply was not JSON").arg(className));
}

// Only containers without members count as empty; false, 0 or "" do not, so the optional mapping
// still tries to map them.
bool isEmptyReply(const QJsonValue& reply) {
    if (reply.isUndefined() || reply.isNull())
        return true;
    if (reply.isObject())
        return reply.toObject().isEmpty();
    if (reply.isArray())
        return reply.toArray().isEmpty();
    return false;
}

}  // namespace tl_detail
