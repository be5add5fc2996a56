#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLModelError.h"

#include <QJsonValue>

#include <memory>
#include <optional>

// The record of a single-record reply and the error for its callback: the
// request's own error after a failed request, the mapping error after a
// reply that does not map, none on success.
template <class T>
struct TLMappedRecord {
    std::shared_ptr<T> model;
    std::optional<os::Error> error;
};

namespace tl_detail {
// A reply that was not JSON at all, where a record was asked for.
os::Error missingRecordError(const QString& className);
// {} and [] (and a reply that was not JSON): the server has no record to give.
bool isEmptyReply(const QJsonValue& reply);
}  // namespace tl_detail

// A record that must be there: a successful reply that is not JSON is a
// mapping error too, never a silent "no record".
template <class T>
TLMappedRecord<T> TLMapRecordReply(const QJsonValue& reply, std::optional<os::Error> requestError) {
    TLMappedRecord<T> mapped;
    mapped.error = std::move(requestError);
    if (mapped.error)
        return mapped;
    if (reply.isUndefined() || reply.isNull()) {
        mapped.error = tl_detail::missingRecordError(T::modelSchema().className());
        return mapped;
    }
    mapped.model = T::modelFromJSON(reply, &mapped.error);
    return mapped;
}

// A record the server may not have: an empty reply ({}, [] or no JSON)
// gives no record and no error.
template <class T>
TLMappedRecord<T> TLMapOptionalRecordReply(const QJsonValue& reply, std::optional<os::Error> requestError) {
    if (!requestError && tl_detail::isEmptyReply(reply))
        return {};
    return TLMapRecordReply<T>(reply, std::move(requestError));
}
