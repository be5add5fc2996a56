// Push routing: a tapped push ("JumpToMessage") opens the conversation,
// thread, news or live lesson page its IM message names, on the explore
// tab's stack, in both generations.
#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/TLSNewsViewController.h"
#include "Controllers/Chat/V9TLChatViewController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Models/TLSchoolAppData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLMBTarget.h"
#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageBody.h"
#include "TolvaneIM/TLMessageManager.h"
#include "tests/Controllers/Main/tab_test_support.h"

#include <QJsonDocument>

namespace {

using tabtest::Generation;

// Builds IM messages in the dictionary form a push carries, posts them as JumpToMessage
// notifications and checks which pages end up on the first tab's navigation stack. PushMessage
// supplies a plain user-to-user text message by default, and each test changes just the fields
// that decide its route: the destination, the source, the body type and the payload. The fixture
// posts the message and reads the stack back, and the suite runs once per generation. A stack of
// one means that nothing was opened, since the explore page is its root.
std::shared_ptr<TLMBTarget> target(const QString& type, const QString& id) {
    auto made = std::make_shared<TLMBTarget>();
    made->type = type;
    made->uId = id;
    return made;
}

// One IM message as a push carries it.
struct PushMessage {
    // The defaults describe a text from user 77 to user 41. The conversation number, names and
    // sender id below agree with that pair, so a test that changes one side may leave the others
    // as they are.
    QString destinationType = QStringLiteral("user");
    QString destinationId = QStringLiteral("41");
    QString sourceType = QStringLiteral("user");
    QString sourceId = QStringLiteral("77");
    QString bodyType = QStringLiteral("text");
    // A QJsonValue, so that a body can be plain text, a JSON object, or JSON text held in a
    // string; the live lesson test sends the last two.
    QJsonValue body = QStringLiteral("你好");
    QString convNo = QStringLiteral("c-77-41");
    QString toName = QStringLiteral("我");
    QString fromName = QStringLiteral("陈老师");
    QString fromId = QStringLiteral("77");

    // The message store's dictionary form.
    QVariantMap content() const {
        TLMessageBody messageBody;
        messageBody.type = bodyType;
        messageBody.body = body;
        messageBody.destination = target(destinationType, destinationId);
        messageBody.source = target(sourceType, sourceId);
        TLMessage message;
        message.convNo = convNo;
        message.toName = toName;
        message.fromName = fromName;
        message.fromId = fromId;
        // The body, its type and both targets travel as JSON text inside the msg field, so the
        // receiver has to parse msg before it can choose a page.
        message.msg = messageBody.jsonString();
        return message.dictionaryRepresentation().toVariantMap();
    }
    QVariantMap remoteNotification() const {
        // The message sits under "content", beside the system's own "aps" part. A notification
        // with "aps" alone is not routed, as NothingIsRoutedWhileLoggedOutOrWithoutContent checks.
        return {{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("新消息")}}},
                {QStringLiteral("content"), content()}};
    }
};

// Makes the inner object of a "push" body, with string values throughout. payload("live_start")
// gives type "live_start", courseId "31" and lessonId "12"; the question test passes "threadId"
// and a thread number in place of the last pair.
QJsonObject payload(const char* type, const char* courseId = "31", const char* lessonOrThreadKey = "lessonId",
                    const char* value = "12") {
    return QJsonObject{{QStringLiteral("type"), QString::fromUtf8(type)},
                       {QStringLiteral("courseId"), QString::fromUtf8(courseId)},
                       {QString::fromUtf8(lessonOrThreadKey), QString::fromUtf8(value)}};
}

QString asText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class PushTest : public tabtest::TabTest, public ::testing::WithParamInterface<Generation> {
protected:
    void SetUp() override {
        TabTest::SetUp();
        // The shared manager keeps the school apps that some tests set, and those supply titles
        // and avatars to conversations, so it is reset on both sides of each test.
        TLMessageManager::resetManager();
    }
    void TearDown() override {
        TLMessageManager::resetManager();
        TabTest::TearDown();
    }

    static void post(const PushMessage& message) {
        os::NotificationCenter::defaultCenter().post(TLRootTabViewController::kJumpToMessageNotification, {},
                                                     message.remoteNotification());
        // Lets pages and replies that were queued by the notification be handled before the caller
        // looks at the stack.
        toolstest::drainEvents();
    }
    TLRootTabViewController* installLoggedIn() {
        logIn();
        return installNew(GetParam());
    }
    // Index 0 is the explore tab, whose stack receives the pushed pages whichever tab was selected
    // before.
    static QList<os::ViewController*> stackOf(TLRootTabViewController* tabs) {
        return tabs->navigationControllerAt(0)->viewControllers();
    }
    // The chat page on top of the explore stack, of this generation's class.
    TLChatViewController* chatOnTop(TLRootTabViewController* tabs) const {
        auto* chat = qobject_cast<TLChatViewController*>(stackOf(tabs).last());
        // The second generation's chat class derives from the first's, so the cast above accepts
        // both. This comparison rejects a mismatch: a V9 page in the first generation gives true
        // != false and returns null, and so does a plain page in the second, with false != true.
        if (chat && (qobject_cast<V9TLChatViewController*>(chat) != nullptr) != (GetParam() == Generation::Second))
            return nullptr;
        return chat;
    }
};

