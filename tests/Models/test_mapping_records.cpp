/*
 * Runs small JSON texts through ProbeRecord::modelFromJSON and checks either the fields that come
 * out or the exact mapping error. A table of rows drives one parameterised test, which branches on
 * the row's expected code: a mapped row hands the record to its own check, a failing row has its
 * error's domain, code and description compared. The tests after it call the mapping directly for
 * what a row cannot express, such as input that is missing, an error the caller already holds, and
 * a subclass with its own key map. No state passes between tests.
 */
#include "mapping_probe_models.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using jsontest::json;

// A row that expects a failure leaves check empty, since the test looks at check only when failure
// equals kMaps; a check put in a failing row would not run.
struct RecordCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* input;
    // 0: the record maps; otherwise the mapping error's code.
    TLModelMappingErrorCode failure;
    // Gets the record only after the test has asserted that there is one. An ASSERT inside it
    // leaves just the lambda, not the test around it.
    std::function<void(const ProbeRecord&)> check;
};

// A marker outside the named codes used below. A row whose expected error had the value 0 would be
// taken as a row that maps.
constexpr auto kMaps = TLModelMappingErrorCode(0);
using Code = TLModelMappingErrorCode;

// Each input holds just the members its row is about, so the rest stay missing and cannot cause
// the result. Null is treated by kind: it leaves text, addresses and child empty, but fails for
// integer, decimal and flag with TypeMismatch. Wrong types also differ: 12 fails for text, yet
// becomes "12" for textFromNumberOrText and gives no value for textOnly.
const RecordCase kCases[] = {
    // Key paths.
    {"path_through_text_fails", R"({"user": "abc"})", Code::InvalidJSONDictionary, {}},
    {"path_through_number_fails", R"({"user": 5})", Code::InvalidJSONDictionary, {}},
    {"path_through_list_fails", R"({"user": [1]})", Code::InvalidJSONDictionary, {}},
    {"empty_object_leaves_defaults", R"({})", kMaps,
     [](const ProbeRecord& r) {
         // isNull is stricter than isEmpty: a field that had been given the text "" would fail
         // here, so this shows that no text was assigned.
         EXPECT_TRUE(r.nestedId.isNull());
         EXPECT_EQ(r.integer, 0);
         EXPECT_FALSE(r.flag);
         EXPECT_FALSE(r.child);
         // The counterpart is the row with "level": null, which expects Unknown: a null that is
         // present goes through the conversion, an absent member does not.
         EXPECT_EQ(r.level, ProbeLevel::None);  // missing member: no conversion, not the default number
     }},
    {"null_parent_leaves_text_empty", R"({"user": null})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.nestedId.isEmpty()); }},
    {"nested_path", R"({"user": {"id": "7", "profile": {"name": "Ann"}}})", kMaps,
     [](const ProbeRecord& r) {
         // The "7" lies one object below the root and "Ann" two, so one input covers both path
         // lengths.
         EXPECT_EQ(r.nestedId, QStringLiteral("7"));
         EXPECT_EQ(r.deepName, QStringLiteral("Ann"));
     }},
    {"deep_path_missing_middle", R"({"user": {"id": "7"}})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.deepName.isNull()); }},
    {"deep_path_through_text_fails", R"({"user": {"profile": "x"}})", Code::InvalidJSONDictionary, {}},
    {"dotted_key_is_not_a_member", R"({"user.id": "7"})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.nestedId.isNull()); }},
    {"unmapped_field_never_read", R"({"notMapped": "x"})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.notMapped.isNull()); }},
    // Plain.
    {"plain_text", R"({"text": "hello"})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.text, QStringLiteral("hello")); }},
    {"plain_empty_text_is_a_value", R"({"text": ""})", kMaps,
     [](const ProbeRecord& r) {
         // Both checks are needed: a null QString is empty too, so isEmpty alone could not tell
         // the text "" from the null that {"text": null} leaves.
         EXPECT_FALSE(r.text.isNull());
         EXPECT_TRUE(r.text.isEmpty());
     }},
    {"plain_number_for_text_fails", R"({"text": 12})", Code::TypeMismatch, {}},
    {"plain_list_for_text_fails", R"({"text": ["a"]})", Code::TypeMismatch, {}},
    {"plain_null_for_text_leaves_empty", R"({"text": null})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.text.isNull()); }},
    {"plain_integer", R"({"integer": 42, "bigInteger": 9007199254740991, "decimal": 2.5})", kMaps,
     [](const ProbeRecord& r) {
         EXPECT_EQ(r.integer, 42);
         // This is 2^53 - 1, the top of the range in which a double holds every integer exactly.
         // It is also too large for a 32-bit int, so narrowing on the way would show.
         EXPECT_EQ(r.bigInteger, 9007199254740991LL);
         EXPECT_DOUBLE_EQ(r.decimal, 2.5);
     }},
    {"plain_integer_out_of_range_is_clamped", R"({"integer": 1e30})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.integer, std::numeric_limits<int>::max()); }},
    {"plain_null_for_integer_fails", R"({"integer": null})", Code::TypeMismatch, {}},
    {"plain_text_for_integer_fails", R"({"integer": "3"})", Code::TypeMismatch, {}},
    {"plain_null_for_decimal_fails", R"({"decimal": null})", Code::TypeMismatch, {}},
    {"plain_list", R"({"list": [1, "a"], "texts": ["x", "y"]})", kMaps,
     [](const ProbeRecord& r) {
         // The list mixes a number and a text, and both elements must be kept; the plain list does
         // not ask for one element type.
         EXPECT_EQ(r.list.size(), 2);
         // The outer parentheses keep the comma inside the braces from being read as a separator
         // between macro arguments.
         EXPECT_EQ(r.texts, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
     }},
    {"plain_text_for_list_fails", R"({"list": "a"})", Code::TypeMismatch, {}},
    {"plain_object", R"({"object": {"min": 3.0, "max": 4.1}})", kMaps,
     [](const ProbeRecord& r) { EXPECT_DOUBLE_EQ(r.object.value(QStringLiteral("max")).toDouble(), 4.1); }},
    {"plain_list_for_object_fails", R"({"object": []})", Code::TypeMismatch, {}},
    // Address.
    {"address", R"({"address": "http://school.example/a b%20c?x=1"})", Code::InvalidURL, {}},
    {"address_valid", R"({"address": "http://school.example/files/a.png?x=1"})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.address.host(), QStringLiteral("school.example")); }},
    {"address_empty_text_is_empty", R"({"address": ""})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.address.isEmpty()); }},
    {"address_null_is_empty", R"({"address": null})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.address.isEmpty()); }},
    {"address_number_fails", R"({"address": 5})", Code::InvalidURL, {}},
    {"address_bad_port_fails", R"({"address": "http://host:99999999/"})", Code::InvalidURL, {}},
    {"address_as_text", R"({"addressText": "http://school.example/files/a.png"})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.addressText, QStringLiteral("http://school.example/files/a.png")); }},
    {"address_as_text_null_is_empty", R"({"addressText": null})", kMaps,
     [](const ProbeRecord& r) { EXPECT_TRUE(r.addressText.isNull()); }},
    {"address_as_text_unparsable_fails", R"({"addressText": "http://host:99999999/"})", Code::InvalidURL, {}},
    {"address_as_text_number_fails", R"({"addressText": 5})", Code::InvalidURL, {}},
    // Flag.
    {"flag_number", R"({"flag": 2})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.flag); }},
    {"flag_zero", R"({"flag": 0})", kMaps, [](const ProbeRecord& r) { EXPECT_FALSE(r.flag); }},
    {"flag_true", R"({"flag": true})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.flag); }},
    {"flag_text_fails", R"({"flag": "1"})", Code::TypeMismatch, {}},
    {"flag_null_fails", R"({"flag": null})", Code::TypeMismatch, {}},
    // Model.
    {"model", R"({"child": {"name": "a", "count": 2}})", kMaps,
     [](const ProbeRecord& r) {
         // Must be an ASSERT, because the lines below dereference the child.
         ASSERT_TRUE(r.child);
         EXPECT_EQ(r.child->name, QStringLiteral("a"));
         EXPECT_EQ(r.child->count, 2);
     }},
    {"model_null_is_empty", R"({"child": null})", kMaps, [](const ProbeRecord& r) { EXPECT_FALSE(r.child); }},
    {"model_text_fails", R"({"child": "x"})", Code::InvalidJSONDictionary, {}},
    {"model_nested_failure_fails_outer", R"({"child": {"count": "x"}})", Code::TypeMismatch, {}},
    // List of a class.
    {"list_of_models", R"({"children": [{"name": "a"}, {"name": "b", "count": 1}]})", kMaps,
     [](const ProbeRecord& r) {
         // Asserted before at(1), which needs a second element to exist.
         ASSERT_EQ(r.children.size(), 2);
         // The 1 belongs to the second input element, so this also shows that the list keeps the
         // order of the JSON.
         EXPECT_EQ(r.children.at(1)->count, 1);
     }},
    {"list_of_models_one_failing_element", R"({"children": [{"name": "a"}, {"count": "x"}]})", Code::TypeMismatch, {}},
    {"list_of_models_element_not_object", R"({"children": [{"name": "a"}, 3]})", Code::InvalidJSONDictionary, {}},
    {"list_of_models_not_a_list", R"({"children": {"name": "a"}})", Code::TypeMismatch, {}},
    // Text from number or text.
    {"text_from_number", R"({"textFromNumberOrText": 12})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.textFromNumberOrText, QStringLiteral("12")); }},
    {"text_from_decimal", R"({"textFromNumberOrText": 12.5})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.textFromNumberOrText, QStringLiteral("12.5")); }},
    {"text_from_boolean", R"({"textFromNumberOrText": true})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.textFromNumberOrText, QStringLiteral("1")); }},
    {"text_from_text", R"({"textFromNumberOrText": "abc"})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.textFromNumberOrText, QStringLiteral("abc")); }},
    {"text_from_list_leaves_empty", R"({"textFromNumberOrText": [1]})", kMaps,
     [](const ProbeRecord& r) { EXPECT_TRUE(r.textFromNumberOrText.isEmpty()); }},
    // Text only, list only, list from text.
    {"text_only_text", R"({"textOnly": "x"})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.textOnly, QStringLiteral("x")); }},
    {"text_only_number_is_no_value", R"({"textOnly": 1})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.textOnly.isNull()); }},
    {"list_only_list", R"({"listOnly": [1, 2]})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.listOnly.size(), 2); }},
    {"list_only_text_is_no_value", R"({"listOnly": "x"})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.listOnly.isEmpty()); }},
    {"list_from_text", R"({"listFromText": "a"})", kMaps,
     [](const ProbeRecord& r) { EXPECT_EQ(r.listFromText, (QJsonArray{QStringLiteral("a")})); }},
    {"list_from_list", R"({"listFromText": ["a", "b"]})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.listFromText.size(), 2); }},
    {"list_from_number_leaves_empty", R"({"listFromText": 5})", kMaps, [](const ProbeRecord& r) { EXPECT_TRUE(r.listFromText.isEmpty()); }},
    // Enumeration.
    {"enumeration_known", R"({"level": "gold"})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.level, ProbeLevel::Gold); }},
    {"enumeration_other_text", R"({"level": "platinum"})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.level, ProbeLevel::Unknown); }},
    {"enumeration_null", R"({"level": null})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.level, ProbeLevel::Unknown); }},
    {"enumeration_number", R"({"level": 1})", kMaps, [](const ProbeRecord& r) { EXPECT_EQ(r.level, ProbeLevel::Unknown); }},
};

class RecordMapping : public ::testing::TestWithParam<RecordCase> {};

// Both outcomes are exclusive: a mapped row must leave the error empty, and a failing row must
// give no record at all, even when other parts of the input were good.
TEST_P(RecordMapping, MapsOrFailsAsDeclared) {
    const RecordCase& c = GetParam();
    // Starts empty, so that any error found afterwards was written by the mapping.
    std::optional<os::Error> error;
    const auto record = ProbeRecord::modelFromJSON(json(c.input), &error);
    if (c.failure == kMaps) {
        // On an unexpected failure the message shows the reason stored in the error's user info.
        // The error is tested first, because a missing record need not come with one.
        ASSERT_TRUE(record) << (error ? error->userInfo().value(kTLLocalizedFailureReasonKey).toString().toStdString() : "");
        EXPECT_FALSE(error);
        // An empty std::function throws when called, so a mapped row without a check stops at the
        // two expectations above.
        if (c.check)
            c.check(*record);
    } else {
        EXPECT_FALSE(record);
        // Asserted, since the comparisons below dereference the optional.
        ASSERT_TRUE(error);
        // A code has meaning only within its domain, so the two are checked together.
        EXPECT_EQ(error->domain(), kTLModelMappingErrorDomain);
        EXPECT_EQ(error->code(), static_cast<int>(c.failure));
        // Compares with the function's own result, so a changed wording would still pass here; the
        // literal texts are held by DescriptionsAreTheFixedTexts.
        EXPECT_EQ(error->localizedDescription(), TLModelMappingErrorDescription(c.failure));
    }
}

// The generator names the tests after their rows, for example
// Cases/RecordMapping.MapsOrFailsAsDeclared/flag_zero; without it they would be numbered and shift
// whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Cases, RecordMapping, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(RecordMappingErrors, DescriptionsAreTheFixedTexts) {
    EXPECT_EQ(TLModelMappingErrorDescription(Code::InvalidJSONDictionary), QStringLiteral("Invalid JSON dictionary"));
    EXPECT_EQ(TLModelMappingErrorDescription(Code::MissingJSONArray), QStringLiteral("Missing JSON array"));
    EXPECT_EQ(TLModelMappingErrorDescription(Code::TypeMismatch), QStringLiteral("Value did not match expected type"));
    EXPECT_EQ(TLModelMappingErrorDescription(Code::InvalidURL), QStringLiteral("Could not convert string to URL"));
}

// Undefined and null count as "no input", which is not a failure: no model comes back and the
// error argument stays as it was, whether it was filled or empty.
TEST(RecordMappingInput, NoInputGivesNoModelAndKeepsTheCallersError) {
    const os::Error callers(os::kURLErrorDomain, -1004);
    for (const QJsonValue& input : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
        // A fresh copy for each input, so the second round does not start from what the first one
        // left.
        std::optional<os::Error> error = callers;
        EXPECT_FALSE(ProbeRecord::modelFromJSON(input, &error));
        // An empty optional never equals a value, so this catches an error that was cleared as
        // well as one that was replaced.
        EXPECT_EQ(error, callers);
        std::optional<os::Error> none;
        EXPECT_FALSE(ProbeRecord::modelFromJSON(input, &none));
        EXPECT_FALSE(none);
    }
}

TEST(RecordMappingInput, InputThatIsNotAnObjectFails) {
    // The quotes inside the raw string are part of the JSON, so the first input is a valid JSON
    // text value. All three inputs parse; they fail for not being objects.
    for (const char* input : {R"("abc")", "12", "[1]"}) {
        std::optional<os::Error> error;
        EXPECT_FALSE(ProbeRecord::modelFromJSON(json(input), &error)) << input;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), static_cast<int>(Code::InvalidJSONDictionary));
    }
}

// Callers cannot read success from an empty error: one they passed in already filled is still
// there afterwards. The returned model is what tells.
TEST(RecordMappingInput, SuccessLeavesTheCallersErrorUntouched) {
    const os::Error callers(os::kURLErrorDomain, -1011, {{QStringLiteral("code"), 5}});
    std::optional<os::Error> error = callers;
    EXPECT_TRUE(ProbeRecord::modelFromJSON(json(R"({"text": "x"})"), &error));
    EXPECT_EQ(error, callers);
}

TEST(SubclassKeyMap, ReplacesTheParentsMapAndKeepsItsFields) {
    // Gives two fields a value under both the parent's key and the subclass's key, with different
    // values, so the result shows which key was read.
    const auto sub = ProbeSubRecord::modelFromJSON(json(R"({"other": "o", "text": "t", "n": 4, "integer": 5, "flag": "bad"})"));
    ASSERT_TRUE(sub);
    // "o" came from "other"; had the parent's key still counted, "t" from "text" could have
    // appeared. The same holds for 4 from "n" against 5 from "integer".
    EXPECT_EQ(sub->text, QStringLiteral("o"));
    EXPECT_EQ(sub->integer, 4);
    EXPECT_FALSE(sub->flag);  // not in the subclass's map: never read
    // Replacing the map changes which keys are read, not which fields exist, so both schemas list
    // equally many.
    EXPECT_EQ(ProbeSubRecord::modelSchema().fields().size(), ProbeRecord::modelSchema().fields().size());
    EXPECT_EQ(ProbeSubRecord::modelSchema().className(), QStringLiteral("ProbeSubRecord"));
}

}  // namespace
