/*
 * Checks how the IM records are read from JSON, written back, copied and archived. Most tests take
 * one path: a JSON text becomes a record through modelObjectWithDictionary, and its fields or its
 * dictionaryRepresentation are compared with what is expected. Tables of JSON values drive the
 * parameterised tests for messages and voice files, and a typed suite at the end runs the same
 * checks on each record type with a sample of its own. Throughout, an absent field (a null
 * QString, an undefined value, a null pointer) is kept apart from an empty one.
 */
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLMBFile.h"
#include "TolvaneIM/TLMBTarget.h"
#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageBody.h"
#include "tests/Models/json_text.h"

#include "os/foundation/KeyedArchiver.h"
#include "tests/support/QtText.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using jsontest::json;

namespace {

using tltest::str;

// A text that is no JSON object gives an empty object here, not a failure, so a misspelt sample
// shows up only in the checks that follow.
QJsonObject object(const char* text) { return json(text).toObject(); }

// Archives a record and reads it back. The result is null when the archive gives nothing or a
// record of another class, so callers assert it before use.
template <class Record>
std::shared_ptr<Record> roundTripArchive(const std::shared_ptr<Record>& record) {
    // The variant is made with the base pointer type on purpose: value() below asks for exactly
    // that type, and the cast afterwards finds the real class again.
    const QByteArray data = os::KeyedArchiver::archivedData(QVariant::fromValue<os::ArchivablePtr>(record));
    EXPECT_FALSE(data.isEmpty());
    const QVariant back = os::KeyedArchiver::unarchive(data);
    return std::dynamic_pointer_cast<Record>(back.value<os::ArchivablePtr>());
}

// --- Reading rule: one row per JSON value kind, through every text field reader.

struct ReadingCase {
    const char* name;
    const char* value;      // the JSON value under the key
    // Kept apart from the expected text because "" is a value of its own: the rows "empty text"
    // and "null" both expect "", but only the first is present.
    bool present;           // the field holds a text afterwards
    const char* expected;   // that text
};

// Numbers become their plain decimal text, without an exponent even for 1500000000. The booleans
// become "1" and "0", not "true" and "false", and null counts as absent.
const ReadingCase kReadingCases[] = {
    {"text", R"("abc")", true, "abc"},
    {"empty text", R"("")", true, ""},
    {"integer", "12", true, "12"},
    {"large integer", "1500000000", true, "1500000000"},
    {"fraction", "1.5", true, "1.5"},
    {"true", "true", true, "1"},
    {"false", "false", true, "0"},
    {"null", "null", false, ""},
};

class MessageReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(MessageReading, EveryTextKeyFollowsTheRule) {
    const ReadingCase& c = GetParam();
    // These are the JSON keys, not the field names: "cmd" fills the field called command. Every
    // key gets the same value, so one field with a rule of its own makes the row fail.
    const QStringList keys{"convNo", "msgNo", "fromId", "fromName", "toName", "toId", "time", "cmd"};
    QJsonObject source;
    for (const QString& key : keys)
        source.insert(key, json(c.value));
    const auto message = TLMessage::modelObjectWithDictionary(source);
    ASSERT_TRUE(message);
    for (QString field : {message->convNo, message->msgNo, message->fromId, message->fromName, message->toName,
                          message->toId, message->time, message->command}) {
        // isNull and not isEmpty, because a text of length 0 is present and must be written back.
        EXPECT_EQ(!field.isNull(), c.present) << c.name;
        if (c.present) {
            EXPECT_EQ(str(field), c.expected) << c.name;
        }
    }
    // Absent fields leave the dictionary form; read texts come back as texts.
    const QJsonObject dictionary = message->dictionaryRepresentation();
    for (const QString& key : keys) {
        EXPECT_EQ(dictionary.contains(key), c.present) << c.name << " " << str(key);
        if (c.present) {
            // toString gives an empty text for a value that is not a string. If 12 were written
            // back as a number, the comparison with "12" would fail, so this also checks the type.
            EXPECT_EQ(str(dictionary.value(key).toString()), c.expected);
        }
    }
}

// The same table goes through the target and the body. The target's key is "nickname" in lower
// case although the field is nickName.
TEST_P(MessageReading, TargetAndBodyFieldsFollowTheRule) {
    const ReadingCase& c = GetParam();
    QJsonObject target;
    for (const char* key : {"id", "type", "nickname", "image"})
        target.insert(key, json(c.value));
    const auto t = TLMBTarget::modelObjectWithDictionary(target);
    ASSERT_TRUE(t);
    for (QString field : {t->uId, t->type, t->nickName, t->image}) {
        EXPECT_EQ(!field.isNull(), c.present) << c.name;
        if (c.present) {
            EXPECT_EQ(str(field), c.expected);
        }
    }
    QJsonObject body;
    for (const char* key : {"t", "b", "c", "v", "i"})
        body.insert(key, json(c.value));
    const auto b = TLMessageBody::modelObjectWithDictionary(body);
    ASSERT_TRUE(b);
    // The body field is a JSON value while the others are texts, so absence cannot be checked in
    // this loop. The two lines after it do that, with isString for the body and isNull for the
    // type.
    for (QString field : {b->type, b->createdTime, b->version, b->uId, b->body.toString()}) {
        if (c.present) {
            EXPECT_EQ(str(field), c.expected) << c.name;
        }
    }
    EXPECT_EQ(b->body.isString(), c.present);
    EXPECT_EQ(b->type.isNull(), !c.present);
}

INSTANTIATE_TEST_SUITE_P(Values, MessageReading, ::testing::ValuesIn(kReadingCases),
                         [](const auto& info) {
                             // GoogleTest takes no spaces in the name of a parameterised test, so
                             // "empty text" becomes "empty_text". The names in the table must stay
                             // distinct after this change.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

TEST(MessageRecord, NumbersOfTheServerBecomeTheirTexts) {
    const auto message = TLMessage::modelObjectWithDictionary(
        object(R"({"convNo": 12, "msgNo": 345, "time": 1500000000, "fromName": null})"));
    ASSERT_TRUE(message);
    EXPECT_EQ(str(message->convNo), "12");
    EXPECT_EQ(str(message->msgNo), "345");
    EXPECT_EQ(str(message->time), "1500000000");
    EXPECT_TRUE(message->fromName.isNull());
    EXPECT_FALSE(message->dictionaryRepresentation().contains("fromName"));
}

TEST(MessageRecord, NoRecordFromAnythingButAnObject) {
    // A list, a text, a number and null each give a null pointer, not an empty record. The empty
    // object further down is the contrast: it gives a record in which everything is absent.
    for (const char* text : {"[]", "[1,2]", "\"text\"", "12", "null"})
        EXPECT_FALSE(TLMessage::modelObjectWithDictionary(json(text))) << text;
    EXPECT_FALSE(TLMessage::modelObjectWithDictionary(QJsonValue(QJsonValue::Undefined)));
    EXPECT_FALSE(TLMessageBody::modelObjectWithDictionary(json("[]")));
    EXPECT_FALSE(TLMBTarget::modelObjectWithDictionary(json("[]")));
    EXPECT_FALSE(TLMBFile::modelObjectWithDictionary(json("[]")));

    const auto empty = TLMessage::modelObjectWithDictionary(QJsonObject());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->convNo.isNull());
    // msg is a JSON value, so its absent state is undefined, not null. No body can be made from it
    // either.
    EXPECT_TRUE(empty->msg.isUndefined());
    EXPECT_TRUE(empty->command.isNull());
    EXPECT_TRUE(empty->dictionaryRepresentation().isEmpty());
    EXPECT_FALSE(empty->messageBody());
}

// The key "command", although it is the name of the field, is neither read nor carried along: only
// "cmd" comes out again.
TEST(MessageRecord, TheCommandTravelsUnderCmd) {
    const auto message = TLMessage::modelObjectWithDictionary(object(R"({"cmd": "success", "command": "x"})"));
    EXPECT_EQ(str(message->command), "success");
    EXPECT_EQ(message->dictionaryRepresentation(), object(R"({"cmd": "success"})"));
}

// --- The body of msg.

const char* const kBodyObject =
    R"({"t": "text", "b": "你好", "d": {"id": "2", "type": "user"}, "s": {"id": 1, "type": "user"},)"
    R"( "c": "1500000000.25", "v": "1", "i": "0E4A5B1C-2D3E-4F50-8A6B-7C8D9E0F1A2B"})";

// msg may hold the body as an object or as a text of JSON, and both have to lead to the same
// record. The numeric id 1 of the source becomes the text "1" on either way.
TEST(MessageBodyOfMessage, AnObjectAndItsTextGiveTheSameBody) {
    QJsonObject asObject{{"msg", object(kBodyObject)}};
    QJsonObject asText{{"msg", QString::fromUtf8(kBodyObject)}};
    const auto fromObject = TLMessage::modelObjectWithDictionary(asObject)->messageBody();
    const auto fromText = TLMessage::modelObjectWithDictionary(asText)->messageBody();
    ASSERT_TRUE(fromObject);
    ASSERT_TRUE(fromText);
    EXPECT_EQ(fromObject->dictionaryRepresentation(), fromText->dictionaryRepresentation());
    EXPECT_EQ(str(fromText->type), "text");
    EXPECT_EQ(str(fromText->body.toString()), "你好");
    ASSERT_TRUE(fromText->source);
    EXPECT_EQ(str(fromText->source->uId), "1");
    ASSERT_TRUE(fromText->destination);
    EXPECT_EQ(str(fromText->destination->type), "user");
    EXPECT_EQ(str(fromText->createdTime), "1500000000.25");
}

// The texts "[1, 2]" and "12" look like JSON but are no object, so they give no body, just like
// text that cannot be parsed. The message itself is still made. A msg that is a list, not a text,
// ends the same way.
TEST(MessageBodyOfMessage, NoBodyFromTextThatIsNotAnObject) {
    for (const char* msg : {"not json", "[1, 2]", "\"text\"", "12", ""}) {
        const auto message = TLMessage::modelObjectWithDictionary(QJsonObject{{"msg", QString::fromUtf8(msg)}});
        EXPECT_FALSE(message->messageBody()) << msg;
    }
    const auto listMsg = TLMessage::modelObjectWithDictionary(object(R"({"msg": [1]})"));
    EXPECT_FALSE(listMsg->messageBody());
}

// Bodies are built from msg on each call and not kept. A change made to a returned body is
// therefore lost unless it is written back to msg, and the two pointers compared here must differ.
TEST(MessageBodyOfMessage, EachCallBuildsANewBody) {
    const auto message = TLMessage::modelObjectWithDictionary(QJsonObject{{"msg", QString::fromUtf8(kBodyObject)}});
    const auto first = message->messageBody();
    first->type = QStringLiteral("changed");
    const auto second = message->messageBody();
    EXPECT_NE(first, second);
    EXPECT_EQ(str(second->type), "text");
    // A change of msg shows in the next body.
    message->msg = QStringLiteral(R"({"t": "image"})");
    EXPECT_EQ(str(message->messageBody()->type), "image");
}

// Only simple values are turned into text. An object under "b" stays an object both in the record
// and in its dictionary form, so a reader of body has to check which kind it holds.
TEST(MessageBodyOfMessage, APushBodyObjectStaysAnObject) {
    const auto body = TLMessageBody::modelObjectWithDictionary(
        object(R"({"t": "push", "b": {"type": "news.create", "title": "开学"}})"));
    ASSERT_TRUE(body->body.isObject());
    EXPECT_EQ(str(body->body.toObject().value("type").toString()), "news.create");
    EXPECT_EQ(body->dictionaryRepresentation().value("b"), object(R"({"type": "news.create", "title": "开学"})"));
}

// --- Targets.

TEST(MessageTarget, ReadsTheLowerCaseNicknameOnly) {
    // The key "nickName" is ignored although the field has that name, and the field stays null.
    const auto target = TLMBTarget::modelObjectWithDictionary(
        object(R"({"id": 7, "nickName": "wrong", "image": "http://x/a.png"})"));
    EXPECT_EQ(str(target->uId), "7");
    EXPECT_TRUE(target->nickName.isNull());
    const auto named = TLMBTarget::modelObjectWithDictionary(object(R"({"nickname": "小周"})"));
    EXPECT_EQ(str(named->nickName), "小周");
    EXPECT_EQ(named->dictionaryRepresentation(), object(R"({"nickname": "小周"})"));
}

TEST(MessageTarget, ATargetThatIsNotAnObjectIsAbsent) {
    // A number or a text where a target belongs leaves a null pointer and does not make the body
    // fail, so callers must check destination and source before they follow them.
    const auto body = TLMessageBody::modelObjectWithDictionary(object(R"({"d": 5, "s": "user"})"));
    EXPECT_FALSE(body->destination);
    EXPECT_FALSE(body->source);
}

TEST(MessageBodyForm, ADestinationWithoutSourceWritesNoS) {
    TLMessageBody body;
    body.destination = std::make_shared<TLMBTarget>();
    body.destination->uId = QStringLiteral("2");
    body.destination->type = QStringLiteral("course");
    const QJsonObject dictionary = body.dictionaryRepresentation();
    EXPECT_EQ(dictionary.value("d"), object(R"({"id": "2", "type": "course"})"));
    EXPECT_FALSE(dictionary.contains("s"));
    // The single entry is "d": the type, body, version and other fields that were never set write
    // no key, not even an empty or null one. The same holds for nickname and image inside the
    // target.
    EXPECT_EQ(dictionary.size(), 1);
}

TEST(MessageBodyForm, JsonStringIsCompactUtf8) {
    TLMessageBody body;
    body.type = QStringLiteral("text");
    body.body = QStringLiteral("早上好");
    body.version = QStringLiteral("1");
    body.source = std::make_shared<TLMBTarget>();
    body.source->uId = QStringLiteral("1");
    body.source->type = QStringLiteral("user");
    const QString text = body.jsonString();
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QStringLiteral(": ")));
    EXPECT_TRUE(text.contains(QStringLiteral("早上好")));
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(), body.dictionaryRepresentation());
    // What a message carries in msg reads back as the same body.
    TLMessage message;
    message.msg = text;
    EXPECT_EQ(message.messageBody()->dictionaryRepresentation(), body.dictionaryRepresentation());
}

// --- Copies and archives.

TEST(MessageCopy, KeepsTheNineKeyedFieldsOnly) {
    // All nine keys are filled, so the size of 9 below shows that none is dropped by the copy.
    const auto message = TLMessage::modelObjectWithDictionary(object(
        R"({"convNo": "c1", "msgNo": "9", "fromId": "1", "fromName": "李明", "toName": "小周", "toId": "3",)"
        R"( "time": "1500000000", "msg": {"t": "text", "b": "hi"}, "cmd": "message"})"));
    // These four fields have no key in the dictionary form. They are given values other than their
    // defaults so that a copy or an archive that carried them would be noticed; the status has to
    // fall back to Sent.
    message->status = TLMessage::Failed;
    message->uId = QStringLiteral("0E4A5B1C-2D3E-4F50-8A6B-7C8D9E0F1A2B");
    message->content = QStringLiteral("hi");
    message->avatar = QStringLiteral("http://x/a.png");

    const auto copied = message->copy();
    EXPECT_EQ(copied->dictionaryRepresentation(), message->dictionaryRepresentation());
    EXPECT_EQ(copied->dictionaryRepresentation().size(), 9);
    EXPECT_EQ(copied->status, TLMessage::Sent);
    EXPECT_TRUE(copied->uId.isNull());
    EXPECT_TRUE(copied->content.isNull());
    EXPECT_TRUE(copied->avatar.isNull());

    const auto restored = roundTripArchive(message);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->dictionaryRepresentation(), message->dictionaryRepresentation());
    EXPECT_TRUE(restored->msg.isObject());
    EXPECT_EQ(restored->status, TLMessage::Sent);
    EXPECT_TRUE(restored->uId.isNull());
    EXPECT_TRUE(restored->avatar.isNull());
}