TEST_P(PushTest, AUserMessageOpensItsChatOnTheExploreTab) {
    TLRootTabViewController* tabs = installLoggedIn();
    tabs->setSelectedIndex(2);
    // Another selected tab and an extra page on the explore stack give the route something to
    // undo. The stack must end with two pages, the explore page and the chat, where a plain push
    // would have left three.
    tabs->navigationControllerAt(0)->pushViewController(new os::ViewController, false);
    post(PushMessage{});
    EXPECT_EQ(tabs->selectedIndex(), 0);
    const auto stack = stackOf(tabs);
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack.first(), tabs->exploreViewController());
    TLChatViewController* chat = chatOnTop(tabs);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
    const std::shared_ptr<TLConversation>& conversation = chat->conversation();
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(conversation->type, QStringLiteral("user"));
    EXPECT_EQ(conversation->convNo, QStringLiteral("c-77-41"));
    // For a message between users the conversation is with the sender: id 77 and the sender's
    // name, not the destination's 41.
    EXPECT_EQ(conversation->targetId, QStringLiteral("77"));
    EXPECT_EQ(conversation->targetName, QStringLiteral("陈老师"));
    EXPECT_EQ(conversation->unRead, 1);
    // Once routed, the stored push must be cleared, or it could be opened again the next time the
    // tabs appear.
    EXPECT_FALSE(tabs->pushNotification().has_value());
}

TEST_P(PushTest, APushBeforeTheTabsAreOnScreenIsRoutedWhenTheyAppearOnlyTheLater) {
    logIn();
    // Made but not yet put in the window, so the tabs get the notifications before they are on
    // screen.
    TLRootTabViewController* tabs = tabtest::makeTabs(GetParam());
    PushMessage first;
    first.fromName = QStringLiteral("第一条");
    PushMessage second;
    second.fromName = QStringLiteral("第二条");
    post(first);
    // There is room for one waiting push, so this one replaces the first. Until install() nothing
    // is opened, and the stack still holds just its root.
    post(second);
    ASSERT_TRUE(tabs->pushNotification().has_value());
    EXPECT_EQ(stackOf(tabs).size(), 1);
    install(tabs);
    const auto stack = stackOf(tabs);
    // Two pages, not three: of the two pushes a single one was opened, and the name checked below
    // shows that it was the second.
    ASSERT_EQ(stack.size(), 2);
    TLChatViewController* chat = chatOnTop(tabs);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->conversation()->targetName, QStringLiteral("第二条"));
    EXPECT_FALSE(tabs->pushNotification().has_value());
}

TEST_P(PushTest, NothingIsRoutedWhileLoggedOutOrWithoutContent) {
    TLRootTabViewController* tabs = installNew(GetParam());
    tabs->setSelectedIndex(3);
    // A push that arrives while logged out is dropped, not kept for later. It is absent from
    // pushNotification, no page is presented to ask for a login, and the stack is still at its
    // root after the login further down.
    post(PushMessage{});
    EXPECT_EQ(tabs->selectedIndex(), 3);
    EXPECT_EQ(stackOf(tabs).size(), 1);
    EXPECT_FALSE(tabs->pushNotification().has_value());
    EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);

    logIn();
    os::NotificationCenter::defaultCenter().post(TLRootTabViewController::kJumpToMessageNotification, {},
                                                 {{QStringLiteral("aps"), QVariantMap()}});
    EXPECT_EQ(tabs->selectedIndex(), 3);
    // A content that is not a message opens nothing.
    os::NotificationCenter::defaultCenter().post(TLRootTabViewController::kJumpToMessageNotification, {},
                                                 {{QStringLiteral("content"), QStringLiteral("not a message")}});
    EXPECT_EQ(stackOf(tabs).size(), 1);
    EXPECT_FALSE(tabs->pushNotification().has_value());
}

