#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLModelError.h"

#include <QJsonValue>

#include <memory>
#include <optional>

// The record of a single-record reply and the error for its callback.
template <class T>
struct TLMappedRecord {
    std::shared_ptr<T> model;
    std::optional<os::Error> error;
};

namespace tl_detail {
// A successful reply that was not JSON at all, where a record was asked for.
os::Error missingRecordError(const QString& className);
// {} and [] (and a reply that was not JSON): the server has no record to give.
bool isEmptyReply(const QJsonValue& reply);
}  // namespace tl_detail

// A record that must be there. A reply that holds no JSON gives no record and
// the given error or, when there is none, the mapping error "Invalid JSON
// dictionary": a wrong reply never looks like a success. Otherwise as
// T::modelFromJSON: a reply that does not map gives the mapping error, one
// that maps keeps the given error (a site reply's "error" member goes beside
// its record).
template <class T>
TLMappedRecord<T> TLMapRecordReply(const QJsonValue& reply, std::optional<os::Error> error) {
    TLMappedRecord<T> mapped;
    mapped.error = std::move(error);
    if (reply.isUndefined() || reply.isNull()) {
        if (!mapped.error)
            mapped.error = tl_detail::missingRecordError(T::modelSchema().className());
        return mapped;
    }
    mapped.model = T::modelFromJSON(reply, &mapped.error);
    return mapped;
}

// A record the server may not have: after a successful request an empty
// reply ({}, [] or no JSON) gives no record and no error.
template <class T>
TLMappedRecord<T> TLMapOptionalRecordReply(const QJsonValue& reply, std::optional<os::Error> requestError) {
    if (!requestError && tl_detail::isEmptyReply(reply))
        return {};
    return TLMapRecordReply<T>(reply, std::move(requestError));
}
