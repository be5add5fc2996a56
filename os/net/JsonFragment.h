#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace os::net {

// JSON with top-level fragments allowed (a bare number, text, true/false or
// null as well as an object or a list). Qt's reader refuses bare scalars, so
// the bytes are read as the only element of a list: nothing when they are
// not exactly one JSON value (an empty body is not JSON).
std::optional<QJsonValue> parseJSONFragment(const QByteArray& bytes);

// The compact JSON text of any value, scalars included; empty for an
// undefined value.
QByteArray jsonFragmentBytes(const QJsonValue& value);

}  // namespace os::net