// A live lesson's start, with its payload as a dictionary or as JSON text.
TEST_P(PushTest, LiveStartOpensTheNoticeChatAndTheLiveLessonAboveIt) {
    // The same payload in both forms must give the same pages. Each round installs new tabs, so
    // the count of three starts from a fresh stack.
    for (const QJsonValue& body : {QJsonValue(payload("live_start")), QJsonValue(asText(payload("live_start")))}) {
        SCOPED_TRACE(body.isString() ? "text" : "dictionary");
        TLRootTabViewController* tabs = installLoggedIn();
        PushMessage message;
        message.destinationType = QStringLiteral("course");
        message.destinationId = QStringLiteral("31");
        message.bodyType = QStringLiteral("push");
        message.body = body;
        post(message);
        const auto stack = stackOf(tabs);
        // From the bottom: the explore page, the notice chat, the live lesson. Going back from the
        // lesson thus leads to the notices first.
        ASSERT_EQ(stack.size(), 3);
        auto* chat = qobject_cast<TLChatViewController*>(stack.at(1));
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(qobject_cast<V9TLChatViewController*>(chat) != nullptr, GetParam() == Generation::Second);
        // The message is addressed to course 31, yet the chat is the fixed notice conversation,
        // with "notice" as both type and number, and not the course's group chat.
        EXPECT_EQ(chat->conversation()->type, QStringLiteral("notice"));
        EXPECT_EQ(chat->conversation()->convNo, QStringLiteral("notice"));
        EXPECT_EQ(chat->conversation()->targetName, QStringLiteral("通知中心"));
        if (GetParam() == Generation::First) {
            auto* live = qobject_cast<TLLessonLiveViewController*>(stack.at(2));
            ASSERT_NE(live, nullptr);
            EXPECT_EQ(live->courseID(), QStringLiteral("31"));
            // The two generations' live pages are separate classes, and the payload's lessonId
            // ends up in taskID in the first and in lessonID in the second.
            EXPECT_EQ(live->taskID(), QStringLiteral("12"));
        } else {
            auto* live = qobject_cast<V9TLLessonLiveViewController*>(stack.at(2));
            ASSERT_NE(live, nullptr);
            EXPECT_EQ(live->courseID(), QStringLiteral("31"));
            EXPECT_EQ(live->lessonID(), QStringLiteral("12"));
        }
    }
}

TEST_P(PushTest, AGlobalSourceOpensTheSchoolAnnouncementsWithTheAppsAvatar) {
    TLRootTabViewController* tabs = installLoggedIn();
    auto app = std::make_shared<TLSchoolAppData>();
    // Matches the message's sourceId, "2"; through this id the title and avatar of the app are
    // found for the conversation.
    app->appIdentifierid = QStringLiteral("2");
    app->title = QStringLiteral("网校公告");
    app->avatar = QUrl(QStringLiteral("http://127.0.0.1:9/files/apps/announcement.png"));
    // The apps must be in the manager before the push is posted, because the route looks them up
    // there while handling it.
    TLMessageManager::sharedManager()->setSchoolAppsData(QList<std::shared_ptr<TLSchoolAppData>>{app});
    PushMessage message;
    message.destinationType = QStringLiteral("user");
    message.sourceType = QStringLiteral("global");
    message.sourceId = QStringLiteral("2");
    post(message);
    TLChatViewController* chat = chatOnTop(tabs);
    ASSERT_NE(chat, nullptr);
    const std::shared_ptr<TLConversation>& conversation = chat->conversation();
    EXPECT_EQ(conversation->type, QStringLiteral("global"));
    EXPECT_EQ(conversation->convNo, QStringLiteral("global"));
    EXPECT_EQ(conversation->targetId, QStringLiteral("2"));
    // The name comes from the school app, although the message itself still carries the default
    // sender's name.
    EXPECT_EQ(conversation->targetName, QStringLiteral("网校公告"));
    EXPECT_EQ(conversation->avatar, QStringLiteral("http://127.0.0.1:9/files/apps/announcement.png"));
}

