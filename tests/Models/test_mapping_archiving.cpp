/*
 * Takes probe and shared models through archiving, comparison and copying. Most cases map a model
 * from JSON, turn it into bytes with archivedValue and KeyedArchiver, read it back with unarchive
 * and fromArchivedValue, and compare the two by value. Others change one field or hand-build an
 * archive to see what equality and decoding refuse. Fields that are set by hand, not by the JSON,
 * must survive as well.
 */
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "mapping_probe_models.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/json_text.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using jsontest::json;

// Holds values that are easily lost on the way: bigInteger does not fit in 32 bits, list mixes
// types and has a null inside, and object has a member called "$class", a key the archive format
// also uses for its own records.
const char* kFullRecord = R"({
    "text": "t", "integer": -3, "bigInteger": 123456789012, "decimal": 0.25, "flag": true,
    "address": "https://school.example/x?y=1", "list": [1, "a", {"k": null}], "object": {"min": 3, "$class": "x"},
    "texts": ["p", "q"], "textFromNumberOrText": 8, "textOnly": "o", "listOnly": [true], "listFromText": "z",
    "level": "silver", "user": {"id": "u1", "profile": {"name": "Ann"}},
    "child": {"name": "c", "count": 1}, "children": [{"name": "d"}, {"name": "e", "count": 2}]
})";

// Maps a new record on each call, so two results can be changed independently. The result is null
// when mapping fails, which is why callers assert on it first. notMapped is filled by hand because
// kFullRecord has no member for it.
std::shared_ptr<ProbeRecord> fullRecord() {
    auto record = ProbeRecord::modelFromJSON(json(kFullRecord));
    if (record)
        record->notMapped = QStringLiteral("kept");
    return record;
}

TEST(ModelArchiving, RoundTripRestoresEveryStoredField) {
    const auto record = fullRecord();
    ASSERT_TRUE(record);
    const QByteArray data = os::KeyedArchiver::archivedData(ProbeRecord::archivedValue(record));
    ASSERT_FALSE(data.isEmpty());
    const auto restored = ProbeRecord::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(restored);
    // A different pointer shows that the record was rebuilt, so the equality below compares values
    // and not one object with itself.
    EXPECT_NE(restored.get(), record.get());
    EXPECT_TRUE(restored->isEqual(*record));
    EXPECT_EQ(restored->notMapped, QStringLiteral("kept"));
    EXPECT_EQ(restored->bigInteger, 123456789012LL);
    EXPECT_EQ(restored->level, ProbeLevel::Silver);
    ASSERT_EQ(restored->children.size(), 2);
    EXPECT_EQ(restored->children.at(1)->count, 2);
    // The user's own "$class" member must come back as ordinary data and not be taken for the
    // archive's class marker.
    EXPECT_EQ(restored->object.value(QStringLiteral("$class")).toString(), QStringLiteral("x"));
    EXPECT_EQ(restored->address, QUrl(QStringLiteral("https://school.example/x?y=1")));
}

TEST(ModelArchiving, ArchiveHoldsFieldsUnderTheirNamesWithTheModelVersion) {
    const auto record = fullRecord();
    ASSERT_TRUE(record);
    const QJsonObject fields = record->encodeWithCoder();
    // The archive is keyed by field name, not by JSON path: the value "u1" was read from id inside
    // user, yet it is stored under nestedId.
    EXPECT_EQ(fields.value(QStringLiteral("nestedId")).toString(), QStringLiteral("u1"));
    EXPECT_EQ(fields.value(QStringLiteral("notMapped")).toString(), QStringLiteral("kept"));
    // One entry per schema field; a field that the encoder leaves out would make this count too
    // small.
    EXPECT_EQ(fields.size(), ProbeRecord::modelSchema().fields().size());
    EXPECT_EQ(record->archiveVersion(), 3);
    const QJsonObject archive = QJsonDocument::fromJson(os::KeyedArchiver::archivedData(ProbeRecord::archivedValue(record))).object();
    // The version sits in the root record of the archive, so the bytes are parsed as plain JSON to
    // reach it.
    EXPECT_EQ(archive.value(QStringLiteral("$root")).toObject().value(QStringLiteral("$classVersion")).toInt(), 3);
}

TEST(ModelArchiving, RecordRefusingItsFieldsDoesNotUnarchive) {
    // The result is not needed. The call makes sure the schema has been built before the archive
    // below refers to the class by its name in text.
    ProbeRecord::modelSchema();
    QJsonObject fields;
    // This is the one value that does not suit its field. The class name, the version 3 and the
    // envelope around it match what a real archive carries, so the refusal comes from the field.
    fields.insert(QStringLiteral("integer"), QStringLiteral("not a number"));
    QJsonObject record{{QStringLiteral("$class"), QStringLiteral("ProbeRecord")},
                       {QStringLiteral("$classVersion"), 3},
                       {QStringLiteral("fields"), fields}};
    QJsonObject archive{{QStringLiteral("$archiver"), QStringLiteral("os.KeyedArchiver")},
                        {QStringLiteral("$version"), 1},
                        {QStringLiteral("$root"), record}};
    // One refused field makes the whole result invalid, instead of giving a record whose integer
    // silently keeps its default.
    EXPECT_FALSE(os::KeyedArchiver::unarchive(QJsonDocument(archive).toJson()).isValid());
}