TEST(MessageCopy, ABodyCopyOwnsCopiesOfItsTargets) {
    const auto body = TLMessageBody::modelObjectWithDictionary(object(kBodyObject));
    const auto copied = body->copy();
    ASSERT_TRUE(copied->destination);
    // The pointers differ, and the change of the copied target to "99" leaves the original at "2".
    // A copy that shared its targets would change both.
    EXPECT_NE(copied->destination, body->destination);
    copied->destination->uId = QStringLiteral("99");
    EXPECT_EQ(str(body->destination->uId), "2");
    EXPECT_EQ(body->copy()->dictionaryRepresentation(), body->dictionaryRepresentation());
}

TEST(MessageArchive, BodiesArchiveTheirTargetsAsRecords) {
    const auto body = TLMessageBody::modelObjectWithDictionary(
        object(R"({"t": "push", "b": {"type": "live_start"}, "d": {"id": "2", "type": "course"}, "v": "1"})"));
    // QJsonObject gives its keys sorted, so the expected list is alphabetical and not in the order
    // of the source. The absent "s", "c" and "i" leave no entry.
    const QJsonObject fields = body->encodeWithCoder();
    // Exactly the keyed fields that are present, under their keys.
    EXPECT_EQ(QStringList(fields.keys()), (QStringList{"b", "d", "t", "v"}));
    const auto restored = roundTripArchive(body);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->dictionaryRepresentation(), body->dictionaryRepresentation());
    ASSERT_TRUE(restored->destination);
    EXPECT_FALSE(restored->source);
    EXPECT_TRUE(restored->body.isObject());

    // A target can also be archived by itself, outside a body.
    const auto target = roundTripArchive(body->destination);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->dictionaryRepresentation(), body->destination->dictionaryRepresentation());
}

