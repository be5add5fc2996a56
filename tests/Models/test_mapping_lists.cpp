/*
 * Checks the mapping of JSON lists to models, first through modelsFromJSONArray and then through
 * TLMapListReply, which also picks the list and the total out of a server reply. A list maps as a
 * whole or not at all, so a bad element gives an error and no models. When the request itself has
 * already failed, its detailed error must reach the caller and not be covered by a mapping error.
 */
#include "Models/TLListReply.h"
#include "mapping_probe_models.h"
#include "tests/Models/json_text.h"

#include <gtest/gtest.h>

namespace {

using jsontest::json;

using Code = TLModelMappingErrorCode;

TEST(ListMapping, MapsEveryElementInOrder) {
    std::optional<os::Error> error;
    const auto list = ProbeChild::modelsFromJSONArray(json(R"([{"name": "a"}, {"name": "b"}, {"name": "c"}])"), &error);
    ASSERT_TRUE(list);
    EXPECT_FALSE(error);
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ(list->at(2)->name, QStringLiteral("c"));
}

TEST(ListMapping, EmptyListIsAListWithoutElements) {
    const auto list = ProbeChild::modelsFromJSONArray(json("[]"));
    // The returned optional or pointer is set although the list is empty; callers can tell "no
    // elements" from "no list".
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
}

TEST(ListMapping, ThirdElementFailingGivesNoListAtAll) {
    std::optional<os::Error> error;
    // The first two elements would map, but the number 3 as a name in the third fails the call,
    // and the models already made are not handed out.
    const auto list = ProbeChild::modelsFromJSONArray(json(R"([{"name": "a"}, {"name": "b"}, {"name": 3}, {"name": "d"}])"), &error);
    EXPECT_FALSE(list);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<int>(Code::TypeMismatch));
}

