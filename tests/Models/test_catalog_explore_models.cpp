// The explore pages' posters and discovery columns against the demo school:
// the request each sends and what each reply gives the callback.

#include "Models/TLBannerData.h"
#include "Models/TLECategoryData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/catalog_test_support.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using catalogtest::CatalogListOutcome;
using jsontest::json;
using lessonstest::expectServerError;
using lessonstest::kServerError;
using catalogtest::isMappingError;
using catalogtest::str;

// Adds nothing to its base; it groups the poster and column tests in one suite with the demo
// server and expectRestHeaders at hand.
class ExploreModelRequest : public lessonstest::SchoolRequestTest {};

TEST_F(ExploreModelRequest, PostersArePostedToTheMobileAPIWithoutAToken) {
    // A token left on the shared client by an earlier request is not sent.
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(QStringLiteral("User/getUserInfo"),
                                                            QStringLiteral("left-over"), {}, TLNetAPIClient::POST);
    // The earlier request must have reached the server before the record is cleared. If it came in
    // later, onlyRequest below would count two requests.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    server_.clearRequests();

    CatalogListOutcome<TLBannerData> outcome;
    TLBannerData::requestBannerDataWithCallback(outcome.listCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    // The list itself may be missing, which differs from an empty list, so it is checked before
    // its size.
    ASSERT_TRUE(outcome.models);
    ASSERT_EQ(outcome.models->size(), 4);
    QStringList actions;
    for (const auto& banner : *outcome.models)
        actions << banner->action;
    // Compares the whole sequence, so a change in the order of the posters fails as well as a
    // wrong action.
    EXPECT_EQ(actions, (QStringList{"course", "webview", "webview", "none"}));
    EXPECT_EQ(outcome.models->at(0)->params, QStringLiteral("1"));
    EXPECT_EQ(outcome.models->at(0)->url, server_.urlString(QStringLiteral("files/catalog/poster_1.jpg")));
    EXPECT_EQ(outcome.models->at(2)->params, QStringLiteral("127.0.0.1/web/native.html"));  // no scheme

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/mapi_v2/School/getSchoolBanner");
    EXPECT_TRUE(request.form.empty());
    // The point of the set-up above: "left-over" went with the previous request and must not
    // appear on this one.
    EXPECT_FALSE(request.hasHeader("token"));
}

// Unlike the posters, the columns come with GET from a path outside mapi_v2, and the callback gets
// a total beside the list.
TEST_F(ExploreModelRequest, DiscoveryColumnsComeFromTheRestAPIWithoutAToken) {
    CatalogListOutcome<TLECategoryData> outcome;
    TLECategoryData::requestCategoryDataWithCallback(outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.models);
    ASSERT_EQ(outcome.models->size(), 3);
    EXPECT_EQ(outcome.total, 3u);
    // The second column stands for the rest. Its counts, sequence number and times are held as
    // texts, so they are compared with texts and not with numbers.
    const auto& live = *outcome.models->at(1);
    EXPECT_EQ(live.resourcesIdentifier, QStringLiteral("2"));
    EXPECT_EQ(live.type, QStringLiteral("live"));
    EXPECT_EQ(live.title, QStringLiteral("近期直播"));
    EXPECT_EQ(live.showCount, QStringLiteral("3"));
    EXPECT_EQ(live.categoryId, QStringLiteral("0"));
    EXPECT_EQ(live.orderType, QStringLiteral("recommendedSeq"));
    EXPECT_EQ(live.seq, QStringLiteral("2"));
    EXPECT_EQ(live.createdTime, QStringLiteral("1767225600"));
    EXPECT_EQ(live.updateTime, QStringLiteral("1769904000"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/discovery_columns");
    EXPECT_TRUE(request.rawQuery.empty());
    // An empty token makes the helper require that both token headers are absent; false requires
    // an Accept header other than the versioned media type.
    expectRestHeaders(request, "", false);
}

struct BannerReply {
    const char* name;
    int status;
    const char* body;
    int count;  // -1: no list
    // Mapping means the reply came but did not fit the model; Server means the error object
    // carried in the reply itself.
    enum Error { None, Mapping, Server } error;
};

// GoogleTest finds this through the namespace of BannerReply and prints the row's name in a
// failure; without it, the output would be the raw bytes of the struct.
void PrintTo(const BannerReply& c, std::ostream* os) { *os << c.name; }

class BannerReplies : public lessonstest::SchoolRequestTest, public ::testing::WithParamInterface<BannerReply> {};

TEST_P(BannerReplies, EachReplyReportsOnce) {
    const BannerReply& c = GetParam();
    server_.setReply("POST", "/mapi_v2/School/getSchoolBanner", c.status, c.body);
    CatalogListOutcome<TLBannerData> outcome;
    TLBannerData::requestBannerDataWithCallback(outcome.listCallback());
    ASSERT_TRUE(outcome.wait());
    // wait() returns at the first call, so a second one could still be on its way; settling before
    // the count gives it the chance to show up.
    tltest::settle();
    EXPECT_EQ(outcome.calls, 1);
    // A missing list is turned into -1, so that it cannot be mistaken for the 0 of an empty one.
    EXPECT_EQ(outcome.models ? static_cast<int>(outcome.models->size()) : -1, c.count);
    switch (c.error) {
    case BannerReply::None: EXPECT_FALSE(outcome.error); break;
    case BannerReply::Mapping: EXPECT_TRUE(isMappingError(outcome.error)); break;
    case BannerReply::Server: expectServerError(outcome.error); break;
    }
}

// A list is taken whole or not at all: in OneBadPosterFailsTheList the first poster is good, yet
// the expected count is -1 and not 1. A body that is not JSON counts as a mapping error here. The
// names become part of the test names, so GoogleTest needs them unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    ExploreModels, BannerReplies,
    ::testing::Values(BannerReply{"EmptyList", 200, "[]", 0, BannerReply::None},
                      BannerReply{"NoParams", 200, R"([{"url": "http://127.0.0.1/a.png", "action": "none"}])", 1,
                                  BannerReply::None},
                      BannerReply{"OneBadPosterFailsTheList", 200,
                                  R"([{"url": "a", "action": "course", "params": "1"}, {"url": 5}])", -1,
                                  BannerReply::Mapping},
                      BannerReply{"PosterNotAnObject", 200, R"([{"url": "a"}, "b"])", -1, BannerReply::Mapping},
                      BannerReply{"ObjectInsteadOfList", 200, R"({"data": []})", -1, BannerReply::Mapping},
                      BannerReply{"NotJSON", 200, "<html></html>", -1, BannerReply::Mapping},
                      BannerReply{"ServerError", 500, kServerError, -1, BannerReply::Server}),
    [](const auto& info) { return std::string(info.param.name); });

// The NoParams row above checks only that such a poster is accepted; this test also checks that
// the missing key leaves an empty text and that the action is still read.
TEST_F(ExploreModelRequest, PosterWithoutParamsHasEmptyParams) {
    server_.setReply("POST", "/mapi_v2/School/getSchoolBanner", 200, R"([{"url": "u", "action": "webview"}])");
    CatalogListOutcome<TLBannerData> outcome;
    TLBannerData::requestBannerDataWithCallback(outcome.listCallback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.models);
    ASSERT_EQ(outcome.models->size(), 1);
    EXPECT_TRUE(outcome.models->at(0)->params.isEmpty());
    EXPECT_EQ(outcome.models->at(0)->action, QStringLiteral("webview"));
}

struct CategoryReply {
    const char* name;
    int status;
    const char* body;
    int count;  // -1: no list
    // Expected even when there is no list, because the total is read apart from the resources.
    quint64 total;
    enum Error { None, Mapping, Server } error;
};

// Must stay in the same namespace as CategoryReply, or GoogleTest will not find it.
void PrintTo(const CategoryReply& c, std::ostream* os) { *os << c.name; }

class CategoryReplies : public lessonstest::SchoolRequestTest, public ::testing::WithParamInterface<CategoryReply> {};

// Works as the poster test does, with the total checked as well. A failed mapping must still
// report the total that the reply gave.
TEST_P(CategoryReplies, EachReplyReportsOnceWithItsTotal) {
    const CategoryReply& c = GetParam();
    server_.setReply("GET", "/api/discovery_columns", c.status, c.body);
    CatalogListOutcome<TLECategoryData> outcome;
    TLECategoryData::requestCategoryDataWithCallback(outcome.totalCallback());
    ASSERT_TRUE(outcome.wait());
    tltest::settle();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.models ? static_cast<int>(outcome.models->size()) : -1, c.count);
    EXPECT_EQ(outcome.total, c.total);
    switch (c.error) {
    case CategoryReply::None: EXPECT_FALSE(outcome.error); break;
    case CategoryReply::Mapping: EXPECT_TRUE(isMappingError(outcome.error)); break;
    case CategoryReply::Server: expectServerError(outcome.error); break;
    }
}

// The total may be a number or a text, so "7" gives 7, and it is 0 when the key is absent. It need
// not match the list: TextTotal has no resources but reports 7, and NoResources fails yet keeps
// its 4. BareList has no object around it to hold a total, so 0 is expected.
INSTANTIATE_TEST_SUITE_P(
    ExploreModels, CategoryReplies,
    ::testing::Values(
        CategoryReply{"NoTotal", 200, R"({"resources": [{"id": "1", "type": "course"}]})", 1, 0, CategoryReply::None},
        CategoryReply{"TextTotal", 200, R"({"resources": [], "total": "7"})", 0, 7, CategoryReply::None},
        CategoryReply{"NumberIdFailsTheList", 200, R"({"resources": [{"id": "1"}, {"id": 2}], "total": 2})", -1, 2,
                      CategoryReply::Mapping},
        CategoryReply{"NoResources", 200, R"({"total": 4})", -1, 4, CategoryReply::Mapping},
        CategoryReply{"BareList", 200, R"([{"id": "1"}])", -1, 0, CategoryReply::Mapping},
        CategoryReply{"ServerError", 500, kServerError, -1, 0, CategoryReply::Server}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExploreModelRequest, WithoutACallbackTheRequestsAreStillSent) {
    TLBannerData::requestBannerDataWithCallback();
    TLECategoryData::requestCategoryDataWithCallback();
    // There is no callback to wait for, so the server's count shows that both requests left.
    ASSERT_TRUE(server_.waitForRequestCount(2));
    // Leaves time for a repeated request to arrive before the exact counts of one are checked.
    tltest::settle();
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/School/getSchoolBanner").size(), 1u);
    EXPECT_EQ(server_.requestsTo("GET", "/api/discovery_columns").size(), 1u);
}

// Each model is archived to bytes and rebuilt from them, and the result must equal the original.
// The column is built from five of its keys, so members left at their defaults have to survive as
// well.
TEST(ExploreModelArchiving, PostersAndColumnsSurviveTheDataCache) {
    const auto banner = TLBannerData::modelFromJSON(json(R"({"url": "u", "action": "course", "params": "3"})"));
    const auto column = TLECategoryData::modelFromJSON(
        json(R"({"id": "2", "title": "近期直播", "type": "live", "showCount": "3", "seq": "2"})"));
    ASSERT_TRUE(banner);
    ASSERT_TRUE(column);
    const auto restoredBanner = TLBannerData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TLBannerData::archivedValue(banner))));
    const auto restoredColumn = TLECategoryData::fromArchivedValue(
        os::KeyedArchiver::unarchive(os::KeyedArchiver::archivedData(TLECategoryData::archivedValue(column))));
    ASSERT_TRUE(restoredBanner);
    ASSERT_TRUE(restoredColumn);
    EXPECT_TRUE(*restoredBanner == *banner);
    EXPECT_TRUE(*restoredColumn == *column);
    EXPECT_EQ(restoredColumn->resourcesIdentifier, QStringLiteral("2"));
    // The copy must be independent. If it shared its data with banner, changing params would alter
    // both and they would still compare equal.
    auto other = banner->copy();
    other->params = QStringLiteral("4");
    EXPECT_FALSE(*other == *banner);
}

}  // namespace

namespace {

// Both requests are under way together, each with its own outcome. No reply arrives to be mapped,
// so neither error may be a mapping error, and neither callback may receive a list.
TEST_F(ExploreModelRequest, ADroppedConnectionReportsTheRequestsOwnError) {
    server_.setDropConnection("POST", "/mapi_v2/School/getSchoolBanner");
    server_.setDropConnection("GET", "/api/discovery_columns");
    CatalogListOutcome<TLBannerData> banners;
    CatalogListOutcome<TLECategoryData> columns;
    TLBannerData::requestBannerDataWithCallback(banners.listCallback());
    TLECategoryData::requestCategoryDataWithCallback(columns.totalCallback());
    ASSERT_TRUE(banners.wait());
    ASSERT_TRUE(columns.wait());
    // The two outcomes have different types but the same kind of error member, so pointers to
    // those members let one loop check both. The first assertion guards the reads of the error
    // that follow.
    for (const auto* error : {&banners.error, &columns.error}) {
        ASSERT_TRUE(error->has_value());
        EXPECT_FALSE(isMappingError(*error)) << str((*error)->localizedDescription());
    }
    EXPECT_FALSE(banners.models);
    EXPECT_FALSE(columns.models);
}

}  // namespace