TEST(ModelEquality, AllStoredFieldsTakePart) {
    const auto a = fullRecord();
    const auto b = fullRecord();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == *b);
    // notMapped plays no part in the JSON, yet a difference in it alone must make the records
    // unequal.
    b->notMapped = QStringLiteral("other");
    EXPECT_FALSE(*a == *b);
    // QStringLiteral("") is empty but not null, while QString() is null. QString's own == treats
    // the two as equal, so the model comparison has to look further than that.
    b->notMapped = QStringLiteral("");
    a->notMapped = QString();
    EXPECT_FALSE(*a == *b);  // no value differs from an empty text
    // Makes the records equal again, so that the nested change below is the only difference left.
    b->notMapped = a->notMapped;
    EXPECT_TRUE(*a == *b);
    b->children.at(1)->count = 5;  // nested models compare by value
    EXPECT_FALSE(a->isEqual(*b));
}

TEST(ModelArchiving, NoValueAndEmptyTextSurviveApart) {
    auto record = std::make_shared<ProbeRecord>();
    // text is set to an empty value and textOnly stays null. Both sides of the archive are checked
    // with isNull(), since comparing the strings with == would not tell them apart.
    record->text = QStringLiteral("");
    const auto restored = ProbeRecord::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(ProbeRecord::archivedValue(record))));
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->text.isNull());
    EXPECT_TRUE(restored->textOnly.isNull());
    EXPECT_TRUE(*restored == *record);
}

TEST(ModelEquality, ModelsOfDifferentClassesDiffer) {
    ProbeRecord base;
    ProbeSubRecord sub;
    // Asked in both directions, because each object runs the comparison from its own side. Two
    // default objects of the same class do compare equal.
    EXPECT_FALSE(base.isEqual(sub));
    EXPECT_FALSE(sub.isEqual(base));
    EXPECT_TRUE(sub.isEqual(ProbeSubRecord()));
}

TEST(ModelCopy, CopyIsEqualAndIndependent) {
    const auto original = fullRecord();
    ASSERT_TRUE(original);
    const auto copy = original->copy();
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(*copy == *original);
    copy->text = QStringLiteral("changed");
    // Emptying the copy's list must leave the original's two children in place, so the list itself
    // is not shared.
    copy->children.clear();
    EXPECT_EQ(original->text, QStringLiteral("t"));
    EXPECT_EQ(original->children.size(), 2);
    // copyModel() returns a pointer to the base class, and the comparison through it must still
    // see the full record.
    const std::shared_ptr<TLBaseModel> erased = original->copyModel();
    EXPECT_TRUE(erased->isEqual(*original));
}

TEST(SharedModels, SiteMapsFromTheSiteMemberAndArchives) {
    std::optional<os::Error> error;
    const auto site = TLSiteData::modelFromJSON(
        json(R"({"site": {"name": "Demo", "url": "http://127.0.0.1:18080/mapi_v2", "host": "http://127.0.0.1:18080",
                 "splashs": ["a.png"], "apiVersionRange": {"min": "3.0", "max": "4.0"}}})"),
        &error);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->name, QStringLiteral("Demo"));
    EXPECT_EQ(site->url.path(), QStringLiteral("/mapi_v2"));
    EXPECT_EQ(site->splashs.size(), 1);
    // The reply above has no such member, so the value is set by hand to check that the archive
    // keeps it too.
    site->systemVersion = QStringLiteral("8.1.0");
    const auto restored = TLSiteData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TLSiteData::archivedValue(site))));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(*restored == *site);
    EXPECT_EQ(restored->systemVersion, QStringLiteral("8.1.0"));

    // A site member of the wrong kind fails with an error, while a reply without any site member,
    // as in the last step, still gives a model whose fields have no value.
    EXPECT_FALSE(TLSiteData::modelFromJSON(json(R"({"site": "x"})"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<int>(TLModelMappingErrorCode::InvalidJSONDictionary));
    const auto empty = TLSiteData::modelFromJSON(json(R"({"error": {"code": 1}})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->name.isNull());
}

TEST(SharedModels, UserTextFieldsRefuseNumbers) {
    const auto user = TLUserData::modelFromJSON(json(R"({"user": {"id": "9", "nickname": "nick"}, "token": "tok"})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userIdentifier, QStringLiteral("9"));
    EXPECT_EQ(user->token, QStringLiteral("tok"));
    std::optional<os::Error> error;
    // The id "9" as text maps above, but the number 9 is not converted to text and fails the whole
    // user with TypeMismatch.
    EXPECT_FALSE(TLUserData::modelFromJSON(json(R"({"user": {"id": 9}})"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<int>(TLModelMappingErrorCode::TypeMismatch));
}

}  // namespace
