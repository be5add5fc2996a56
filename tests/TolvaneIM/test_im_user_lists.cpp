// The friends and user-search lists against the demo school: unreadable
// elements are skipped, and a search never lists the user who searches.
#include "TolvaneIM/TLFriendsData.h"
#include "TolvaneIM/TLSearchUserData.h"
#include "tests/Models/json_text.h"
#include "tests/TolvaneIM/im_test_support.h"

#include <gtest/gtest.h>

using jsontest::json;

namespace imtest {
namespace {

// Runs the friends and user-search requests against the demo school and checks which users come
// out, in which order, and what each request carried. The networked tests log in first, send a
// request whose callback captures the result, wait until that callback has counted itself, and
// only then read the captured values and the server's request log. The mapping test needs neither
// login nor server and hands JSON straight to the mappers. Users are compared by their ids in list
// order, so a wrong order fails as surely as a wrong user.
QStringList ids(const QList<std::shared_ptr<TLUserData>>& users) {
    QStringList result;
    for (const auto& user : users)
        result.append(user->userIdentifier);
    return result;
}

class IMUserLists : public MessageManagerTest {};

TEST_F(IMUserLists, FriendsSkipWhatIsNoUser) {
    logIn();
    // The demo's element with an id list is one the mapper cannot read.
    ASSERT_FALSE(TLUserData::modelFromUserObject(json(R"({"id": ["6"], "nickname": "broken id"})")));
    std::shared_ptr<TLFriendsData> friends;
    // The wait watches this counter and not the data, because a failed request also calls back,
    // with null data, and should fail the checks below at once instead of running into the
    // timeout.
    int calls = 0;
    TLFriendsData::requestFriendsDataByParameters({{"limit", "10000"}}, kUserToken,
                                                  [&](std::shared_ptr<TLFriendsData> data, std::optional<os::Error> error) {
                                                      ++calls;
                                                      friends = data;
                                                      EXPECT_FALSE(error);
                                                  });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
    ASSERT_TRUE(friends);
    // The two unreadable elements are gone; the rest keep the reply's order.
    ASSERT_EQ(friends->friendsArray.size(), 28);
    EXPECT_EQ(ids(friends->friendsArray).mid(0, 3), (QStringList{"5", "7", "4"}));
    EXPECT_EQ(str(friends->friendsArray.at(1)->nickname), "Ada O'Neil");
    EXPECT_EQ(str(friends->total), "28");
    const auto request = server_.requestsTo("GET", "/api/me/friends").at(0);
    EXPECT_EQ(request.queryValue("limit"), "10000");
    EXPECT_EQ(authToken(request), str(kUserToken));
}

TEST_F(IMUserLists, SearchLeavesOutTheUserWhoSearches) {
    logIn();  // user 3
    // Each row gives the ids expected in the three result lists, and empty braces mean that the
    // list must be empty. For "10003" user 3 is left out and user 8 stays, under QQ only.
    const struct {
        const char* q;
        QStringList nickname;
        QStringList mobile;
        QStringList qq;
    } cases[] = {
        // User 3 matches by nickname, mobile and QQ; the broken element too.
        {"张小北", {"8"}, {}, {}},
        {"13800000003", {}, {}, {}},
        {"10003", {}, {}, {"8"}},
        {"林", {"5"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        // Fresh for each case, so an answer from one search cannot satisfy the wait of the next.
        std::shared_ptr<TLSearchUserData> found;
        int calls = 0;
        TLSearchUserData::requestSearchUserData({{"q", QString::fromUtf8(c.q)}}, kUserToken,
                                                [&](std::shared_ptr<TLSearchUserData> data, std::optional<os::Error> error) {
                                                    ++calls;
                                                    found = data;
                                                    EXPECT_FALSE(error);
                                                });
        ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
        ASSERT_TRUE(found);
        EXPECT_EQ(ids(found->nickNameList()), c.nickname);
        EXPECT_EQ(ids(found->mobileList()), c.mobile);
        EXPECT_EQ(ids(found->qqList()), c.qq);
    }
    // Request 0 belongs to the first row, so this shows that non-ASCII search text reaches the
    // server intact.
    EXPECT_EQ(server_.requestsTo("GET", "/api/users").at(0).queryValue("q"), "张小北");
}

TEST(IMUserListMapping, ListsAndTheirFailures) {
    std::optional<os::Error> error;
    // An empty list is a valid reply. The total is taken from the reply and not counted, so no
    // friends and a total of 12 can stand together, and the JSON number comes out as text.
    const auto empty = TLFriendsData::modelFromJSON(json(R"({"data": [], "total": 12})"), &error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->friendsArray.isEmpty());
    EXPECT_EQ(str(empty->total), "12");
    // A list that is no list is a reply the mapper cannot read.
    EXPECT_FALSE(TLFriendsData::modelFromJSON(json(R"({"data": {"id": "5"}, "total": 1})"), &error));
    EXPECT_TRUE(error);
    // Only the null result is checked here: the failure above has already filled error, so testing
    // it again would prove nothing.
    EXPECT_FALSE(TLSearchUserData::modelFromJSON(json(R"({"nickname": "x"})"), &error));
}

TEST_F(IMUserLists, FailedRequestGivesNoRecord) {
    logIn();
    server_.setReply("GET", "/api/me/friends", 500, R"({"error": {"code": 7, "message": "down"}})");
    int calls = 0;
    std::shared_ptr<TLFriendsData> friends;
    std::optional<os::Error> failure;
    TLFriendsData::requestFriendsDataByParameters({}, kUserToken,
                                                  [&](std::shared_ptr<TLFriendsData> data, std::optional<os::Error> error) {
                                                      ++calls;
                                                      friends = data;
                                                      // Copied out because the parameter ends with the
                                                      // callback, while the checks run after the wait.
                                                      failure = error;
                                                  });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
    EXPECT_FALSE(friends);
    EXPECT_TRUE(failure);
}

}  // namespace
}  // namespace imtest
