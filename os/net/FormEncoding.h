#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace os::net {

// One "field=value" item of a form: nested maps give "key[sub]", lists
// "key[]"; a null value gives the field alone.
struct FormPair {
    QString field;
    std::optional<QString> value;
};

// The items of `params` in the order they are sent (keys sorted).
QList<FormPair> formPairs(const QVariantMap& params);

// Percent-escapes everything but letters, digits, "-._~", "/" and "?".
QByteArray formEscape(const QString& text);

}  // namespace os::net