TEST(ListMapping, ElementThatIsNotAnObjectFails) {
    std::optional<os::Error> error;
    // The element "b" is a text, so the error speaks of a missing dictionary and not of a type
    // mismatch in a field.
    EXPECT_FALSE(ProbeChild::modelsFromJSONArray(json(R"([{"name": "a"}, "b"])"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<int>(Code::InvalidJSONDictionary));
}

// callers is the error held before the call, and callersSurvives says whether it must come out
// unchanged or be replaced by MissingJSONArray.
struct NotAListCase {
    const char* name;
    QJsonValue input;
    std::optional<os::Error> callers;
    bool callersSurvives;
};

TEST(ListMapping, InputThatIsNotAListKeepsADetailedCallersError) {
    // The two errors differ in their user info: detailed carries a description, bare has none.
    // Only the detailed one is worth keeping, even when an object came along with it.
    const os::Error detailed(os::kURLErrorDomain, -1004, {{os::kLocalizedDescriptionKey, QStringLiteral("cannot connect")}});
    const os::Error bare(os::kURLErrorDomain, -1);
    const NotAListCase cases[] = {
        {"request_failed", QJsonValue(), detailed, true},
        {"request_failed_object", json(R"({"a": 1})"), detailed, true},
        {"error_without_details", QJsonValue(), bare, false},
        {"no_error_no_input", QJsonValue(), std::nullopt, false},
        {"no_error_object_reply", json(R"({"data": []})"), std::nullopt, false},
        {"no_error_null_reply", QJsonValue(QJsonValue::Null), std::nullopt, false},
    };
    for (const NotAListCase& c : cases) {
        // A copy goes into the call, because the call may overwrite it and c.callers is still
        // needed for the comparison below.
        std::optional<os::Error> error = c.callers;
        EXPECT_FALSE(ProbeChild::modelsFromJSONArray(c.input, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        if (c.callersSurvives) {
            EXPECT_EQ(*error, *c.callers) << c.name;
        } else {
            EXPECT_EQ(error->domain(), kTLModelMappingErrorDomain) << c.name;
            EXPECT_EQ(error->code(), static_cast<int>(Code::MissingJSONArray)) << c.name;
            EXPECT_EQ(error->localizedDescription(), QStringLiteral("Missing JSON array")) << c.name;
        }
    }
}

struct ReplyCase {
    const char* name;
    const char* reply;
    TLListReplyShape shape;
    int count;  // -1: no list
    // Also checked when no list is expected, since the total is read apart from the elements.
    quint64 total;
};

TEST(ListReply, EachShapeGivesItsListAndTotal) {
    // A bare list is accepted for the two data shapes, with total 0, but not for
    // ResourcesAndTotal. Totals given as text are read from their leading number, so " 12 items"
    // gives 12, while "many", -4 and "-4" all give 0. In failing_element the list is lost through
    // the number in name, yet the total 3 is still reported.
    const ReplyCase cases[] = {
        {"resources", R"({"resources": [{"name": "a"}, {"name": "b"}], "total": 12})", TLListReplyShape::ResourcesAndTotal, 2, 12},
        {"resources_total_text", R"({"resources": [], "total": "7"})", TLListReplyShape::ResourcesAndTotal, 0, 7},
        {"resources_no_total", R"({"resources": [{"name": "a"}]})", TLListReplyShape::ResourcesAndTotal, 1, 0},
        {"resources_bare_list_is_not_the_shape", R"([{"name": "a"}])", TLListReplyShape::ResourcesAndTotal, -1, 0},
        {"paging", R"({"data": [{"name": "a"}], "paging": {"total": 30, "offset": 0}})", TLListReplyShape::DataAndPaging, 1, 30},
        {"paging_bare_list", R"([{"name": "a"}, {"name": "b"}])", TLListReplyShape::DataAndPaging, 2, 0},
        {"data_total", R"({"data": [{"name": "a"}], "total": 3})", TLListReplyShape::DataAndTotal, 1, 3},
        {"data_total_bare_list", R"([])", TLListReplyShape::DataAndTotal, 0, 0},
        {"data_total_negative", R"({"data": [], "total": -4})", TLListReplyShape::DataAndTotal, 0, 0},
        {"data_total_text_with_tail", R"({"data": [], "total": " 12 items"})", TLListReplyShape::DataAndTotal, 0, 12},
        {"data_total_negative_text", R"({"data": [], "total": "-4"})", TLListReplyShape::DataAndTotal, 0, 0},
        {"data_total_not_a_number", R"({"data": [], "total": "many"})", TLListReplyShape::DataAndTotal, 0, 0},
        {"bare", R"([{"name": "a"}])", TLListReplyShape::BareList, 1, 0},
        {"bare_object", R"({"data": []})", TLListReplyShape::BareList, -1, 0},
        {"failing_element", R"({"data": [{"name": 1}], "total": 3})", TLListReplyShape::DataAndTotal, -1, 3},
    };
    for (const ReplyCase& c : cases) {
        // The last argument is the error of the request; nullopt means that the request succeeded,
        // so an error in the result comes from the mapping.
        const auto mapped = TLMapListReply<ProbeChild>(json(c.reply), c.shape, std::nullopt);
        EXPECT_EQ(mapped.total, c.total) << c.name;
        if (c.count < 0) {
            EXPECT_FALSE(mapped.models) << c.name;
            EXPECT_TRUE(mapped.error) << c.name;
        } else {
            ASSERT_TRUE(mapped.models) << c.name;
            EXPECT_EQ(mapped.models->size(), c.count) << c.name;
            EXPECT_FALSE(mapped.error) << c.name;
        }
    }
}

TEST(ListReply, FailedRequestReachesTheCallerWithItsOwnError) {
    const os::Error requestError(QStringLiteral("TLAPIErrorDomain"), 5, {{QStringLiteral("message"), QStringLiteral("expired")}});
    const auto mapped = TLMapListReply<ProbeChild>(QJsonValue(), TLListReplyShape::ResourcesAndTotal, requestError);
    EXPECT_FALSE(mapped.models);
    EXPECT_EQ(mapped.total, 0u);
    // The result must equal the request's error in full, not a MissingJSONArray error caused by
    // the absent reply.
    EXPECT_EQ(mapped.error, requestError);
}

}  // namespace