TEST_P(PushTest, QuestionsOpenTheThreadPageOfTheirSource) {
    struct Row {
        const char* sourceType;
        const char* payloadType;
        const char* threadId;
        const char* expectedPath;  // null: nothing is asked
        const char* expectedThread;  // null: nothing opens
    };
    // The source type chooses the request. A course thread needs both ids from the payload, 31 and
    // 301, while a classroom thread is asked for by its own id alone. Thread 399 is requested but
    // no page follows, and a user source leads to no thread page.
    const Row rows[] = {
        {"course", "question", "301", "/api/courses/31/threads/301", "301"},
        {"course", "course_question_answered", "301", "/api/courses/31/threads/301", "301"},
        {"classroom", "question", "302", "/api/classroom/thread/302", "302"},
        {"classroom", "question", "399", "/api/classroom/thread/399", nullptr},
        {"user", "question", "301", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.sourceType) + " " + row.payloadType + " " + row.threadId);
        // The first two rows request the same path, so without this the second row's wait would be
        // met at once by the first row's request.
        server_.clearRequests();
        TLRootTabViewController* tabs = installLoggedIn();
        PushMessage message;
        message.destinationType = QString::fromUtf8(row.sourceType);
        message.sourceType = QString::fromUtf8(row.sourceType);
        message.bodyType = QStringLiteral("push");
        // The payload's courseId is 31 while the message keeps its default ids 41 and 77, so the
        // 31 in the course path can come only from the payload.
        message.body = asText(payload(row.payloadType, "31", "threadId", row.threadId));
        post(message);
        if (row.expectedPath) {
            ASSERT_TRUE(waitForRequests(server_, "GET", row.expectedPath));
            EXPECT_EQ(requestsTo("GET", row.expectedPath).front().header("X-AUTH-TOKEN"), kUserToken);
        }
        if (row.expectedThread) {
            // The page is opened after the thread's answer arrives, so the stack is polled instead
            // of being read straight after the post.
            ASSERT_TRUE(tltest::waitUntil([&] { return stackOf(tabs).size() == 2; }, 10000));
            auto* page = qobject_cast<TLQuestionViewController*>(stackOf(tabs).last());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->questionType(), QString::fromUtf8(row.sourceType));
            ASSERT_NE(page->question(), nullptr);
            EXPECT_EQ(page->question()->questionId, QString::fromUtf8(row.expectedThread));
            EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        } else {
            // Gives a late answer time to open a page; without it the check for one page could
            // pass simply because it ran too early.
            toolstest::settle();
            EXPECT_EQ(stackOf(tabs).size(), 1);
        }
    }
}

TEST_P(PushTest, ConversationTypesOpenTheirPages) {
    auto news = std::make_shared<TLSchoolAppData>();
    news->appIdentifierid = QStringLiteral("1");
    news->title = QStringLiteral("网校资讯");
    struct Row {
        const char* name;
        const char* destinationType;
        const char* sourceType;
        const char* sourceId;
        const char* bodyType;
        const char* opens;  // "chat", "news" or "" (nothing)
    };
    // Texts to a classroom or course open the group's chat. The course push carries the default
    // plain text and no payload, so unlike a live start it names nothing to open. A news source
    // opens its page only if its id is among the apps set below: 1 is, 9 is not.
    const Row rows[] = {
        {"classroom group", "classroom", "user", "77", "text", "chat"},
        {"course group", "course", "user", "77", "text", "chat"},
        {"course push", "course", "user", "77", "push", ""},
        {"news app", "user", "news", "1", "text", "news"},
        {"unknown news app", "user", "news", "9", "text", ""},
        {"other type", "friend", "user", "77", "text", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row with a new manager, so the single news app set next is the whole list of
        // known apps.
        TLMessageManager::resetManager();
        TLMessageManager::sharedManager()->setSchoolAppsData(QList<std::shared_ptr<TLSchoolAppData>>{news});
        TLRootTabViewController* tabs = installLoggedIn();
        PushMessage message;
        message.destinationType = QString::fromUtf8(row.destinationType);
        message.destinationId = QStringLiteral("5");
        message.sourceType = QString::fromUtf8(row.sourceType);
        message.sourceId = QString::fromUtf8(row.sourceId);
        message.bodyType = QString::fromUtf8(row.bodyType);
        post(message);
        const QString opens = QString::fromUtf8(row.opens);
        if (opens.isEmpty()) {
            EXPECT_EQ(stackOf(tabs).size(), 1);
            continue;
        }
        ASSERT_EQ(stackOf(tabs).size(), 2);
        EXPECT_TRUE(stackOf(tabs).last()->hidesBottomBarWhenPushed());
        if (opens == QStringLiteral("news")) {
            auto* page = qobject_cast<TLSNewsViewController*>(stackOf(tabs).last());
            ASSERT_NE(page, nullptr);
            // Compares shared pointers, so the page must hold the very object given to the manager
            // and not an equal copy.
            EXPECT_EQ(page->newsAppData(), news);
            continue;
        }
        TLChatViewController* chat = chatOnTop(tabs);
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->conversation()->type, QString::fromUtf8(row.destinationType));
        // For groups the conversation is with the destination, the reverse of a message between
        // users: id 5 and the destination's name, not the sender's 77.
        EXPECT_EQ(chat->conversation()->targetId, QStringLiteral("5"));
        EXPECT_EQ(chat->conversation()->targetName, QStringLiteral("我"));
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, PushTest, ::testing::Values(Generation::First, Generation::Second),
                         [](const auto& info) { return std::string(tabtest::nameOf(info.param)); });

}  // namespace
