// The plan directory request against the demo school.

#include "Models/TLChapterData.h"
#include "tests/Models/lessons_test_support.h"

#include <gtest/gtest.h>

using namespace lessonstest;

// Names the suite for the tests that need no parameters; the server and the request checks come
// from the base class.
class ChapterRequestTest : public SchoolRequestTest {};

TEST_F(ChapterRequestTest, PlanItemsAreAVersionedGetOfPublishedItemsWithTheUserToken) {
    LessonListOutcome<TLChapterData> outcome;
    // The outcome collects the reply through its callback, so wait() has to succeed before any
    // field of it is read.
    TLChapterData::requestProjectItems(QStringLiteral("1"), QStringLiteral("student-token"), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
    // Stops the test if the size is wrong, because the checks below read positions up to 11.
    ASSERT_EQ(outcome.models.size(), 12);
    EXPECT_EQ(outcome.models.at(0)->type, QStringLiteral("chapter"));
    ASSERT_TRUE(outcome.models.at(8)->task);
    EXPECT_EQ(outcome.models.at(8)->task->type, QStringLiteral("live"));
    // The plan's homework, exercise and a locked task follow.
    ASSERT_TRUE(outcome.models.at(11)->task);
    EXPECT_EQ(outcome.models.at(9)->task->type, QStringLiteral("homework"));
    EXPECT_EQ(outcome.models.at(10)->task->type, QStringLiteral("exercise"));
    EXPECT_EQ(outcome.models.at(11)->task->lock, QStringLiteral("1"));

    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/courses/1/items");
    // Compares the raw query as a whole, so any further item would fail the test, not just a
    // missing onlyPublished.
    EXPECT_EQ(request.rawQuery, "onlyPublished=1");
    expectRestHeaders(request, "student-token", true);
}

// Requests plans 1 to 6 with an empty token. The checks inside are mostly non-fatal and name the
// plan, so one bad directory does not hide the results of the others.
TEST_F(ChapterRequestTest, EveryDemoPlanDirectoryMaps) {
    for (int plan = 1; plan <= 6; ++plan) {
        // Created anew for each plan, so wait() cannot be satisfied by the previous plan's
        // callback.
        LessonListOutcome<TLChapterData> outcome;
        TLChapterData::requestProjectItems(QString::number(plan), QString(), outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.error) << "plan " << plan;
        EXPECT_FALSE(outcome.models.isEmpty()) << "plan " << plan;
        for (const auto& item : outcome.models) {
            // Headings have no task and are passed over; every task that is present must bring its
            // activity.
            if (item->task) {
                EXPECT_TRUE(item->task->activity) << "plan " << plan << " task " << item->task->taskId.toStdString();
            }
        }
    }
}

struct ItemsReplyCase {
    const char* name;
    int status;
    const char* body;
    int items;  // -1: an error
    // Read only when items is -1; it then separates the server's own error from a mapping error.
    bool serverError;
};

void PrintTo(const ItemsReplyCase& c, std::ostream* os) { *os << c.body; }

class ChapterReplies : public SchoolRequestTest, public ::testing::WithParamInterface<ItemsReplyCase> {};

TEST_P(ChapterReplies, CallbackGetsTheWholeListOrAnError) {
    // The path is written out for plan 42 and has to match the id passed to the request below, or
    // the programmed reply is not used.
    server_.setReply("GET", "/api/courses/42/items", GetParam().status, GetParam().body);
    LessonListOutcome<TLChapterData> outcome;
    TLChapterData::requestProjectItems(QStringLiteral("42"), QString(), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.calls, 1);
    // Zero belongs to the success side: an empty directory is a valid reply and comes without an
    // error.
    if (GetParam().items >= 0) {
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.models.size(), GetParam().items);
        return;
    }
    EXPECT_TRUE(outcome.models.isEmpty());
    if (GetParam().serverError) {
        expectServerError(outcome.error);
    } else {
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), kTLModelMappingErrorDomain);
    }
}

// A list is accepted bare or under "data", so both shapes appear here. An object without a list
// and a body that is not JSON both end in the mapping error domain, and one bad task empties the
// result although the first item is fine.
INSTANTIATE_TEST_SUITE_P(
    ChapterRequests, ChapterReplies,
    ::testing::Values(
        ItemsReplyCase{"BareList", 200, R"([{"id": "1", "type": "chapter"}, {"id": "2", "task": {"id": "2"}}])", 2, false},
        ItemsReplyCase{"DataAndPaging", 200, R"({"data": [{"id": "1"}], "paging": {"total": 1}})", 1, false},
        ItemsReplyCase{"EmptyList", 200, "[]", 0, false},
        ItemsReplyCase{"TaskAsText", 200, R"([{"id": "1"}, {"id": "2", "task": "x"}])", -1, false},
        ItemsReplyCase{"ObjectWithoutList", 200, R"({"id": "1"})", -1, false},
        ItemsReplyCase{"NotJSON", 200, "oops", -1, false},
        ItemsReplyCase{"ServerError", 403, kServerError, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The connection is dropped, so there is no reply to map. The error must come from outside the
// mapping domain, which lets a caller tell a failed transfer from an unreadable directory.
TEST_F(ChapterRequestTest, TransportFailureKeepsTheRequestsOwnError) {
    server_.setDropConnection("GET", "/api/courses/5/items");
    LessonListOutcome<TLChapterData> outcome;
    TLChapterData::requestProjectItems(QStringLiteral("5"), QString(), outcome.callback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.models.isEmpty());
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->domain(), kTLModelMappingErrorDomain);
}
