// The explore page's channel columns as the school sends them.

#include "Controllers/Explore/TLChannelsData.h"
#include "tests/Controllers/Explore/explore_test_support.h"

namespace {

using exploretest::json;

// Sends the channel request to the demo server and collects the answer, so each test only programs
// a reply and checks the outcome.
class ChannelsDataTest : public exploretest::ExploreTest {
protected:
    struct Reply {
        std::optional<TLChannelsData::List> channels;
        std::optional<os::Error> error;
        int calls = 0;
    };
    Reply request() {
        // Shared with the callback, which keeps it alive even if the callback runs after the wait
        // has given up.
        auto reply = std::make_shared<Reply>();
        TLChannelsData::requestChannelsDatasCallback(
            [reply](std::optional<TLChannelsData::List> channels, std::optional<os::Error> error) {
                reply->channels = std::move(channels);
                reply->error = std::move(error);
                ++reply->calls;
            });
        EXPECT_TRUE(tltest::waitUntil([reply] { return reply->calls > 0; }, 10000));
        // The wait ends at the first call. Settling afterwards gives a wrongly repeated call time
        // to show up in the count.
        toolstest::settle();
        return *reply;
    }
};

TEST_F(ChannelsDataTest, ColumnsMapWithTheirCourseSetsAndNumbersReadAsText) {
    // showCount and the second categoryId are JSON numbers while the other values are strings; the
    // model holds them all as text, so 6 becomes "6" and 0 becomes "0", not an empty string.
    server_.setReply("GET", "/api/app/channels", 200,
                     json(QJsonArray{QJsonObject{{"title", "Hot"},
                                                 {"type", "live"},
                                                 {"orderType", "hot"},
                                                 {"showCount", 6},
                                                 {"categoryId", "12"},
                                                 {"data", QJsonArray{QJsonObject{{"id", "4"}, {"title", "Set"}}}}},
                                     QJsonObject{{"title", "Rooms"}, {"type", "classroom"}, {"categoryId", 0}}}));
    const Reply reply = request();
    EXPECT_EQ(reply.calls, 1);
    // The message is evaluated only when the assertion fails, that is when there is an error to
    // dereference.
    ASSERT_FALSE(reply.error) << exploretest::str(reply.error->localizedDescription());
    ASSERT_TRUE(reply.channels);
    ASSERT_EQ(reply.channels->size(), 2);
    const TLChannelsData& hot = *reply.channels->at(0);
    EXPECT_EQ(hot.type, QStringLiteral("live"));
    EXPECT_EQ(hot.orderType, QStringLiteral("hot"));
    EXPECT_EQ(hot.showCount, QStringLiteral("6"));
    EXPECT_EQ(hot.categoryId, QStringLiteral("12"));
    ASSERT_EQ(hot.data.size(), 1);
    EXPECT_EQ(hot.data[0]->courseId, QStringLiteral("4"));
    EXPECT_EQ(reply.channels->at(1)->categoryId, QStringLiteral("0"));
    // The second column was sent without a data key, which maps to an empty list and is no error.
    EXPECT_TRUE(reply.channels->at(1)->data.isEmpty());

    const auto requests = requestsTo("GET", "/api/app/channels");
    ASSERT_EQ(requests.size(), 1u);
    // The test never logs in; the request goes out with no query and without either token header.
    EXPECT_TRUE(requests[0].rawQuery.empty());
    EXPECT_FALSE(requests[0].hasHeader("X-Auth-Token"));
    EXPECT_FALSE(requests[0].hasHeader("Auth-Token"));
}

TEST_F(ChannelsDataTest, ARequestFailureOrAListThatDoesNotMapGivesNoColumns) {
    // In the last case the first column is well formed, but the second has a string where its list
    // should be. One bad column fails the whole reply, so no partial list is delivered.
    const struct {
        const char* name;
        int status;
        const char* body;
    } cases[] = {
        {"server error", 500, "{}"},
        {"not a list", 200, R"({"resources":[]})"},
        {"one bad column", 200, R"([{"title":"ok","data":[]},{"title":"bad","data":"x"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Programs the same path again, so each round gets its own answer.
        server_.setReply("GET", "/api/app/channels", c.status, c.body);
        const Reply reply = request();
        EXPECT_EQ(reply.calls, 1);
        EXPECT_FALSE(reply.channels);
        EXPECT_TRUE(reply.error);
    }
}

}  // namespace
