#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLModelError.h"

#include <QJsonValue>
#include <QList>

#include <memory>
#include <optional>

// The shapes in which list replies arrive.
enum class TLListReplyShape {
    ResourcesAndTotal,  // {"resources": [...], "total": n}
    DataAndPaging,      // {"data": [...], "paging": {"total": n}} or a bare list
    DataAndTotal,       // {"data": [...], "total": n} or a bare list
    BareList,           // [...]
};

// The list part of a reply (undefined when there is none) and its total (0
// when the reply gives none; a number or a numeric text).
struct TLListReplyParts {
    QJsonValue list;
    quint64 total = 0;
};
TLListReplyParts TLSplitListReply(const QJsonValue& reply, TLListReplyShape shape);
// An unsigned total from a number or a text of digits; 0 otherwise.
quint64 TLTotalFromJSON(const QJsonValue& value);

// The mapped list of a reply: models (none when the list did not map), the
// total and the error for the callback: the request's own error after a
// failed request, the mapping error after a reply that does not map,
// otherwise the request's error as given (none on success).
template <class T>
struct TLMappedList {
    std::optional<QList<std::shared_ptr<T>>> models;
    quint64 total = 0;
    std::optional<os::Error> error;
};

template <class T>
TLMappedList<T> TLMapListReply(const QJsonValue& reply, TLListReplyShape shape,
                               std::optional<os::Error> requestError) {
    TLMappedList<T> result;
    const TLListReplyParts parts = TLSplitListReply(reply, shape);
    result.total = parts.total;
    result.error = std::move(requestError);
    result.models = T::modelsFromJSONArray(parts.list, &result.error);
    return result;
}
