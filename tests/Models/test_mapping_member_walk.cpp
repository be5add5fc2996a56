// A record's members are read in one walk over the object (or looked up when
// only a few of many are wanted); these cases pin that every shape of object
// maps the same as looking each key up would.

#include "Models/TLBaseModel.h"
#include "tests/Models/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using jsontest::json;

// The keys are chosen to be easy to confuse: "a" is the beginning of "ab", two fields read the one
// key "shared", and others lie outside ASCII or outside Latin-1. A lookup that compares only a
// prefix, or stops after the first field for a key, would fail here.
class WalkRecord : public TLModel<WalkRecord> {
public:
    QString a;
    QString ab;
    QString b;
    QString sameKeyFirst;
    QString sameKeySecond;
    QString wide;    // a key outside Latin-1
    QString accent;  // a Latin-1 key outside ASCII
    QString nested;
    int number = 0;
    QUrl address;

    static TLModelSchema buildModelSchema() {
        using S = WalkRecord;
        // With one argument the field name and the JSON key are the same. A second argument gives
        // the key, and a dot in it steps into an inner object, as for nested.
        return TLSchemaBuilder<S>(QStringLiteral("WalkRecord"))
            .field<&S::a>(QStringLiteral("a"))
            .field<&S::ab>(QStringLiteral("ab"))
            .field<&S::b>(QStringLiteral("b"))
            .field<&S::sameKeyFirst>(QStringLiteral("sameKeyFirst"), QStringLiteral("shared"))
            .field<&S::sameKeySecond>(QStringLiteral("sameKeySecond"), QStringLiteral("shared"))
            .field<&S::wide>(QStringLiteral("wide"), QString::fromUtf8("名称"))
            .field<&S::accent>(QStringLiteral("accent"), QString::fromUtf8("clé"))
            .field<&S::nested>(QStringLiteral("nested"), QString::fromUtf8("用户.名"))
            .field<&S::number>(QStringLiteral("number"))
            .field<&S::address>(QStringLiteral("address"))
            .build();
    }
};

// Two wanted keys: an object of many members is searched, not walked.
class SparseRecord : public TLModel<SparseRecord> {
public:
    QString first;
    QString last;

    static TLModelSchema buildModelSchema() {
        using S = SparseRecord;
        // The keys are the first and the last of the twenty members m00 to m19 that the test
        // builds, so the search has to work at both ends of the object.
        return TLSchemaBuilder<S>(QStringLiteral("SparseRecord"))
            .field<&S::first>(QStringLiteral("first"), QStringLiteral("m00"))
            .field<&S::last>(QStringLiteral("last"), QStringLiteral("m19"))
            .build();
    }
};

TEST(MappingMemberWalk, EveryKeyFoundWhateverTheOrderAndTheOtherMembers) {
    // Wanted members stand between unknown ones of several types, and in another order than the
    // schema's. The inner object also has an extra member x before the one that is wanted.
    const QJsonValue input = json(R"({
        "zzz": 1, "b": "vb", "名称": "w", "unknown": [1, 2], "ab": "vab", "clé": "c",
        "shared": "s", "用户": {"x": 0, "名": "n"}, "a": "va", "number": 3, "0": null,
        "address": "http://school.example/p.png"})");
    std::optional<os::Error> error;
    const auto r = WalkRecord::modelFromJSON(input, &error);
    // The message carries the mapping error's description, so a failure names its cause.
    ASSERT_TRUE(r) << qPrintable(error ? error->localizedDescription() : QString());
    EXPECT_EQ(r->a, QStringLiteral("va"));
    EXPECT_EQ(r->ab, QStringLiteral("vab"));
    EXPECT_EQ(r->b, QStringLiteral("vb"));
    EXPECT_EQ(r->sameKeyFirst, QStringLiteral("s"));
    // Both fields get the value of the one member "shared"; the first must not use it up.
    EXPECT_EQ(r->sameKeySecond, QStringLiteral("s"));
    EXPECT_EQ(r->wide, QStringLiteral("w"));
    EXPECT_EQ(r->accent, QStringLiteral("c"));
    EXPECT_EQ(r->nested, QStringLiteral("n"));
    EXPECT_EQ(r->number, 3);
    EXPECT_EQ(r->address, QUrl(QStringLiteral("http://school.example/p.png")));
}

