// The maker's school directory search and the school's service accounts
// against the demo school.
#include "Models/TLSchoolAppData.h"
#include "Models/TLSchoolResultData.h"
#include "tests/Models/site_test_support.h"

namespace {

using sitetest::isMappingError;
using sitetest::isParseError;
using sitetest::isSiteReplyError;
using sitetest::Outcome;

class DirectoryRequestTest : public sitetest::SchoolTest {};

using SearchOutcome =
    Outcome<QList<std::shared_ptr<TLSchoolResultData>>, quint64, std::optional<os::Error>>;
using AppsOutcome = Outcome<QList<std::shared_ptr<TLSchoolAppData>>, std::optional<os::Error>>;

TEST_F(DirectoryRequestTest, SearchSendsTheEscapedKeywordAndMapsResources) {
    SearchOutcome outcome;
    // The caller escapes the keyword (UTF-8).
    const QString keyword = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("摄影 学院")));
    TLSchoolResultData::searchSchoolDataWithKeyWord(keyword, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/v1/schools");
    // The query must hold the caller's escaping unchanged. A second round of escaping would turn
    // each "%" into "%25", so "%E6" would arrive as "%25E6" and the server would search for the
    // wrong text.
    EXPECT_EQ(request.rawQuery, "keyword=%E6%91%84%E5%BD%B1%20%E5%AD%A6%E9%99%A2");
    EXPECT_EQ(request.queryValue("keyword"), "摄影 学院");
    EXPECT_FALSE(request.hasHeader("Auth-Token"));
    const auto& schools = outcome.get<0>();
    // Three elements are required before at(0) and at(2) are read below.
    ASSERT_EQ(schools.size(), 3);
    EXPECT_EQ(outcome.get<1>(), 3u);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(schools.at(0)->siteUrl, server_.urlString());
    EXPECT_EQ(schools.at(2)->siteName, QStringLiteral("环球英语网校"));
}

// In each failure the caller gets an empty list, a total of 0 and an error. This holds even where
// the reply states a total, such as 4 without "resources" or 2 beside a broken element.
TEST_F(DirectoryRequestTest, SearchRepliesThatDoNotServeGiveNoListAndAnError) {
    struct Case {
        const char* name;
        demo::Reply reply;
        // A predicate and not a code, since the rows differ in what identifies the error: a parse
        // error, a mapping code, an error sent by the site, or a domain with a number.
        std::function<bool(const std::optional<os::Error>&)> error;
    };
    // One bad element spoils the list: "siteName": 2 in the second school also discards the valid
    // first one. An "error" object is recognised although the status is 200, and is reported as
    // the site's error, not as missing "resources".
    const Case cases[] = {
        {"not JSON", demo::Reply::json(200, "<html>search is down</html>"), isParseError},
        {"no resources", demo::Reply::json(200, R"({"total": 4})"),
         [](const auto& e) { return isMappingError(e, TLModelMappingErrorCode::MissingJSONArray); }},
        {"element of the wrong kind",
         demo::Reply::json(200, R"({"resources": [{"siteName": "a"}, {"siteName": 2}], "total": 2})"),
         [](const auto& e) { return isMappingError(e, TLModelMappingErrorCode::TypeMismatch); }},
        {"reply error", demo::Reply::json(200, R"({"error": {"code": 429, "message": "too many"}})"), isSiteReplyError},
        {"server failure", demo::Reply::json(503, R"({"message": "busy"})"),
         [](const auto& e) { return e && e->domain() == os::kURLErrorDomain && e->code() == -1011; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("GET", "/api/v1/schools", c.reply);
        SearchOutcome outcome;
        TLSchoolResultData::searchSchoolDataWithKeyWord(QStringLiteral("demo"), outcome.callback());
        ASSERT_TRUE(outcome.wait());
        // The list is a plain QList, so an empty one can mean failure or no match; only the error
        // separates the two.
        EXPECT_TRUE(outcome.get<0>().isEmpty());
        EXPECT_EQ(outcome.get<1>(), 0u);
        EXPECT_TRUE(c.error(outcome.error()));
    }
}

// The counterpart of the failures above: the same empty list and zero total, but no error. An
// empty "resources" array is a valid answer, while a reply without that key is not.
TEST_F(DirectoryRequestTest, SearchWithNoMatchesIsAnEmptyListWithoutError) {
    server_.setReply("GET", "/api/v1/schools", 200, R"({"resources": [], "total": "0"})");
    SearchOutcome outcome;
    TLSchoolResultData::searchSchoolDataWithKeyWord(QStringLiteral("nothing"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.get<0>().isEmpty());
    EXPECT_EQ(outcome.get<1>(), 0u);
    EXPECT_FALSE(outcome.error());
}

// A user token is configured first, so the two missing headers show that the request leaves it out
// under either name.
TEST_F(DirectoryRequestTest, ServiceAccountsComeFromTheRESTListWithoutAToken) {
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("someone"));
    AppsOutcome outcome;
    TLSchoolAppData::requestFriendsDataByParameters({{QStringLiteral("limit"), QStringLiteral("10000")}},
                                                    outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/mobileschools/apps");
    EXPECT_EQ(request.queryValue("limit"), "10000");
    EXPECT_FALSE(request.hasHeader("Auth-Token"));
    EXPECT_FALSE(request.hasHeader("X-Auth-Token"));
    const auto& apps = outcome.get<0>();
    // Needed before at(1), which would be out of range on a shorter list.
    ASSERT_EQ(apps.size(), 3);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(apps.at(1)->code, QStringLiteral("global"));
    EXPECT_EQ(apps.at(1)->avatar, server_.url(QStringLiteral("files/apps/announcement.png")));
}

// The service accounts must be the top-level array. {"resources": []}, which the school search
// accepts as an empty result, is a missing list here. As in the search, an element of the wrong
// kind, here the numeric id 2, discards the valid one before it as well.
TEST_F(DirectoryRequestTest, ServiceAccountFailures) {
    const sitetest::FailingReply cases[] = {
        {"server error object", 403, R"({"error": {"code": 403, "message": "forbidden"}})", os::kCocoaErrorDomain, 403},
        {"not a list", 200, R"({"resources": []})", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::MissingJSONArray)},
        {"element of the wrong kind", 200, R"([{"id": "1"}, {"id": 2}])", kTLModelMappingErrorDomain,
         static_cast<int>(TLModelMappingErrorCode::TypeMismatch)},
    };
    for (const sitetest::FailingReply& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("GET", "/api/mobileschools/apps", c.status, c.body);
        AppsOutcome outcome;
        TLSchoolAppData::requestFriendsDataByParameters({}, outcome.callback());
        ASSERT_TRUE(outcome.wait());
        // No partial result: the account with id "1" from the last row must not show up beside the
        // error.
        EXPECT_TRUE(outcome.get<0>().isEmpty());
        sitetest::expectError(outcome.error(), c);
    }
}

}  // namespace
