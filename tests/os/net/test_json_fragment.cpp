/*
 * Runs tables of inputs through the JSON fragment reader, the JSON fragment writer and the
 * percent-escaper, and compares the results with literal values. The reader yields an optional
 * that is empty for refused text. The writer is checked both by reading its bytes back and against
 * exact text.
 */
#include "os/net/JsonFragment.h"
#include "os/net/PercentEncoding.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace {

using os::net::jsonFragmentBytes;
using os::net::parseJSONFragment;

TEST(JsonFragment, ReadsExactlyOneValueScalarsIncluded) {
    EXPECT_EQ(parseJSONFragment("12"), QJsonValue(12));
    EXPECT_EQ(parseJSONFragment(" \"a\" "), QJsonValue("a"));
    EXPECT_EQ(parseJSONFragment("false"), QJsonValue(false));
    EXPECT_EQ(parseJSONFragment("null"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(parseJSONFragment("[]"), QJsonValue(QJsonArray()));
    EXPECT_EQ(parseJSONFragment(R"({"a":[1,{"b":null}]})"),
              QJsonValue(QJsonObject{{"a", QJsonArray{1, QJsonObject{{"b", QJsonValue::Null}}}}}));
    // Two of these, "1],[2" and "],[", would turn into balanced text if a reader merely set its
    // input between brackets: [1],[2] and [],[].
    for (const char* notOne : {"", "   ", "1,2", "1],[2", "]", "],[", "[", "abc", "{\"a\":1}}", "{\"a\":1} x"})
        EXPECT_FALSE(parseJSONFragment(notOne).has_value()) << '"' << notOne << '"';
    // The length must be given, or the string would end at the NUL. 16 is 7 bytes of object, the
    // NUL, 7 of "garbage" and the literal's own terminator.
    const std::string nul("{\"a\":1}\0garbage", 16);
    EXPECT_FALSE(parseJSONFragment(QByteArray::fromStdString(nul)).has_value());
    // The brackets balance, so the depth is the only ground for refusing this text.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(parseJSONFragment(QByteArray::fromStdString(deep)).has_value());
}

TEST(JsonFragment, WritesAnyValueAndReadsItBack) {
    const QJsonValue values[] = {QJsonValue(12), QJsonValue(-0.5), QJsonValue("数 \"q\""), QJsonValue(true),
                                 QJsonValue(QJsonValue::Null), QJsonValue(QJsonArray{1, "a"}),
                                 QJsonValue(QJsonObject{{"k", QJsonArray{}}})};
    for (const QJsonValue& value : values) {
        const QByteArray bytes = jsonFragmentBytes(value);
        EXPECT_FALSE(bytes.isEmpty());
        EXPECT_EQ(parseJSONFragment(bytes), value) << bytes.toStdString();
    }
    EXPECT_EQ(jsonFragmentBytes(QJsonValue(12)), "12");
    EXPECT_EQ(jsonFragmentBytes(QJsonValue("a")), "\"a\"");
    EXPECT_EQ(jsonFragmentBytes(QJsonObject{{"a", 1}}), R"({"a":1})");
    // Undefined has no JSON form. Empty bytes mark that, and the reader refuses them in turn.
    EXPECT_TRUE(jsonFragmentBytes(QJsonValue(QJsonValue::Undefined)).isEmpty());
}

TEST(PercentEscape, KeepsLettersDigitsAndTheGivenCharacters) {
    const struct {
        const char* text;
        const char* kept;
        const char* escaped;
    } cases[] = {
        {"aZ09", "", "aZ09"},
        {"a b/c?d", "", "a%20b%2Fc%3Fd"},
        {"a b/c?d", "/?", "a%20b/c?d"},
        {"100%", "%", "100%"},
        {"100%", "", "100%25"},
        {"数", "", "%E6%95%B0"},
        {"é", "\xC3\xA9", "%C3%A9"},  // kept bytes are ASCII only: UTF-8 sequences are always escaped
        {"\x01\x7F", "", "%01%7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::net::percentEscape(QString::fromUtf8(c.text), QByteArrayView(c.kept)), c.escaped) << c.text;
}

}  // namespace
