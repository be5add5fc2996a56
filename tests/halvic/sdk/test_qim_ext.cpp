/*
 * Checks both directions between kit models and JSON. A model lists its fields by name through
 * qimFields, and the conversion turns it, with any models nested in it, into plain maps that can
 * be written as JSON; the other direction parses text and logs a failure.
 */
#include "halvic/sdk/kit/QimExt.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

// The "absent" field holds an invalid QVariant, which must leave no key in the map.
struct QimDevice : hvkit::QimObject {
    QString model = "pc";
    QList<QPair<QString, QVariant>> qimFields() const override { return {{"model", model}, {"absent", QVariant()}}; }
};

// Places a model directly in a field, inside a list and inside a map, so that each way of nesting
// has to be converted.
struct QimReport : hvkit::QimObject {
    QList<QPair<QString, QVariant>> qimFields() const override
    {
        return {{"name", QStringLiteral("报告")},
                {"count", 3},
                {"ok", true},
                {"device", hvkit::qimValue(std::make_shared<QimDevice>())},
                {"logs", QVariantList{QStringLiteral("a"), hvkit::qimValue(std::make_shared<QimDevice>())}},
                {"extra", QVariantMap{{"k", hvkit::qimValue(std::make_shared<QimDevice>())}}},
                {"nothing", QVariant()}};
    }
};

TEST(QimExt, ModelsBecomeMapsByTheirFieldNamesToAnyDepth)
{
    const QVariantMap map = hvkit::getDictionaryFromObject_Ext(QimReport());
    // QVariantMap sorts its keys, hence the alphabetical order; "nothing" is missing because its
    // value is invalid.
    EXPECT_EQ(map.keys(), (QStringList{"count", "device", "extra", "logs", "name", "ok"}));
    const QVariantMap device{{"model", "pc"}};
    EXPECT_EQ(map.value("device").toMap(), device);
    EXPECT_EQ(map.value("logs").toList(), (QVariantList{"a", device}));
    EXPECT_EQ(map.value("extra").toMap().value("k").toMap(), device);
    EXPECT_EQ(map.value("count"), 3);

    QString error;
    const QByteArray json = hvkit::getJSON_Ext(QimReport(), QJsonDocument::Compact, &error);
    EXPECT_TRUE(error.isEmpty());
    const QJsonObject back = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(back.value("name").toString(), "报告");
    EXPECT_EQ(back.value("device").toObject().value("model").toString(), "pc");
}

TEST(QimExt, JsonTextParsesOrLogsWhyNot)
{
    EXPECT_FALSE(hvkit::dictionaryWithJsonString(std::nullopt));
    EXPECT_EQ(hvkit::dictionaryWithJsonString(QString("{\"a\":[1,2]}"))->toMap().value("a").toList().size(), 2);
    tltest::LogCapture logs;
    EXPECT_FALSE(hvkit::dictionaryWithJsonString(QString("{broken")));
    // The size is asserted before first() is called, which needs a non-empty list.
    ASSERT_EQ(logs.captured().size(), 1);
    EXPECT_TRUE(logs.captured().first().startsWith("json解析失败："));
}

}  // namespace
