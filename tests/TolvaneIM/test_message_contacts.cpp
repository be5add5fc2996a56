// The message manager's contact lists kept in the user's store: filled at
// the first use, from the school's lists and from avatar look-ups.
#include "os/foundation/Dispatch.h"
#include "tests/TolvaneIM/im_test_support.h"

namespace imtest {
namespace {

using toolstest::settle;

// Checks how the manager keeps friends, chat rooms and course groups in the user's store. A
// manager created over an empty store fetches the lists and writes them, while one created over a
// filled store only loads them. Lists handed in later are merged by type and id, and an avatar
// look-up for an unknown user fetches and stores that user. The tests compare the manager's lists
// with rows read directly from the store and use the server's request log to tell fetching from
// loading. This helper sorts ids so that stored order does not matter.
QStringList uids(const QList<TLContact>& contacts) {
    QStringList ids;
    for (const TLContact& c : contacts)
        ids.append(c.uid);
    ids.sort();
    return ids;
}

// The readable friends of the demo school (its fixture), sorted as text,
// with `extra` among them.
QStringList demoFriendIds(const QStringList& extra = {}) {
    QStringList ids = extra + QStringList{"4", "5", "7"};
    // These 25 ids and the three above make the 28 users that the store is expected to count.
    for (int id = 10; id <= 34; ++id)
        ids.append(QString::number(id));
    ids.sort();
    return ids;
}

TEST_F(ImSessionTest, TheFirstUseFetchesTheListsIntoTheStore) {
    TLMessageManager* manager = firstUse();
    (void)manager;
    // firstUse() cleared the log: ask again with a fresh manager and store.
    TLMessageManager::resetManager();
    TLIMDBManager::resetManager();
    // Asking for the path creates a store manager again, so it is reset once more below. The next
    // use then starts with a new file and not with the one just removed.
    QFile::remove(TLIMDBManager::sharedManager()->databaseFilePathInDocuments());
    TLIMDBManager::resetManager();
    manager = TLMessageManager::sharedManager();
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/me/friends"));
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/me/chatrooms"));
    // The requests have arrived, but the replies still have to be written before the lists and
    // rows can be compared.
    settle();
    const auto friends = server_.requestsTo("GET", "/api/me/friends").at(0);
    EXPECT_EQ(friends.queryValue("limit"), "10000");
    EXPECT_EQ(authToken(friends), str(kUserToken));
    const auto rooms = server_.requestsTo("GET", "/api/me/chatrooms").at(0);
    EXPECT_EQ(rooms.queryValue("limits"), "10000");
    EXPECT_EQ(rooms.queryValue("limit"), "");

    EXPECT_EQ(uids(manager->friendsData()), demoFriendIds());
    EXPECT_EQ(uids(manager->chatroomsData()), (QStringList{"1", "2"}));
    EXPECT_EQ(uids(manager->coursesData()), (QStringList{"1", "3", "5"}));
    // Drops the last character of the server's address, because the paths appended below begin
    // with their own slash.
    const QString base = server_.urlString().chopped(1);
    EXPECT_EQ(storeRows(QStringLiteral("select type, count(*) from im_contacts group by type order by type;")),
              (QStringList{"chatroom|2", "course|3", "user|28"}));
    // Id 1 is taken in every type, since a chat room and a course group share it. The two users
    // have neither a conversation number nor an avatar, so their rows end in empty fields.
    EXPECT_EQ(storeRows(QStringLiteral("select type, uid, nickName, convNo, avatar from im_contacts "
                                       "where uid in ('1', '5', '7') and (type = 'user' or uid = '1') order by type, uid;")),
              (QStringList{"chatroom|1|摄影全能班|d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6|" + base + "/files/classroom/1-middle.jpg",
                           "course|1|摄影入门 · 基础班|c0f1a2b3c4d5e6f708192a3b4c5d6e7f|" + base + "/files/course/1-middle.jpg",
                           QStringLiteral("user|5|林老师||"), QStringLiteral("user|7|Ada O'Neil||")}));
}

TEST_F(ImSessionTest, StoredContactsAreLoadedWithoutFetching) {
    firstUse();
    // Resets the message manager but not the store, so the contacts written by the first use are
    // still there for the next one.
    TLMessageManager::resetManager();
    // Cleared before the new manager is created, because creating it is what could start a fetch.
    server_.clearRequests();
    TLMessageManager* manager = TLMessageManager::sharedManager();
    settle();
    EXPECT_TRUE(server_.requestsTo("GET", "/api/me/friends").empty());
    EXPECT_TRUE(server_.requestsTo("GET", "/api/me/chatrooms").empty());
    EXPECT_EQ(uids(manager->friendsData()), demoFriendIds());
    EXPECT_EQ(uids(manager->coursesData()), (QStringList{"1", "3", "5"}));
    // A known friend answers at once.
    int calls = 0;
    EXPECT_EQ(str(manager->userAvatarPathById(QStringLiteral("5"), [&](QString) { ++calls; })), "");
    // The text comparison above cannot tell null from empty. An empty path means a known friend
    // without an avatar, whereas null means that the look-up has to fetch.
    EXPECT_FALSE(manager->userAvatarPathById(QStringLiteral("5")).isNull());
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(server_.requestsTo("POST", "/mapi_v2/User/getUserInfo").empty());
}

TEST_F(ImSessionTest, AFriendMayShareACourseGroupsId) {
    TLMessageManager* manager = firstUse();
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("1");
    user->nickname = QStringLiteral("同号的人");
    // Id 1 already belongs to a chat room and a course group. The new row must join them and not
    // replace either, so a contact is identified by type and id together.
    manager->setFriendsData(QList<std::shared_ptr<TLUserData>>{user});
    EXPECT_EQ(storeRows(QStringLiteral("select type, nickName from im_contacts where uid=1 order by type;")),
              (QStringList{QStringLiteral("chatroom|摄影全能班"), QStringLiteral("course|摄影入门 · 基础班"),
                           QStringLiteral("user|同号的人")}));
    // Handing in one friend adds to the list and does not replace it: the 28 fetched friends are
    // still there.
    EXPECT_EQ(uids(manager->friendsData()), demoFriendIds({"1"}));
    // Written again: rewritten, not doubled.
    user->nickname = QStringLiteral("改名");
    manager->setFriendsData(QList<std::shared_ptr<TLUserData>>{user});
    EXPECT_EQ(storeRows(QStringLiteral("select nickName from im_contacts where uid=1 and type='user';")),
              QStringList{QStringLiteral("改名")});
    settle();
    // A list with at least one entry is taken as given and starts no request.
    EXPECT_TRUE(server_.requestsTo("GET", "/api/me/friends").empty());
}

TEST_F(ImSessionTest, EmptyListsFetchAndStoredContactsOnlyReadBack) {
    TLMessageManager* manager = firstUse();
    // An empty list here and a missing one below both mean that nothing is known yet, so each
    // starts a fetch.
    manager->setFriendsData(QList<std::shared_ptr<TLUserData>>{});
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/me/friends"));
    manager->setChatroomsData(std::nullopt);
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/me/chatrooms"));
    // Lets both fetches finish, so that nothing of theirs falls into the log after it is cleared.
    settle();
    server_.clearRequests();
    // These are stored contacts and not users from a reply. Handing them back only reads the store
    // again, even though the same setter can fetch.
    manager->setFriendsData(manager->friendsData());
    manager->setChatroomsData(manager->chatroomsData());
    settle();
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ImSessionTest, RoomsGivenAreWrittenAndTheChatroomListReadBack) {
    // Set before the first use, so that the fetch at that point fails and the room lists start
    // empty.
    server_.setReply("GET", "/api/me/chatrooms", 500, R"({"error":{"code":1,"message":"boom"}})");
    TLMessageManager* manager = firstUse();
    EXPECT_TRUE(manager->chatroomsData().isEmpty());
    auto classroom = std::make_shared<TLChatRoomData>();
    classroom->chatRoomIdentifier = QStringLiteral("4");
    classroom->type = QStringLiteral("classroom");
    // Each room sets just one picture field, the middle one for the classroom and the plain one
    // for the course, and that field becomes the avatar.
    classroom->middlePicture = QStringLiteral("http://127.0.0.1/m4.jpg");
    auto course = std::make_shared<TLChatRoomData>();
    course->chatRoomIdentifier = QStringLiteral("6");
    course->type = QStringLiteral("course");
    course->picture = QStringLiteral("http://127.0.0.1/p6.jpg");
    manager->setChatroomsData(QList<std::shared_ptr<TLChatRoomData>>{classroom, course});
    // The classroom is listed among the chat rooms, while the course is written to the store under
    // its own type.
    EXPECT_EQ(uids(manager->chatroomsData()), QStringList{"4"});
    EXPECT_EQ(str(manager->chatroomsData().at(0).avatar), "http://127.0.0.1/m4.jpg");
    // The course group reaches its list at the next read of the store.
    EXPECT_TRUE(manager->coursesData().isEmpty());
    EXPECT_EQ(storeRows(QStringLiteral("select uid, type, avatar from im_contacts where uid=6;")),
              QStringList{QStringLiteral("6|course|http://127.0.0.1/p6.jpg")});
}

TEST_F(ImSessionTest, ALookUpOffTheMainThreadFetchesOnIt) {
    TLMessageManager* manager = firstUse();
    // Atomic because the worker thread writes it and the main thread reads it. The other two are
    // set by the callback, which is expected on the main thread.
    std::atomic<bool> returnedNull{false};
    bool calledOnMain = false;
    QString avatar;
    os::globalQueue().async([&] {
        // User 1 is not among the stored friends, so the call answers null at once and the avatar
        // comes later through the callback.
        returnedNull = manager->userAvatarPathById(QStringLiteral("1"), [&](QString a) {
                                   calledOnMain = os::isMainThread();
                                   avatar = a;
                               }).isNull();
    });
    // The callback needs the main thread, so the test has to keep events running here and not
    // block.
    ASSERT_TRUE(tltest::waitUntil([&] { return !avatar.isEmpty(); }, 10000));
    EXPECT_TRUE(returnedNull);
    EXPECT_TRUE(calledOnMain);
    EXPECT_EQ(str(avatar), str(server_.urlString(QStringLiteral("files/user/1_medium.jpg"))));
    // The user found by the look-up is now stored, in a single row of type user, next to the
    // groups that share the id.
    EXPECT_EQ(storeRows(QStringLiteral("select count(*) from im_contacts where uid=1 and type='user';")),
              QStringList{QStringLiteral("1")});
}

}  // namespace
}  // namespace imtest