// --- The voice file record.

struct FileCase {
    const char* name;
    const char* text;
    // True when the duration is still a JSON number in the record. The text "3200" stays a text,
    // though it is read as the same number of milliseconds.
    bool numberKept;
    qint64 milliseconds;
};

// The fraction is cut off, not rounded: 3200.7 gives 3200. The number kept in the record is a
// separate matter from this reading, and a duration that is absent or null reads as 0.
const FileCase kFileCases[] = {
    {"number", R"({"f": "http://x/v.amr", "d": 3200})", true, 3200},
    {"text", R"({"f": "http://x/v.amr", "d": "3200"})", false, 3200},
    {"fraction", R"({"f": "http://x/v.amr", "d": 3200.7})", true, 3200},
    {"absent", R"({"f": "http://x/v.amr"})", false, 0},
    {"null", R"({"f": "http://x/v.amr", "d": null})", false, 0},
};

class VoiceFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(VoiceFile, KeepsNumbersAndReadsTheirIntegerValue) {
    const FileCase& c = GetParam();
    const auto file = TLMBFile::modelObjectWithJsonString(QString::fromUtf8(c.text));
    ASSERT_TRUE(file) << c.name;
    EXPECT_EQ(str(file->filePath), "http://x/v.amr");
    EXPECT_EQ(file->audioDuration.isDouble(), c.numberKept) << c.name;
    EXPECT_EQ(file->audioDurationMilliseconds(), c.milliseconds) << c.name;
    // The JSON text reads back as the same record.
    const auto again = TLMBFile::modelObjectWithJsonString(file->jsonString());
    EXPECT_EQ(again->dictionaryRepresentation(), file->dictionaryRepresentation());
    // No value in the table contains a space, so a space could come only from the formatting.
    EXPECT_FALSE(file->jsonString().contains(QLatin1Char(' ')));
    const auto restored = roundTripArchive(file);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->dictionaryRepresentation(), file->dictionaryRepresentation());
    EXPECT_EQ(file->copy()->dictionaryRepresentation(), file->dictionaryRepresentation());
}

// These names are single words, so they serve as test names unchanged. A row added with a space in
// its name would need the replacement used for the message suite.
INSTANTIATE_TEST_SUITE_P(Durations, VoiceFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceFileText, NoRecordFromTextThatIsNotAnObject) {
    for (const char* text : {"", "nonsense", "[1]", "3200"})
        EXPECT_FALSE(TLMBFile::modelObjectWithJsonString(QString::fromUtf8(text))) << text;
}

TEST(VoiceFileText, NumberedFilePathIsNotAText) {
    // The file record keeps numbers as numbers: a numbered "f" is no address.
    const auto file = TLMBFile::modelObjectWithDictionary(object(R"({"f": 5})"));
    EXPECT_TRUE(file->filePath.isNull());
}

// --- What every record shares: archive name, description, copies, reading rule.

struct RecordSample {
    const char* archiveName;
    // Compared literally with the record's output, so each value must already be in the form the
    // record writes. An id given as 7 in place of "7" would come back as a text and fail.
    const char* dictionary;  // a record's dictionary form
    bool numbersBecomeText;  // what objectOrNilForKey makes of a JSON number
};

// Declared without a definition, so a type added to RecordTypes does not build until it has a
// sample of its own.
template <class Record>
RecordSample sampleOf();
template <>
RecordSample sampleOf<TLMBTarget>() {
    return {"TLMBTarget", R"({"id": "7", "type": "user", "nickname": "小周", "image": "http://x/a.png"})", true};
}
template <>
RecordSample sampleOf<TLMessageBody>() {
    return {"TLMessageBody",
            R"({"t": "text", "b": "你好", "d": {"id": "2", "type": "user"}, "s": {"id": "1"}, "c": "1500000000",)"
            R"( "v": "1", "i": "0E4A5B1C-2D3E-4F50-8A6B-7C8D9E0F1A2B"})",
            true};
}
template <>
RecordSample sampleOf<TLMBFile>() {
    // The only sample with false: the file record leaves 3200 a number, where the message records
    // would make it "3200".
    return {"TLMBFile", R"({"f": "http://x/v.amr", "d": 3200})", false};
}
template <>
RecordSample sampleOf<TLMessage>() {
    return {"TLMessage", R"({"convNo": "c1", "msgNo": "9", "time": "1500000000", "msg": "{}", "cmd": "message"})",
            true};
}
template <>
RecordSample sampleOf<TLConversation>() {
    // unRead stays the number 2 in the dictionary form although objectOrNilForKey turns numbers
    // into text for this type, so the count does not follow the text rule.
    return {"TLConversation", R"({"uid": "3", "targetName": "摄影全能班", "unRead": 2})", true};
}

template <class Record>
class EveryRecord : public ::testing::Test {
protected:
    const RecordSample sample = sampleOf<Record>();
    std::shared_ptr<Record> record() const { return Record::modelObjectWithDictionary(json(sample.dictionary)); }
};

using RecordTypes = ::testing::Types<TLMBTarget, TLMessageBody, TLMBFile, TLMessage, TLConversation>;
// Each TYPED_TEST below runs once for every type in the list. Inside them sample and record() need
// this->, because the base class depends on the type.
TYPED_TEST_SUITE(EveryRecord, RecordTypes);

TYPED_TEST(EveryRecord, ArchivesUnderItsClassName) {
    const auto record = this->record();
    ASSERT_TRUE(record);
    EXPECT_EQ(str(record->archiveClassName()), this->sample.archiveName);
    // The name is written into the archive, so the constant of the class and the answer of the
    // instance must agree. Renaming either would break this check.
    EXPECT_EQ(str(TypeParam::kArchiveClassName), this->sample.archiveName);
    const auto restored = roundTripArchive(record);
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, record);
    EXPECT_EQ(restored->dictionaryRepresentation(), json(this->sample.dictionary).toObject());
}

TYPED_TEST(EveryRecord, DescribesItselfAsIndentedJson) {
    const auto record = this->record();
    ASSERT_TRUE(record);
    const QString description = record->description();
    // Compared byte for byte with Qt's own indented output, so the description may add nothing
    // around it, not even a class name.
    EXPECT_EQ(description.toUtf8(), QJsonDocument(record->dictionaryRepresentation()).toJson(QJsonDocument::Indented));
    EXPECT_TRUE(description.contains(QLatin1Char('\n')));
    EXPECT_EQ(QJsonDocument::fromJson(description.toUtf8()).object(), json(this->sample.dictionary).toObject());
}

TYPED_TEST(EveryRecord, ACopyIsASeparateRecordWithTheSameForm) {
    const auto record = this->record();
    ASSERT_TRUE(record);
    const auto copied = record->copy();
    ASSERT_TRUE(copied);
    EXPECT_NE(copied.get(), record.get());
    EXPECT_EQ(copied->dictionaryRepresentation(), record->dictionaryRepresentation());
    // Changing the copy leaves the original as it was.
    const QJsonObject before = record->dictionaryRepresentation();
    *copied = TypeParam();
    // Overwriting the whole copy shows that the two records are separate objects. It would not
    // reveal a nested target shared by both; the test of the body copy looks at that.
    EXPECT_EQ(record->dictionaryRepresentation(), before);
}

TYPED_TEST(EveryRecord, ReadsNumbersByItsOwnRule) {
    const QJsonObject dictionary = json(R"({"n": 12, "none": null, "text": "a"})").toObject();
    const QJsonValue number = TypeParam::objectOrNilForKey(QStringLiteral("n"), dictionary);
    // Exactly one of the two checks holds for each type: 12 arrives as a text or stays a number,
    // as the sample says.
    EXPECT_EQ(number.isString(), this->sample.numbersBecomeText);
    EXPECT_EQ(number.isDouble(), !this->sample.numbersBecomeText);
    // Null and a missing key give the same undefined value, so a reader built on this function
    // cannot tell them apart.
    EXPECT_TRUE(TypeParam::objectOrNilForKey(QStringLiteral("none"), dictionary).isUndefined());
    EXPECT_TRUE(TypeParam::objectOrNilForKey(QStringLiteral("missing"), dictionary).isUndefined());
    EXPECT_EQ(str(TypeParam::objectOrNilForKey(QStringLiteral("text"), dictionary).toString()), "a");
}

}  // namespace
