// The contact picker that forwarding presents.
#include "Controllers/Chat/TLCPickViewController.h"
#include "tests/Controllers/Chat/contacts_test_support.h"

namespace {

using contactstest::friendsReply;
using contactstest::str;

// Checks the picker shown modally in its own navigation container, which hands a choice to a
// callback instead of returning it. The fixture's callback appends to a list, so a test taps rows
// by calling the selection method directly and then reads what was recorded. Recent rows come from
// conversations stored before the picker is created, while the first row leads to a friends
// chooser and on to a groups chooser that report to the same callback. Picking closes nothing;
// cancelling the picker does.
struct Pick {
    TLMessageTarget target;
    QString number;
};

class ContactPicker : public contactstest::ContactsTest {
protected:
    TLCPickViewController* present() {
        auto* picker = new TLCPickViewController;
        picker->setContactPicked([this](TLCPickViewController*, TLMessageTarget target, QString number) {
            picks.append({std::move(target), std::move(number)});
        });
        container = new os::NavigationController(picker);
        navigation_->presentViewController(container, false);
        // Draining lets the presentation finish before a test looks at the table or the container.
        toolstest::drainEvents();
        return picker;
    }
    QList<Pick> picks;
    // The pointer turns null by itself if the container is destroyed after a dismissal.
    QPointer<os::NavigationController> container;
};

TEST_F(ContactPicker, ListsRecentConversationsButServiceAccountsAndNotices) {
    for (const char* type : {"friend", "global", "course", "news", "notice", "classroom"}) {
        auto c = conversation(QString::fromLatin1(type), QStringLiteral("n-%1").arg(QLatin1String(type)));
        c->targetName = QString::fromLatin1(type);
        // Stored ahead of present(), since nothing later tells the picker to load again.
        ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*c));
    }
    TLCPickViewController* picker = present();
    EXPECT_TRUE(picker->title().isEmpty());
    os::TableView* table = picker->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    os::TableViewCell* newChat = table->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0));
    EXPECT_EQ(str(newChat->textLabel()->text()), "创建新的聊天");
    EXPECT_EQ(newChat->accessoryType(), os::TableViewCellAccessoryType::DisclosureIndicator);
    QStringList types;
    for (const auto& c : picker->recentContacts())
        types.append(c->type);
    // Sorting takes the display order out of the comparison, leaving just which of the six types
    // remain.
    types.sort();
    EXPECT_EQ(types, (QStringList{"classroom", "course", "friend"}));
    auto* header = qobject_cast<os::Label*>(table->headerViewForSection(1));
    ASSERT_TRUE(header);
    EXPECT_EQ(str(header->text()), "  最近聊天");
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 22);

    // A recent conversation comes with its stored number.
    picker->didSelectRowAtIndexPath(table, os::IndexPath::forRow(0, 1));
    ASSERT_EQ(picks.size(), 1);
    // std::get throws if the variant holds something else, so this also checks that a recent row
    // yields a conversation and not a user or a room.
    auto picked = std::get<std::shared_ptr<TLConversation>>(picks[0].target);
    EXPECT_EQ(picks[0].number, picked->convNo);
}

TEST_F(ContactPicker, ChoosersReportFriendsWithoutANumberAndGroupsWithTheirs) {
    TLCPickViewController* picker = present();
    server_.setReply("GET", "/api/me/friends", 200, friendsReply({"alice"}));
    picker->didSelectRowAtIndexPath(picker->tableView(), os::IndexPath::forRow(0, 0));
    auto* chooser = qobject_cast<TLContactViewController*>(container->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->pickMode());
    ASSERT_TRUE(waitForRequests("GET", "/api/me/friends"));
    settleReplies();
    // Section 1 is the first with friends; section 0 holds the fixed entry for the groups.
    chooser->didSelectRowAtIndexPath(chooser->tableView(), os::IndexPath::forRow(0, 1));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(str(std::get<std::shared_ptr<TLUserData>>(picks[0].target)->nickname), "alice");
    EXPECT_TRUE(picks[0].number.isNull());

    // The first room has a convNo and the second has none, which gives one pick with a number and
    // one without.
    server_.setReply("GET", "/api/me/chatrooms", 200,
                     R"({"resources":[{"id":"1","convNo":"cv1","type":"course","title":"课"},)"
                     R"({"id":"2","type":"classroom","title":"班"}]})");
    chooser->didSelectRowAtIndexPath(chooser->tableView(), os::IndexPath::forRow(0, 0));
    auto* groups = qobject_cast<TLServicesViewController*>(container->topViewController());
    ASSERT_TRUE(groups);
    ASSERT_TRUE(waitForRequests("GET", "/api/me/chatrooms"));
    settleReplies();
    ASSERT_EQ(groups->rooms().sections.size(), 2);
    // "班" (B) before "课" (K).
    groups->didSelectRowAtIndexPath(groups->tableView(), os::IndexPath::forRow(0, 1));
    // The course sits in section 1 and was tapped first, so picks[1] carries "cv1"; this tap on
    // the classroom in section 0 adds picks[2] with a null number.
    groups->didSelectRowAtIndexPath(groups->tableView(), os::IndexPath::forRow(0, 0));
    ASSERT_EQ(picks.size(), 3);
    EXPECT_EQ(picks[1].number, "cv1");
    EXPECT_TRUE(picks[2].number.isNull());
    // Everything stays until the block's owner closes it.
    EXPECT_EQ(container->topViewController(), groups);

    // Cancel closes the container with the choosers in it.
    picker->cancel();
    toolstest::drainEvents();
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

TEST_F(ContactPicker, WithoutABlockARecentPickDoesNothing) {
    auto c = conversation(QStringLiteral("friend"), QStringLiteral("n1"));
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*c));
    // No callback is set here, so the tap below must neither crash nor dismiss the picker.
    auto* picker = new TLCPickViewController;
    navigation_->presentViewController(new os::NavigationController(picker), false);
    toolstest::drainEvents();
    picker->didSelectRowAtIndexPath(picker->tableView(), os::IndexPath::forRow(0, 1));
    EXPECT_NE(navigation_->presentedViewController(), nullptr);
    picker->cancel();
    toolstest::drainEvents();
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

}  // namespace
