// The catalogue's demo routes that depend on the request: course and
// classroom bundles with the member's own membership, and the mobile API's
// reviews paged by "start".
#include "demo/Accounts.h"
#include "demo/CatalogService.h"
#include "tests/support/DemoServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using tltest::DemoServer;

// Posts a ready-made form and gives the reply's object. An ASSERT cannot be used in a function
// that returns a value, so a missing reply is reported with EXPECT and an empty object returned;
// the caller's lookups then fail as well.
QJsonObject post(const DemoServer& server, const std::string& path, const std::string& form, const std::string& token) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    httplib::Headers headers;
    // An empty token leaves the header out altogether, which is how the tables play a visitor.
    if (!token.empty())
        headers.emplace("token", token);
    auto reply = client.Post(path, headers, form, "application/x-www-form-urlencoded");
    EXPECT_TRUE(reply);
    if (!reply)
        return {};
    EXPECT_EQ(reply->status, 200) << path;
    // Addresses in a bundle must have the school's own address filled in; a placeholder left
    // anywhere in the body fails here.
    EXPECT_EQ(reply->body.find("{{base}}"), std::string::npos);
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object();
}

// The counterpart of post() for the paged reviews: no token, no form, and the same empty object
// when no reply comes.
QJsonObject get(const DemoServer& server, const std::string& pathAndQuery) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    auto reply = client.Get(pathAndQuery);
    EXPECT_TRUE(reply);
    if (!reply)
        return {};
    EXPECT_EQ(reply->status, 200) << pathAndQuery;
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object();
}

// Asks for bundles as student, guest and visitor. Classroom 3 shows the membership to the
// student's token alone, and course 11 shows none even to the student. The shared fixture has a
// "member" for everybody, so the last four rows expect one without a token.
TEST(DemoCatalogBundles, AnOwnBundleCarriesTheMembershipOnlyForTheMembersToken) {
    DemoServer server;
    const struct {
        const char* name;
        const char* path;
        const char* form;
        // Course and classroom bundles keep their record under different keys.
        const char* recordKey;
        const char* token;
        // The id expected in the reply, not the one asked for. Where the shared fixture answers
        // they can differ: courseId=7 brings record 1, and so does "..%2F1", which decodes to
        // "../1".
        const char* id;
        bool member;
    } cases[] = {
        {"classroom 3, demo student", demo::CatalogService::kClassroomBundlePath, "id=3", "classRoom",
         demo::Accounts::kStudentToken, "3", true},
        {"classroom 3, visitor", demo::CatalogService::kClassroomBundlePath, "id=3", "classRoom", "", "3", false},
        {"classroom 3, guest", demo::CatalogService::kClassroomBundlePath, "id=3", "classRoom",
         demo::Accounts::kGuestToken, "3", false},
        {"course 11, demo student", demo::CatalogService::kCourseBundlePath, "courseId=11", "course",
         demo::Accounts::kStudentToken, "11", false},
        // Ids without a bundle of their own keep the shared fixture.
        {"course 1", demo::CatalogService::kCourseBundlePath, "courseId=1", "course", "", "1", true},
        {"course 7", demo::CatalogService::kCourseBundlePath, "courseId=7", "course", "", "1", true},
        {"classroom 1", demo::CatalogService::kClassroomBundlePath, "id=1", "classRoom", "", "1", true},
        {"classroom ../1", demo::CatalogService::kClassroomBundlePath, "id=..%2F1", "classRoom", "", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject bundle = post(server, c.path, c.form, c.token);
        EXPECT_EQ(bundle.value(c.recordKey).toObject().value("id").toString().toStdString(), c.id);
        // isObject() is false for a missing key and for a null one, so both count as no
        // membership.
        EXPECT_EQ(bundle.value("member").isObject(), c.member);
    }
    // Fetched again to check whose membership it is. The two ids are both "3" but stand for
    // different things, the student's user id and the classroom.
    const QJsonObject member = post(server, demo::CatalogService::kClassroomBundlePath, "id=3",
                                    demo::Accounts::kStudentToken)
                                   .value("member")
                                   .toObject();
    EXPECT_EQ(member.value("userId").toString(), "3");
    EXPECT_EQ(member.value("classroomId").toString(), "3");
}

// Checks the text and prices of course 11, then downloads each picture its description names from
// the same server.
TEST(DemoCatalogBundles, CourseElevenHasALongDescriptionWithPicturesTheSchoolServes) {
    DemoServer server;
    const QJsonObject course = post(server, demo::CatalogService::kCourseBundlePath, "courseId=11", "")
                                   .value("course")
                                   .toObject();
    const QString about = course.value("about").toString();
    EXPECT_GT(about.size(), 51);
    EXPECT_EQ(course.value("price").toString(), "99.00");
    EXPECT_EQ(course.value("originPrice").toString(), "199.00");
    const QString base = QString::fromStdString(tltest::baseAddress(server));
    int pictures = 0;
    httplib::Client client("127.0.0.1", server.port());
    // Walks the HTML from one src=" to the next. Searching again from at + 1 is enough to leave
    // the current match behind.
    for (qsizetype at = about.indexOf("src=\""); at >= 0; at = about.indexOf("src=\"", at + 1)) {
        // The marker src=" is 5 characters long, so the address starts at at + 5 and runs up to
        // the next quote.
        const qsizetype from = at + 5;
        const QString address = about.mid(from, about.indexOf('"', from) - from);
        ASSERT_TRUE(address.startsWith(base + "/files/")) << address.toStdString();
        // The client is already bound to the host and port, so the base is cut off and the path
        // from "/files/" on is asked for. The ASSERT on the prefix has to come first for this cut
        // to be right.
        auto picture = client.Get(address.mid(base.size()).toStdString());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200) << address.toStdString();
        // JPEG data begins with these three bytes. A status of 200 alone would also let a text
        // page through.
        EXPECT_EQ(picture->body.substr(0, 3), std::string("\xFF\xD8\xFF")) << "not a JPEG picture";
        ++pictures;
    }
    EXPECT_EQ(pictures, 2);
}

