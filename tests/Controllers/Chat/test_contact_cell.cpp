// The contact cell's fill forms and the relationship reply of a reused cell.
#include "Controllers/Chat/TLContactCell.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "tests/Controllers/Chat/chat_test_support.h"

namespace {

using chattest::str;

std::shared_ptr<TLUserData> user(const QString& id, const QString& nickname, QStringList roles = {}) {
    auto u = std::make_shared<TLUserData>();
    u->userIdentifier = id;
    u->nickname = nickname;
    u->roles = roles;
    return u;
}

// The picture is a relative path. The cell has to put the site's host in front of it, which is why
// the fixture sets one.
std::shared_ptr<TLChatRoomData> groupRoom(const QString& type, const QString& title) {
    auto r = std::make_shared<TLChatRoomData>();
    r->type = type;
    r->title = title;
    r->picture = QStringLiteral("files/course/1.jpg");
    return r;
}

// Sets the site's host to the test server, so "files/course/1.jpg" becomes an address on that
// server. The shared cell is a member and is built before SetUp runs, so the host has to be read
// when a row is filled and not when the cell is made.
class ContactCellTest : public chattest::ChatTest {
protected:
    void SetUp() override {
        chattest::ChatTest::SetUp();
        auto site = std::make_shared<TLSiteData>();
        site->host = server_.urlString();
        TLConfig::sharedConfig()->setSiteData(site);
    }
    TLContactCell cell{os::TableViewCellStyle::Default, QStringLiteral("TLContactCell")};
};

TEST_F(ContactCellTest, UserRowsShowTheTeacherTagOnlyForTeachers) {
    cell.setUserData(user("7", "林老师", {"ROLE_USER", "ROLE_TEACHER"}));
    EXPECT_EQ(str(cell.name()->text()), "林老师");
    // The trailing space is part of the expected text, so the comparison fails without it.
    EXPECT_EQ(str(cell.identify()->text()), "教师 ");
    EXPECT_FALSE(cell.identify()->isHidden());
    EXPECT_EQ(cell.avatar()->image().name(), "AvatarIcon");
    // The time label is gone altogether in this form, while the tag is merely hidden and can be
    // shown again by a later fill.
    EXPECT_EQ(cell.timeLabel(), nullptr);
    // The same cell is filled again, so the tag left by the teacher has to be hidden actively.
    cell.setUserData(user("8", "小王", {"ROLE_USER"}));
    EXPECT_TRUE(cell.identify()->isHidden());
}

TEST_F(ContactCellTest, GroupRowsTagTheirKindInItsColour) {
    struct Case {
        const char* type;
        const char* tag;
        QColor colour;
        const char* placeholder;
    };
    const Case cases[] = {{"course", "课程", os::rgb(255, 114, 0), "courseDefault"},
                          {"classroom", "班级", os::rgb(74, 144, 226), "classroomDefault"}};
    for (const Case& c : cases) {
        // A new cell for each kind, so that neither tag nor colour can be left over from the case
        // before.
        TLContactCell row;
        row.setChatRoomData(groupRoom(c.type, "一班"));
        EXPECT_EQ(str(row.name()->text()), "一班");
        EXPECT_EQ(str(row.identify()->text()), c.tag);
        EXPECT_EQ(row.identify()->backgroundColor(), c.colour);
        EXPECT_FALSE(row.identify()->isHidden());
        // The placeholder is what shows at first, while the address of the real picture is already
        // set.
        EXPECT_EQ(row.avatar()->image().name(), c.placeholder);
        EXPECT_EQ(row.avatar()->imageURL(), server_.url(QStringLiteral("files/course/1.jpg")));
        EXPECT_EQ(row.timeLabel(), nullptr);
    }
    // Another type hides the tag and keeps the picture shown.
    TLContactCell other;
    // An image is put in beforehand to show that an unknown type leaves it alone. The address
    // stays empty too, although the room does have a picture.
    other.avatar()->setImage(os::Image::named(QStringLiteral("GroupChatsIcon")));
    other.setChatRoomData(groupRoom(QStringLiteral("plan"), "计划"));
    EXPECT_TRUE(other.identify()->isHidden());
    EXPECT_EQ(other.avatar()->image().name(), "GroupChatsIcon");
    EXPECT_TRUE(other.avatar()->imageURL().isEmpty());
}

TEST_F(ContactCellTest, TheTagKeepsItsColourThroughHighlightAndSelection) {
    cell.setChatRoomData(groupRoom(QStringLiteral("course"), "课"));
    // Highlight and selection are switched on one after the other and then both off, with the
    // colour checked along the way. A table cell may repaint its subviews' backgrounds in these
    // states, so the tag's colour has to survive each change.
    cell.setHighlighted(true);
    EXPECT_EQ(cell.identify()->backgroundColor(), os::rgb(255, 114, 0));
    cell.setSelected(true);
    EXPECT_EQ(cell.identify()->backgroundColor(), os::rgb(255, 114, 0));
    cell.setSelected(false);
    cell.setHighlighted(false);
    EXPECT_EQ(cell.identify()->backgroundColor(), os::rgb(255, 114, 0));
}

TEST_F(ContactCellTest, ServiceAccountsAndFixedEntries) {
    auto app = std::make_shared<TLSchoolAppData>();
    // The code "global" replaces the account's own name with a fixed title. Once the code is
    // changed to "news", the same object shows the name it carries.
    app->code = QStringLiteral("global");
    app->name = QStringLiteral("公告号");
    cell.setSchoolAppData(app);
    EXPECT_EQ(str(cell.name()->text()), "网校公告");
    EXPECT_TRUE(cell.identify()->isHidden());
    EXPECT_EQ(cell.timeLabel(), nullptr);
    app->code = QStringLiteral("news");
    cell.setSchoolAppData(app);
    EXPECT_EQ(str(cell.name()->text()), "公告号");

    TLContactCell entry;
    entry.typeCellWithImage(os::Image::named(QStringLiteral("ServiceAppIcon")), QStringLiteral("服务号"));
    EXPECT_EQ(str(entry.name()->text()), "服务号");
    EXPECT_EQ(entry.avatar()->image().name(), "ServiceAppIcon");
    EXPECT_TRUE(entry.identify()->isHidden());
    EXPECT_EQ(entry.timeLabel(), nullptr);
}

TEST_F(ContactCellTest, AConversationRowLosesItsTagTimeAndButtonForGood) {
    auto conv = conversation(QStringLiteral("friend"), QStringLiteral("c1"));
    conv->avatar = QStringLiteral("files/user/7.jpg");
    cell.setTrendNewData(conv);
    EXPECT_EQ(str(cell.name()->text()), "林老师");
    // The address is taken as it stands, not made absolute.
    EXPECT_EQ(cell.avatar()->imageURL(), QUrl(QStringLiteral("files/user/7.jpg")));
    EXPECT_EQ(cell.identify(), nullptr);
    EXPECT_EQ(cell.timeLabel(), nullptr);
    EXPECT_EQ(cell.addButton(), nullptr);
    // A later form does not bring them back.
    cell.setChatRoomData(groupRoom(QStringLiteral("course"), "课"));
    // A teacher would normally get the tag. Here the label no longer exists, so the later fills
    // have to cope with null for the tag, the time and the button.
    cell.setUserData(user("7", "林老师", {"ROLE_TEACHER"}));
    EXPECT_EQ(cell.identify(), nullptr);
    EXPECT_EQ(cell.addButton(), nullptr);
    cell.checkUserRelationship();
    // The request is waited for and the events are then drained, so that the answer can be handled
    // by a cell that has no button.
    ASSERT_TRUE(tltest::waitUntil([&] { return !server_.requestsTo("GET", "/api/users/3/friendship").empty(); }));
    toolstest::drainEvents();
}

TEST_F(ContactCellTest, ARelationshipReplyForAUserNoLongerShownIsDropped) {
    // The reply is held back on the server, which leaves time to change the cell's user while the
    // question is open. The path names user 3 and not the user shown, so it cannot tell whose
    // answer this is.
    server_.setReply("GET", "/api/users/3/friendship", demo::Reply::held(demo::Reply::json(200, R"(["friend"])")));
    cell.setUserData(user("7", "林老师"));
    cell.checkUserRelationship();
    // A held count of one proves that the request for user 7 has arrived. Changing the user sooner
    // could miss the case under test.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    // The cell is reused for another user before the answer arrives.
    cell.setUserData(user("8", "小王"));
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 0; }));
    // The release happens on the server's side. Draining gives the cell its chance to handle the
    // late "friend" answer, so the empty relation below means that it was dropped and not that it
    // was still on its way.
    toolstest::drainEvents();
    EXPECT_TRUE(cell.relation().isEmpty());
    EXPECT_TRUE(cell.addButton()->isHidden());

    // The same user's answer still sets the button.
    server_.setReply("GET", "/api/users/3/friendship", 200, R"(["following"])");
    // The cell still shows user 8 when this answer arrives, so it is accepted: "following" gives a
    // button that reads as waiting for approval and cannot be pressed.
    cell.checkUserRelationship();
    ASSERT_TRUE(tltest::waitUntil([&] { return cell.relation() == QLatin1String("following"); }));
    EXPECT_EQ(str(cell.addButton()->titleForState(os::ControlStateNormal)), "等待验证");
    EXPECT_FALSE(cell.addButton()->enabled());
}

}  // namespace
