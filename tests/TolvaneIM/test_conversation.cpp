/*
 * Checks how a conversation record is read from JSON, written back, copied and archived. A
 * parameterised suite passes one unread value at a time through reading and writing, while the
 * plain tests share a JSON row with nine values and one null. Copies and restored archives are
 * compared through dictionaryRepresentation(), which would hide a field missing from both sides,
 * so its size is checked as well.
 */
#include "TolvaneIM/TLConversation.h"
#include "tests/Models/json_text.h"

#include "os/foundation/KeyedArchiver.h"
#include "tests/support/QtText.h"

#include <gtest/gtest.h>

using jsontest::json;

namespace {

using tltest::str;

struct UnReadCase {
    const char* name;
    const char* value;  // JSON under "unRead"; nullptr: no key
    qint64 expected;
};

const UnReadCase kUnReadCases[] = {
    {"number", "3", 3}, {"text", R"("12")", 12}, {"text_with_rest", R"("7 new")", 7},
    {"absent", nullptr, 0}, {"null", "null", 0}, {"not_a_number", R"("many")", 0},
    {"negative", "-2", -2}, {"fraction", "4.9", 4},
};

class ConversationUnRead : public ::testing::TestWithParam<UnReadCase> {};

TEST_P(ConversationUnRead, IsReadAsAnIntegerAndWrittenAsANumber) {
    const UnReadCase& c = GetParam();
    QJsonObject source{{"convNo", "c1"}};
    // A null pointer leaves the key out, while the text "null" inserts a JSON null; both have to
    // read as 0.
    if (c.value)
        source.insert("unRead", json(c.value));
    const auto conversation = TLConversation::modelObjectWithDictionary(source);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->unRead, c.expected);
    const QJsonValue written = conversation->dictionaryRepresentation().value("unRead");
    // The type is checked first because toInteger() gives 0 for a string, which would let a text
    // value pass in the cases that expect 0.
    ASSERT_TRUE(written.isDouble());
    EXPECT_EQ(written.toInteger(), c.expected);
}

// The name column becomes the suffix of the test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, ConversationUnRead, ::testing::ValuesIn(kUnReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

const char* const kRow =
    R"({"uid": 3, "targetId": "1", "targetName": "摄影全能班", "type": "classroom", "convNo": "c1",)"
    R"( "avatar": "http://x/a.png", "laterMsg": "明天见", "unRead": 2, "createdTime": 1500000000,)"
    R"( "updatedTime": null})";

TEST(Conversation, ReadsTheTenFieldsByTheSharedRule) {
    const auto conversation = TLConversation::modelObjectWithDictionary(json(kRow));
    ASSERT_TRUE(conversation);
    // The row holds the number 3, and the field holds it as text.
    EXPECT_EQ(str(conversation->uid), "3");
    EXPECT_EQ(str(conversation->targetName), "摄影全能班");
    EXPECT_EQ(str(conversation->laterMsg), "明天见");
    EXPECT_EQ(str(conversation->createdTime), "1500000000");
    // A JSON null becomes a null string, and a null string is left out on writing: ten keys in,
    // nine out.
    EXPECT_TRUE(conversation->updatedTime.isNull());
    EXPECT_FALSE(conversation->dictionaryRepresentation().contains("updatedTime"));
    EXPECT_EQ(conversation->dictionaryRepresentation().size(), 9);
}

TEST(Conversation, NoRecordFromAnythingButAnObject) {
    EXPECT_FALSE(TLConversation::modelObjectWithDictionary(json("[]")));
    EXPECT_FALSE(TLConversation::modelObjectWithDictionary(QJsonValue(QJsonValue::Undefined)));
    // An empty object still gives a record, with null text and a zero count.
    const auto empty = TLConversation::modelObjectWithDictionary(QJsonObject());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->convNo.isNull());
    EXPECT_EQ(empty->unRead, 0);
}

TEST(Conversation, CopiesAndArchivesCarryAllTenFields) {
    const auto conversation = TLConversation::modelObjectWithDictionary(json(kRow));
    // Fills the one field the row leaves null, so that the copy and the archive have ten values to
    // carry.
    conversation->updatedTime = QStringLiteral("1500000100");
    const auto copied = conversation->copy();
    // Compares the pointers: the copy has to be a separate object.
    EXPECT_NE(copied, conversation);
    EXPECT_EQ(copied->dictionaryRepresentation(), conversation->dictionaryRepresentation());
    EXPECT_EQ(copied->dictionaryRepresentation().size(), 10);

    const QJsonObject fields = conversation->encodeWithCoder();
    EXPECT_TRUE(fields.value("unRead").isDouble());
    const QByteArray data =
        os::KeyedArchiver::archivedData(QVariant::fromValue<os::ArchivablePtr>(conversation));
    // The cast gives null if the archive restores another type, which the assertion below catches.
    const auto restored = std::dynamic_pointer_cast<TLConversation>(
        os::KeyedArchiver::unarchive(data).value<os::ArchivablePtr>());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->dictionaryRepresentation(), conversation->dictionaryRepresentation());
    EXPECT_EQ(restored->unRead, 2);
}

}  // namespace