// Course 11 has 16 reviews: start=10 leaves 16 - 10 = 6 rows, start=20 leaves none, and a query
// without paging gets 10. "total" stays 16 on every page. The shared fixtures ignore paging:
// course 1 returns its 3 rows even for start=10.
TEST(DemoCatalogReviews, OwnMobileReviewsArePagedByStartAndHoldReplies) {
    DemoServer server;
    const struct {
        const char* name;
        std::string query;
        int rows;
        int total;
        // Null where the page is empty or where the first row's id is left unchecked.
        const char* firstId;
    } cases[] = {
        {"course 11, first page", "/mapi_v2/Course/getReviews?courseId=11&start=0&limit=10", 10, 16, "3101"},
        {"course 11, second page", "/mapi_v2/Course/getReviews?courseId=11&start=10&limit=10", 6, 16, "3115"},
        {"course 11, past the end", "/mapi_v2/Course/getReviews?courseId=11&start=20&limit=10", 0, 16, nullptr},
        {"course 11, no paging", "/mapi_v2/Course/getReviews?courseId=11", 10, 16, "3101"},
        {"classroom 3", "/mapi_v2/ClassRoom/getReviews?classRoomId=3&start=0&limit=10", 10, 11, "3301"},
        // The shared fixtures answer every other id whole, as before.
        {"course 1", "/mapi_v2/Course/getReviews?courseId=1&start=10&limit=10", 3, 3, "2001"},
        {"classroom 1", "/mapi_v2/ClassRoom/getReviews?classRoomId=1", 2, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject reply = get(server, c.query);
        const QJsonArray rows = reply.value("data").toArray();
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(reply.value("total").toInt(), c.total);
        // An unexpectedly empty page has already failed the size check above; this test keeps
        // first() from being called on an empty array.
        if (c.firstId && !rows.isEmpty()) {
            EXPECT_EQ(rows.first().toObject().value("id").toString().toStdString(), c.firstId);
        }
    }
    int replies = 0;
    // A limit of 100 is above the 16 reviews, so one page holds them all. Each comparison adds 1
    // when "parentId" is anything but "0".
    for (const QJsonValue row : get(server, "/mapi_v2/Course/getReviews?courseId=11&limit=100").value("data").toArray())
        replies += row.toObject().value("parentId").toString() != "0";
    EXPECT_EQ(replies, 4);
}

}  // namespace
