#pragma once

// JSON values written as text in the tests of the models and the API client.

#include "os/net/JsonFragment.h"

#include <QByteArray>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace jsontest {

// The value of a JSON text (a bare scalar allowed); a test failure and an
// undefined value when the text is not JSON.
inline QJsonValue json(const char* text) {
    const std::optional<QJsonValue> value = os::net::parseJSONFragment(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << "not JSON: " << text;
    return value.value_or(QJsonValue(QJsonValue::Undefined));
}

}  // namespace jsontest
