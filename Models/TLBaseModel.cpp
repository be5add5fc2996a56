/*
 * Gives models comparison, archiving and restoring by way of their schema, and holds the input
 * checks for mapping JSON to records and lists. The checks return false and leave an error in the
 * slot when the input has the wrong shape; on success they do not touch the slot.
 */
#include "Models/TLBaseModel.h"

#include <typeinfo>

bool TLBaseModel::isEqual(const TLBaseModel& other) const {
    if (this == &other)
        return true;
    // The schema reads both objects as this class, so a subclass or another model never counts as
    // equal.
    if (typeid(*this) != typeid(other))
        return false;
    return schema().equal(*this, other);
}

QJsonObject TLBaseModel::encodeWithCoder() const {
    bool ok = true;
    return schema().encode(*this, &ok);
}

bool TLBaseModel::decodeWithCoder(const QJsonObject& fields, int /*version*/) {
    // Fields are restored as stored; a field this class no longer has is ignored.
    return schema().decode(*this, fields);
}

namespace tl_detail {

// Gives the mapping code a slot to write to even when the caller passed null; `local` must outlive
// the returned reference.
std::optional<os::Error>& errorSlot(std::optional<os::Error>* error, std::optional<os::Error>& local) {
    return error ? *error : local;
}

bool checkRecordInput(const QJsonValue& json, const QString& className, std::optional<os::Error>& error) {
    if (json.isObject())
        return true;
    error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                QStringLiteral("%1 could not be created from a value that is not an object").arg(className));
    return false;
}

// An error with an empty userInfo counts as none and is replaced; checkRecordInput replaces any
// error.
bool checkListInput(const QJsonValue& json, const QString& className, std::optional<os::Error>& error) {
    if (json.isArray())
        return true;
    // A failed request hands in its own error: it is the one the caller reports.
    if (!(error && !error->userInfo().isEmpty()))
        error = TLModelMappingError(TLModelMappingErrorCode::MissingJSONArray,
                                    QStringLiteral("a list of %1 could not be created: the value is not a list").arg(className));
    return false;
}

bool listElementIsObject(const QJsonValue& element, qsizetype index, const QString& className,
                         std::optional<os::Error>& error) {
    if (element.isObject())
        return true;
    error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                QStringLiteral("element %1 of a list of %2 is not an object").arg(index).arg(className));
    return false;
}

}  // namespace tl_detail
