#pragma once

// Turns the API client's (result, error) into the callbacks of the course,
// course set and classroom requests: one record, a list, a list with its
// total, or a flag. Each adapter calls its callback once, and not at all
// when the caller gave none (the request is still sent).

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLBaseModel.h"
#include "Models/TLListReply.h"
#include "Models/TLModelError.h"
#include "Models/TLRecordReply.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tl_catalog {

template <class T>
using RecordCallback = std::function<void(std::shared_ptr<T> model, std::optional<os::Error> error)>;
template <class T>
using ListCallback =
    std::function<void(std::optional<QList<std::shared_ptr<T>>> models, std::optional<os::Error> error)>;
template <class T>
using ListTotalCallback = std::function<void(std::optional<QList<std::shared_ptr<T>>> models, quint64 total,
                                             std::optional<os::Error> error)>;
using FlagCallback = std::function<void(bool flag, std::optional<os::Error> error)>;

// A server text read as a yes/no the way the platform reads texts: blanks,
// one sign and leading zeros skipped, then "Y", "y", "T", "t" or a digit
// 1-9 means yes.
bool textReadsAsTrue(const QString& text);

// A reply member read as a flag: true, a non-zero number, or a text that
// reads as true ("1", "true", "yes", leading blanks and zeros skipped).
// Anything else, a missing member and a reply that is not an object give false.
bool flagMember(const QJsonValue& reply, const QString& member);

// The whole reply mapped as T (TLMapRecordReply).
template <class T>
TLNetAPIClient::Callback mapWholeReply(RecordCallback<T> callback) {
    return [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
        if (!callback)
            return;
        TLMappedRecord<T> mapped = TLMapRecordReply<T>(result, std::move(error));
        callback(std::move(mapped.model), std::move(mapped.error));
    };
}

// The reply's member `member` mapped as T. A reply without it, or whose
// member is null or not an object, gives no record and the request's error
// (none after a successful request): the server has no record to give.
template <class T>
TLNetAPIClient::Callback mapReplyMember(QString member, RecordCallback<T> callback) {
    return [member = std::move(member), callback = std::move(callback)](QJsonValue result,
                                                                        std::optional<os::Error> error) {
        if (!callback)
            return;
        const QJsonValue value = result.toObject().value(member);
        if (!value.isObject()) {
            callback(nullptr, error);
            return;
        }
        std::shared_ptr<T> model = T::modelFromJSON(value, &error);
        callback(model, error);
    };
}

// The list of a reply of the given shape with its total. The error is the
// request's own after a failed request and the mapping error after a list
// that does not map; `requestErrorOnly` hands the callback the request's
// error whatever the mapping found.
template <class T>
TLNetAPIClient::Callback mapListReply(TLListReplyShape shape, ListTotalCallback<T> callback,
                                      bool requestErrorOnly = false) {
    return [shape, callback = std::move(callback), requestErrorOnly](QJsonValue result,
                                                                     std::optional<os::Error> error) {
        if (!callback)
            return;
        TLMappedList<T> mapped = TLMapListReply<T>(result, shape, error);
        callback(std::move(mapped.models), mapped.total, requestErrorOnly ? error : mapped.error);
    };
}

// As above for callbacks that take no total.
template <class T>
TLNetAPIClient::Callback mapListReply(TLListReplyShape shape, ListCallback<T> callback) {
    return [shape, callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
        if (!callback)
            return;
        TLMappedList<T> mapped = TLMapListReply<T>(result, shape, error);
        callback(std::move(mapped.models), mapped.error);
    };
}

// The reply's member `member` read as a flag; the request's error unchanged.
TLNetAPIClient::Callback readFlagReply(QString member, FlagCallback callback);

}  // namespace tl_catalog