TEST(MappingMemberWalk, RecordsOfDifferentShapesInOneListMapOnTheirOwn) {
    // Each element leaves out members that a neighbour has, and the last has none. Missing members
    // are no error; their fields keep the defaults, a null text or 0.
    const QJsonValue input = json(R"([
        {"a": "1", "b": "1", "number": 1},
        {"b": "2", "extra": true},
        {"ab": "3", "a": "3", "number": 3, "用户": {"名": "3"}},
        {}])");
    const auto list = WalkRecord::modelsFromJSONArray(input);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4);
    EXPECT_EQ(list->at(0)->a, QStringLiteral("1"));
    EXPECT_TRUE(list->at(0)->ab.isNull());
    // The element before had "a", so a value here would mean that state from one record leaked
    // into the next.
    EXPECT_TRUE(list->at(1)->a.isNull());
    EXPECT_EQ(list->at(1)->b, QStringLiteral("2"));
    EXPECT_EQ(list->at(1)->number, 0);
    EXPECT_EQ(list->at(2)->ab, QStringLiteral("3"));
    EXPECT_EQ(list->at(2)->nested, QStringLiteral("3"));
    EXPECT_TRUE(list->at(2)->b.isNull());
    EXPECT_TRUE(list->at(3)->a.isNull());
    // Zero is the member's initial value, not the 3 read for the element before.
    EXPECT_EQ(list->at(3)->number, 0);
}

TEST(MappingMemberWalk, AKeyGivenTwiceReadsAsTheObjectGivesIt) {
    const QJsonValue input = json(R"({"a": "first", "a": "second"})");
    const auto r = WalkRecord::modelFromJSON(input);
    ASSERT_TRUE(r);
    // The expected value is taken from QJsonObject itself, so the test fixes no choice between
    // "first" and "second"; mapping only has to agree with a plain lookup.
    EXPECT_EQ(r->a, input.toObject().value(QStringLiteral("a")).toString());
}

TEST(MappingMemberWalk, AFewKeysOfALargeObject) {
    QJsonObject object;
    // The key is padded to two digits and the value is not, so i = 0 gives "m00" with "v0" and i =
    // 19 gives "m19" with "v19".
    for (int i = 0; i < 20; ++i)
        object.insert(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("v%1").arg(i));
    auto r = SparseRecord::modelFromJSON(object);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, QStringLiteral("v0"));
    EXPECT_EQ(r->last, QStringLiteral("v19"));

    // Now one wanted key is absent and the other holds a number. The absent m19 would leave its
    // field without a value, but the 5 under m00 does not fit a text field and fails the record.
    object.remove(QStringLiteral("m19"));
    object.insert(QStringLiteral("m00"), 5);
    std::optional<os::Error> error;
    EXPECT_FALSE(SparseRecord::modelFromJSON(object, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<int>(TLModelMappingErrorCode::TypeMismatch));
}

TEST(MappingMemberWalk, RepeatedAddressesAreEqualValuesAndABadOneStillFails) {
    // The same address twice in one list: the results must be equal, whether or not the parsed
    // value is reused.
    const QJsonValue input = json(R"([
        {"address": "http://school.example/a/s.png"},
        {"address": "http://school.example/a/s.png"}])");
    const auto list = WalkRecord::modelsFromJSONArray(input);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0)->address, list->at(1)->address);
    // Changing the first address must not show in the second, so the two behave as separate
    // values.
    list->at(0)->address.setPath(QStringLiteral("/changed.png"));
    EXPECT_EQ(list->at(1)->address.path(), QStringLiteral("/a/s.png"));

    std::optional<os::Error> error;
    // The address mixes a raw space with an already escaped one, and this combination is refused
    // as InvalidURL.
    EXPECT_FALSE(WalkRecord::modelFromJSON(json(R"({"address": "http://school.example/a b%20c"})"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<int>(TLModelMappingErrorCode::InvalidURL));
    // Cleared so that the error checked below must come from the second attempt. The same bad
    // address is mapped again because a repeated one has to fail just like the first time.
    error.reset();
    EXPECT_FALSE(WalkRecord::modelFromJSON(json(R"({"address": "http://school.example/a b%20c"})"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<int>(TLModelMappingErrorCode::InvalidURL));
}

}  // namespace
