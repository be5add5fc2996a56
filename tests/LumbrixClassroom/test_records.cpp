/*
 * Checks how JSON rows become ChatModel and NetworkModel records and how they turn back into
 * dictionaries. Each test parses a literal with json() and hands the object to
 * modelWithDictionary(), whose result can be empty, so it is asserted before the fields are read.
 * keyValues() covers the way back, where entries carry field names even if the incoming key was
 * spelled differently.
 */
#include "LumbrixClassroom/ChatModel.h"
#include "LumbrixClassroom/NetworkModel.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object, not an error, so a slip in a literal shows up as
// missing fields.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(ChatModelMapping, NoticeKeysWithAColonGoToTheirFields) {
    const auto model = ChatModel::modelWithDictionary(json(R"({"vote:new":"A started a vote","vote:pub":"done",
        "lottery:stop":"B won","chat:disable":"C muted","member:kick":"D out","broadcast":"hello",
        "mess":"hel","launch_nickname":"T","nickname":"A","vid":"12","isShow":"0"})"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->vote_new, "A started a vote");
    EXPECT_EQ(model->vote_pub, "done");
    EXPECT_EQ(model->lottery_stop, "B won");
    EXPECT_EQ(model->chat_disable, "C muted");
    EXPECT_EQ(model->member_kick, "D out");
    EXPECT_EQ(model->broadcast, "hello");
    EXPECT_EQ(model->mess, "hel");
    EXPECT_EQ(model->launch_nickname, "T");
    EXPECT_EQ(model->isShow, "0");
    EXPECT_EQ(ChatModel::replacedKeyFromPropertyName().value("member_kick"), "member:kick");
    // The five colon keys of the row above account for the whole map; keys such as broadcast match
    // their field by name.
    EXPECT_EQ(ChatModel::replacedKeyFromPropertyName().size(), 5);
}

TEST(ChatModelMapping, NumbersBecomeTextsAndAFlowerCountIsReadFromText) {
    struct Case {
        const char* row;
        const char* vid;
        const char* time;
        // Undefined means no count: "three" and a missing key both end there, while 3 and "3" both
        // give the number 3.
        QJsonValue amount;
    };
    const Case cases[] = {
        {R"({"vid":12,"time":1700000000,"amount":3})", "12", "1700000000", QJsonValue(3)},
        {R"({"vid":"12","time":"1700000000","amount":"3"})", "12", "1700000000", QJsonValue(3)},
        {R"({"vid":"x","time":"t","amount":"three"})", "x", "t", QJsonValue(QJsonValue::Undefined)},
        {R"({"msg":"hi"})", nullptr, nullptr, QJsonValue(QJsonValue::Undefined)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const auto model = ChatModel::modelWithDictionary(json(c.row));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->vid, c.vid ? QString(c.vid) : QString());
        // QString compares null and empty as equal, so the line above cannot tell an absent vid
        // from an empty one.
        EXPECT_EQ(model->vid.isNull(), c.vid == nullptr);
        EXPECT_EQ(model->time, c.time ? QString(c.time) : QString());
        EXPECT_EQ(model->amount, c.amount);
    }
}

TEST(ChatModelMapping, AGenderGivenAsTextIsRefusedNotGuessed) {
    std::optional<os::Error> error;
    // The text "1" fails the whole record and fills error, whereas amount accepts a number written
    // as text.
    EXPECT_FALSE(ChatModel::modelWithDictionary(json(R"({"gender":"1"})"), &error));
    EXPECT_TRUE(error.has_value());
    const auto model = ChatModel::modelWithDictionary(json(R"({"gender":1,"chat":{"a":1}})"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->gender, 1);
    EXPECT_EQ(model->chat.value("a").toInt(), 1);
}

TEST(ChatModelMapping, BackToADictionaryByFieldNameWithoutEmptyFields) {
    const auto model =
        ChatModel::modelWithDictionary(json(R"({"nickname":"Ann","time":"1700000000","amount":"2","vote:new":"v"})"));
    ASSERT_TRUE(model);
    const QJsonObject back = model->keyValues();
    EXPECT_EQ(back.value("nickname").toString(), "Ann");
    EXPECT_EQ(back.value("time").toString(), "1700000000");
    EXPECT_EQ(back.value("amount").toDouble(), 2);
    EXPECT_EQ(back.value("vote_new").toString(), "v");
    // msg was not in the row, so it is left out instead of being written as an empty text.
    EXPECT_FALSE(back.contains("msg"));
    EXPECT_FALSE(back.contains("vote:new"));
    // A message row has no count.
    EXPECT_FALSE(ChatModel::modelWithDictionary(json(R"({"msg":"hi"})"))->keyValues().contains("amount"));
}

TEST(NetworkModelMapping, KeyAndNameFromTextsOrNumbersAndBack) {
    const auto a = NetworkModel::modelWithDictionary(json(R"({"key":"unicom","name":"联通"})"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->key, "unicom");
    EXPECT_EQ(a->name, "联通");
    const auto b = NetworkModel::modelWithDictionary(json(R"({"key":2,"name":3})"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->key, "2");
    EXPECT_EQ(b->name, "3");
    EXPECT_EQ(a->keyValues(), json(R"({"key":"unicom","name":"联通"})"));
    // A value no text can hold leaves the field empty.
    const auto c = NetworkModel::modelWithDictionary(json(R"({"key":["x"],"name":"n"})"));
    // An array under key costs that one field, not the record.
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->key.isNull());
}

}  // namespace
