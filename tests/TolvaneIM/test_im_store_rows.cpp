// The IM store's records as its reads give them, straight from the
// statement by column index, against the reading they replace: every row
// of the file read whole into a row of values and looked up by column name.
// Both read the same file: every kind of message the app stores, and rows
// another writer left with values of every SQLite type in every column.
// Then the page reads a chat shows from, synchronous and answered on the
// main thread.
#include "TolvaneIM/TLIMDBManager.h"
#include "os/foundation/Dispatch.h"
#include "os/store/Database.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtText.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>

namespace {

using os::store::Database;
using tltest::str;

// ---- The reference: whole rows, columns by name ----

QString textColumn(const Database::Row& row, const QString& column) {
    // A column the row gives no text for becomes a null QString, not an empty one. The comparisons
    // below depend on that difference, because shown() prints the two differently.
    const std::optional<QString> value = row.text(column);
    return value ? *value : QString();
}

// Builds the expected record from a whole row, naming each column, so the order of columns in the
// table plays no part here. The store's own read goes by column index, so an index that is off by
// one shows up as two fields that disagree.
TLMessage referenceMessage(const Database::Row& row) {
    TLMessage message;
    message.uId = textColumn(row, QStringLiteral("uid"));
    message.convNo = textColumn(row, QStringLiteral("convNo"));
    message.fromId = textColumn(row, QStringLiteral("fromId"));
    message.fromName = textColumn(row, QStringLiteral("fromName"));
    message.toId = textColumn(row, QStringLiteral("toId"));
    message.toName = textColumn(row, QStringLiteral("toName"));
    // The body is assigned only when the column gives a text, so an absent body leaves msg as a
    // new TLMessage has it. Going through textColumn would store a string value instead, and a
    // message without a body would look like one whose body is empty.
    if (const std::optional<QString> msg = row.text(QStringLiteral("msg")))
        message.msg = *msg;
    message.msgNo = textColumn(row, QStringLiteral("msgNo"));
    message.time = textColumn(row, QStringLiteral("time"));
    // The stored integer is narrowed to int. One of the raw rows below carries a status far beyond
    // that range, so the store's read has to arrive at the same narrowed number.
    message.status = int(row.integer(QStringLiteral("status")));
    message.storeRowId = row.integer(QStringLiteral("id"));
    return message;
}

// The counterpart of referenceMessage for im_conv. Only unRead is read as an integer. The times
// and ids are taken as text, whatever kind of value the file holds for them.
TLConversation referenceConversation(const Database::Row& row) {
    TLConversation conversation;
    conversation.uid = textColumn(row, QStringLiteral("uid"));
    conversation.convNo = textColumn(row, QStringLiteral("convNo"));
    conversation.targetId = textColumn(row, QStringLiteral("targetId"));
    conversation.targetName = textColumn(row, QStringLiteral("targetName"));
    conversation.avatar = textColumn(row, QStringLiteral("avatar"));
    conversation.laterMsg = textColumn(row, QStringLiteral("laterMsg"));
    conversation.type = textColumn(row, QStringLiteral("type"));
    conversation.unRead = row.integer(QStringLiteral("unRead"));
    conversation.createdTime = textColumn(row, QStringLiteral("createdTime"));
    conversation.updatedTime = textColumn(row, QStringLiteral("updatedTime"));
    return conversation;
}

// The same reading by name for im_contacts, where the fields are all texts. A number in such a
// column, as the raw contact rows have, is expected in its text form.
TLContact referenceContact(const Database::Row& row) {
    TLContact contact;
    contact.uid = textColumn(row, QStringLiteral("uid"));
    contact.convNo = textColumn(row, QStringLiteral("convNo"));
    contact.nickName = textColumn(row, QStringLiteral("nickName"));
    contact.avatar = textColumn(row, QStringLiteral("avatar"));
    contact.about = textColumn(row, QStringLiteral("about"));
    contact.type = textColumn(row, QStringLiteral("type"));
    return contact;
}

// A text field as the records hold it: absent (null) is not "".
std::string shown(const QString& text) {
    // QString's == treats a null string and an empty one as equal, so the fields are compared
    // through this form: null gives <absent>, empty gives a pair of quotes. The std::string also
    // keeps an embedded NUL, so the characters after it still count in the comparison.
    return text.isNull() ? std::string("<absent>") : "\"" + text.toStdString() + "\"";
}
// The JSON form of the same idea. Undefined means there is no body at all. A JSON null is a value,
// so it shows as "not a text" and differs from an absent body.
std::string shown(const QJsonValue& value) {
    if (value.isUndefined())
        return "<absent>";
    return value.isString() ? "text " + shown(value.toString()) : "not a text";
}

// The checks are EXPECTs, so one bad row reports all of its differing fields and the caller's loop
// goes on to the next row. The trace names the row by its id in the file.
void expectSameMessage(const TLMessage& got, const TLMessage& want) {
    SCOPED_TRACE("row " + std::to_string(want.storeRowId));
    EXPECT_EQ(got.storeRowId, want.storeRowId);
    EXPECT_EQ(shown(got.uId), shown(want.uId));
    EXPECT_EQ(shown(got.convNo), shown(want.convNo));
    EXPECT_EQ(shown(got.fromId), shown(want.fromId));
    EXPECT_EQ(shown(got.fromName), shown(want.fromName));
    EXPECT_EQ(shown(got.toId), shown(want.toId));
    EXPECT_EQ(shown(got.toName), shown(want.toName));
    EXPECT_EQ(shown(got.msg), shown(want.msg));
    EXPECT_EQ(shown(got.msgNo), shown(want.msgNo));
    EXPECT_EQ(shown(got.time), shown(want.time));
    // Status is a plain number with no absent state, so a NULL in the column has to come out as
    // the same number from both reads.
    EXPECT_EQ(got.status, want.status);
    // What the store does not keep stays absent.
    EXPECT_TRUE(got.command.isNull());
    EXPECT_TRUE(got.content.isNull());
    EXPECT_TRUE(got.avatar.isNull());
}

void expectSameConversation(const TLConversation& got, const TLConversation& want) {
    // The trace uses the wanted convNo, which can be <absent> or empty for the rows written by raw
    // SQL. It helps to find the row but does not have to be unique.
    SCOPED_TRACE("conversation " + shown(want.convNo));
    EXPECT_EQ(shown(got.uid), shown(want.uid));
    EXPECT_EQ(shown(got.convNo), shown(want.convNo));
    EXPECT_EQ(shown(got.targetId), shown(want.targetId));
    EXPECT_EQ(shown(got.targetName), shown(want.targetName));
    EXPECT_EQ(shown(got.avatar), shown(want.avatar));
    EXPECT_EQ(shown(got.laterMsg), shown(want.laterMsg));
    EXPECT_EQ(shown(got.type), shown(want.type));
    EXPECT_EQ(got.unRead, want.unRead);
    EXPECT_EQ(shown(got.createdTime), shown(want.createdTime));
    EXPECT_EQ(shown(got.updatedTime), shown(want.updatedTime));
}

// Contacts carry no row id in the record, so the trace falls back on the uid. The caller pairs the
// rows by position, which means both lists must come in the same order.
void expectSameContact(const TLContact& got, const TLContact& want) {
    SCOPED_TRACE("contact " + shown(want.uid));
    EXPECT_EQ(shown(got.uid), shown(want.uid));
    EXPECT_EQ(shown(got.convNo), shown(want.convNo));
    EXPECT_EQ(shown(got.nickName), shown(want.nickName));
    EXPECT_EQ(shown(got.avatar), shown(want.avatar));
    EXPECT_EQ(shown(got.about), shown(want.about));
    EXPECT_EQ(shown(got.type), shown(want.type));
}

// ---- What the file holds ----

// Every kind of message the app stores, by its body: the chat kit's kinds,
// the cards, the pushes, a voice file; sent, failed and received.
struct MessageKind {
    // Used only as the trace text when an insert fails; it is not stored.
    const char* name;
    const char* body;  // nullptr: no body
    int status;
    const char* msgNo;  // nullptr: sent from this device
};
// Fourteen kinds. The whole-row test derives its expected row count from the size of this table,
// so a kind can be added without touching that count. Entry 0 is also the base of the odd messages
// in fillMessages, so it should stay an ordinary text with both a body and a number.
const MessageKind kMessageKinds[] = {
    {"text", R"({"b":"今天的作业在第三章, see you 😀","c":"1500000000","t":"text","v":"1"})", 2, "1001"},
    {"image", R"({"b":"http://127.0.0.1/files/a.png","t":"image"})", 2, "1002"},
    {"voice", R"({"b":"{\"f\":\"http://127.0.0.1/a.mp3\",\"d\":3200}","t":"audio"})", 2, "1003"},
    {"link card", R"({"b":{"type":"link","title":"课程","url":"http://127.0.0.1/c/1"},"t":"multi"})", 2, "1004"},
    {"question card", R"({"b":{"type":"question","title":"为什么?"},"t":"multi"})", 2, "1005"},
    {"topic card", R"({"b":{"type":"topic","title":"话题"},"t":"multi"})", 2, "1006"},
    {"announcement", R"({"b":{"type":"announcement.create","title":"公告"},"t":"push"})", 2, "1007"},
    {"news", R"({"b":{"type":"news.create","content":"新闻"},"t":"push"})", 2, "1008"},
    {"live start", R"({"b":{"type":"live_start","message":"开课了"},"t":"push"})", 2, "1009"},
    {"sent text", R"({"b":"it's; \"quoted\" \\ done","t":"text"})", 0, nullptr},
    {"failed image", R"({"b":"/tmp/Image/a.png","t":"image"})", 1, nullptr},
    {"no body", nullptr, 2, "1010"},
    {"not JSON", "plain words", 2, "1011"},
    {"empty body", "", 2, "1012"},
};

// Gives each test a store on its own file under the temporary data root, together with the
// Database that the store itself uses. The tests write raw SQL and read their reference rows
// through that same Database, so both readings see the same state of the file.
class IMStoreRowsTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // The manager is shared by the whole process, so one left by an earlier test is dropped
        // before a new one is asked for. The path has to be set before database() is called, or
        // the handle kept here would not belong to store.sqlite.
        TLIMDBManager::resetManager();
        store_ = TLIMDBManager::sharedManager();
        store_->setDatabasePath(QDir(dataRoot_.path()).filePath(QStringLiteral("store.sqlite")));
        db_ = store_->database();
        // A fatal failure in SetUp keeps the test body from running, so the tests use store_ and
        // db_ without checking them again.
        ASSERT_TRUE(db_);
    }
    void TearDown() override { TLIMDBManager::resetManager(); }

    // Builds message n of a conversation. The number drives everything that varies: n = 1 gives a
    // uId ending in 000000000001, the time 1500000001, and a message from 9 to 3; n = 2 turns the
    // two people round.
    static TLMessage message(const MessageKind& kind, const QString& convNo, int n) {
        TLMessage m;
        m.uId = QStringLiteral("7C1A2B3C-4D5E-6F70-8192-%1").arg(n, 12, 10, QLatin1Char('0'));
        m.convNo = convNo;
        m.fromId = n % 2 ? QStringLiteral("9") : QStringLiteral("3");
        m.fromName = n % 2 ? QStringLiteral("小周") : QStringLiteral("老王");
        m.toId = n % 2 ? QStringLiteral("3") : QStringLiteral("9");
        m.toName = n % 2 ? QStringLiteral("老王") : QStringLiteral("小周");
        // A null body must leave msg untouched, while the "empty body" kind sets it to an empty
        // text. Without the check both would be stored as a string and the two cases would merge.
        if (kind.body)
            m.msg = QString::fromUtf8(kind.body);
        // As with the body, a kind without a number leaves msgNo null instead of empty.
        if (kind.msgNo)
            m.msgNo = QString::fromLatin1(kind.msgNo);
        m.time = QString::number(1500000000 + n);
        m.status = kind.status;
        return m;
    }

    // Every kind twice over in conversation "A", with the odd texts a
    // record can carry in its fields; then rows another writer left with
    // every SQLite type in every column.
    void fillMessages() {
        // Counts on through both rounds, so the second copy of a kind has its own uId and time,
        // and the sender changes with the number. After two rounds of fourteen n is 28, and the
        // odd message below takes 29.
        int n = 0;
        for (int round = 0; round < 2; ++round) {
            // The ASSERT below only leaves this helper, not the test that called it. That is why
            // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
            for (const MessageKind& kind : kMessageKinds) {
                SCOPED_TRACE(kind.name);
                ASSERT_TRUE(store_->insertMessage(message(kind, QStringLiteral("A"), ++n)));
            }
        }
        // One message is changed step by step and inserted four times, so each insert keeps the
        // odd fields set before it. Those four rows are the 4 in the expected count of the test.
        TLMessage odd = message(kMessageKinds[0], QStringLiteral("A"), ++n);
        odd.fromId = QStringLiteral("");  // empty, not absent
        // The length is given because the text holds a NUL after its first letter; without it the
        // conversion would stop there and store just "a". The nine bytes also bring both kinds of
        // quotes, a semicolon and a comment mark, which must reach the file as data and not as
        // SQL.
        odd.fromName = QString::fromUtf8("a\0b'\"; --", 9);
        // A null toId beside the empty toName on the next line puts both states into one row, so a
        // read that mixes them up fails here.
        odd.toId = QString();
        odd.toName = QStringLiteral("");
        odd.time = QStringLiteral("1500000000.25");  // a real by the column's type
        ASSERT_TRUE(store_->insertMessage(odd));
        odd.time = QStringLiteral("soon");  // stays a text
        odd.uId = QString();
        ASSERT_TRUE(store_->insertMessage(odd));
        // The smallest 64-bit integer, written as a text. Its digits have to survive whichever
        // kind of value the column turns it into.
        odd.time = QStringLiteral("-9223372036854775808");
        ASSERT_TRUE(store_->insertMessage(odd));
        odd.time = QString();
        ASSERT_TRUE(store_->insertMessage(odd));
        // These rows go around insertMessage, which would only write the kinds its record fields
        // allow. The x'..' literals are blobs, x'' being one of length zero, and the twenty-digit
        // status is too large for a 64-bit integer, so SQLite reads it as a real. Five rows belong
        // to "A"; the last belongs to "B" and must not appear in A's results.
        const char* const raw[] = {
            "insert into im_message (uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status) values "
            "(NULL, 'A', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
            "insert into im_message (uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status) values "
            "(x'e4bda0e5a5bd', 'A', x'', 7, 2.5, x'41', x'7b2274223a2274657874227d', 12, 1.0, '2abc')",
            "insert into im_message (uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status) values "
            "(5, 'A', '09', ' 9', '9e3', '', '', '', x'3132', 1.9)",
            "insert into im_message (uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status) values "
            "('u', 'A', 'x', 'y', 'z', 'w', 'm', 'n', 9223372036854775807, ' -7')",
            "insert into im_message (uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status) values "
            "('u', 'A', 'x', 'y', 'z', 'w', 'm', 'n', 1e300, 99999999999999999999)",
            "insert into im_message (uid, convNo, msgNo, status) values ('other', 'B', '1', 2)",
        };
        // execute() gives back the error, so a false result is success.
        for (const char* statement : raw)
            ASSERT_FALSE(db_->execute(QString::fromUtf8(statement))) << statement;
    }

    // Runs the reference query on the store's own Database. A function that returns a value cannot
    // use ASSERT, so an error is only recorded here, and callers must test the returned optional
    // before they use the rows.
    std::optional<Database::Rows> referenceRows(const QString& sql, const QList<Database::Value>& params = {}) {
        auto rows = db_->query(sql, params);
        EXPECT_FALSE(rows.error);
        return rows.value;
    }

    // The instance made in SetUp. A test that resets the manager midway has to ask sharedManager()
    // again afterwards, as the last test does.
    TLIMDBManager* store_ = nullptr;
    std::shared_ptr<Database> db_;
};

// Reads the conversation three ways, as whole rows by name, as one list from the store and as
// pages put together, and compares them row by row.
TEST_F(IMStoreRowsTest, EveryColumnOfEveryMessageKindReadsAsTheWholeRowReadByName) {
    ASSERT_NO_FATAL_FAILURE(fillMessages());
    // Rows are paired by position, so the order by id is part of what is checked: the store must
    // give the messages in the order they were inserted.
    const auto rows = referenceRows(QStringLiteral("select * from im_message where convNo=? order by id"),
                                    {Database::text(QStringLiteral("A"))});
    ASSERT_TRUE(rows);
    const auto messages = store_->selectMessagesByConversationNo(QStringLiteral("A"));
    ASSERT_TRUE(messages);
    // The sizes must match before the loop, which indexes both lists with one counter.
    ASSERT_EQ(messages->size(), rows->size());
    // Two rounds of 14 kinds, 4 odd messages and 5 raw rows make 37. This catches a reference
    // query that itself misses rows, which the comparison of the two sizes alone would not.
    ASSERT_EQ(rows->size(), 2 * qsizetype(std::size(kMessageKinds)) + 4 + 5);
    for (qsizetype i = 0; i < rows->size(); ++i)
        expectSameMessage(*messages->at(i), referenceMessage(rows->at(i)));

    // The pages a chat reads map the same rows the same way, and together
    // they are the conversation.
    TLIMDBManager::Messages paged;
    // Zero asks for the newest page; after that it holds the row id of the oldest message read so
    // far.
    qint64 before = 0;
    for (;;) {
        // With 37 rows and pages of 4 there are nine full pages, then one with a single row, and
        // then an empty one that ends the loop. The page size does not divide the count, so a
        // short page is covered too.
        const auto page = store_->selectMessagesBefore(QStringLiteral("A"), before, 4);
        ASSERT_TRUE(page);
        if (page->isEmpty())
            break;
        // Paging runs from the newest rows upward, while each page lists its own rows oldest
        // first. The new page therefore goes in front of what has been gathered.
        paged = *page + paged;
        // The first message of a page is its oldest. The next page stops short of this id; if it
        // included it, the row would come twice and the total would be too high.
        before = page->first()->storeRowId;
    }
    ASSERT_EQ(paged.size(), rows->size());
    for (qsizetype i = 0; i < rows->size(); ++i)
        expectSameMessage(*paged.at(i), referenceMessage(rows->at(i)));
}

TEST_F(IMStoreRowsTest, EveryColumnOfConversationsAndContactsReadsAsTheWholeRowReadByName) {
    // One record is reused for seven inserts. The fields that the loop below does not set, such as
    // targetName, are the same in all of them, and the sharing check further down relies on that.
    TLConversation c;
    c.uid = QStringLiteral("7C1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8");  // a text despite the column's type
    c.convNo = QStringLiteral("A");
    c.targetId = QStringLiteral("12");  // an integer by the column's type
    c.targetName = QStringLiteral("林老师");
    c.avatar = QStringLiteral("http://127.0.0.1/a.png");
    c.laterMsg = QStringLiteral("[图片]");
    c.type = QStringLiteral("user");
    c.unRead = 3;
    c.createdTime = QStringLiteral("1500000000");
    c.updatedTime = QStringLiteral("1500000000.5");
    ASSERT_TRUE(store_->insertConversation(c));
    // "course" comes twice, so the convNo gets the unread count as a suffix to keep it unique:
    // course3, classroom4, news5, global6, notice7, course8.
    for (const char* type : {"course", "classroom", "news", "global", "notice", "course"}) {
        c.convNo = QString::fromLatin1(type) + QString::number(c.unRead);
        c.type = QString::fromLatin1(type);
        c.avatar = QStringLiteral("");
        // A null preview beside the empty avatar above it, so both states are also covered in rows
        // that the store wrote itself.
        c.laterMsg = QString();
        c.updatedTime = QStringLiteral("later");
        ++c.unRead;
        ASSERT_TRUE(store_->insertConversation(c));
    }
    // The conversations get explicit ids from 100 up, clear of those the store gave, so they sort
    // last. The first of them is NULL in every column but its id. Of the four contacts three are
    // of type user, one of those with no uid, and the fourth is a chatroom with a number as its
    // uid.
    const char* const raw[] = {
        "insert into im_conv (id, uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, createdTime, "
        "updatedTime) values (100, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "insert into im_conv (id, uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, createdTime, "
        "updatedTime) values (101, x'41', x'', 2.5, 7, x'e4bda0', 1e300, 5, '3x', -1, x'')",
        "insert into im_conv (id, uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, createdTime, "
        "updatedTime) values (102, '-12', ' 4', '4.0', 'n', 'a', 'l', 'user', 2.7, '1e3', 9223372036854775807)",
        "insert into im_contacts (uid, convNo, about, nickName, avatar, type) values ('7', 'c7', '自我介绍', '小周', "
        "'http://127.0.0.1/7.png', 'user')",
        "insert into im_contacts (uid, convNo, about, nickName, avatar, type) values (NULL, NULL, NULL, NULL, NULL, "
        "'user')",
        "insert into im_contacts (uid, convNo, about, nickName, avatar, type) values ('course-3', '', x'', 4.5, 9, "
        "'user')",
        "insert into im_contacts (uid, convNo, about, nickName, avatar, type) values (8, 'c8', 'a', 'b', 'c', "
        "'chatroom')",
    };
    for (const char* statement : raw)
        ASSERT_FALSE(db_->execute(QString::fromUtf8(statement))) << statement;

    const auto rows = referenceRows(QStringLiteral("select * from im_conv order by id"));
    ASSERT_TRUE(rows);
    const auto conversations = store_->selectConversations();
    ASSERT_TRUE(conversations);
    ASSERT_EQ(conversations->size(), rows->size());
    // One conversation of type user, six from the loop and three raw rows.
    ASSERT_EQ(rows->size(), 10);
    for (qsizetype i = 0; i < rows->size(); ++i)
        expectSameConversation(*conversations->at(i), referenceConversation(rows->at(i)));
    // A name that repeats from row to row is one string, not one per row.
    const TLConversation& notice = *conversations->at(1);
    const TLConversation& news = *conversations->at(3);
    // Checked first so that the sharing test below compares a real name and not two empty strings.
    EXPECT_EQ(news.targetName, QStringLiteral("林老师"));
    // isSharedWith compares the storage, not the characters: two equal strings built separately
    // for each row would fail here.
    EXPECT_TRUE(news.targetName.isSharedWith(notice.targetName));
    const auto one = store_->selectConversationByNo(QStringLiteral("A"));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1);
    // If the reference query failed, value_or and value(0) give a default row, so the comparison
    // reports differences instead of reading past the end of a list.
    expectSameConversation(*one->first(),
                           referenceConversation(referenceRows(QStringLiteral("select * from im_conv where convNo='A'"))
                                                     .value_or(Database::Rows())
                                                     .value(0)));

    const auto contactRows = referenceRows(QStringLiteral("select * from im_contacts where type='user' order by id"));
    ASSERT_TRUE(contactRows);
    // With a null id the type alone selects. The raw user row without a uid has to be among the
    // three found.
    const auto friends = store_->selectContactById(QString(), QStringLiteral("user"));
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->size(), contactRows->size());
    ASSERT_EQ(friends->size(), 3);
    for (qsizetype i = 0; i < contactRows->size(); ++i)
        expectSameContact(friends->at(i), referenceContact(contactRows->at(i)));
    // The id is passed as a text although the row was inserted with the number 8, so the lookup
    // has to match across the two kinds.
    const auto group = store_->selectContactById(QStringLiteral("8"), QStringLiteral("chatroom"));
    ASSERT_TRUE(group);
    ASSERT_EQ(group->size(), 1);
    expectSameContact(group->first(),
                      referenceContact(referenceRows(QStringLiteral("select * from im_contacts where uid=8"))
                                           .value_or(Database::Rows())
                                           .value(0)));
}

// The messages tab reads the whole list at every message that comes in.
TEST_F(IMStoreRowsTest, AListReadAgainSharesTheTextsOfTheReadBeforeAndReadsEveryChange) {
    // Each conversation gets its own texts, so a string found shared between two reads can only
    // come from the same conversation.
    for (int i = 0; i < 6; ++i) {
        TLConversation c;
        c.uid = QString::number(100 + i);
        c.convNo = QStringLiteral("conv-%1").arg(i);
        c.targetId = QString::number(i);
        c.targetName = QStringLiteral("老师 %1").arg(i);
        c.avatar = QStringLiteral("http://127.0.0.1/%1.png").arg(i);
        c.laterMsg = QStringLiteral("第%1课").arg(i);
        c.type = QStringLiteral("user");
        c.createdTime = QString::number(1500000000 + i);
        c.updatedTime = c.createdTime;
        ASSERT_TRUE(store_->insertConversation(c));
    }
    const auto first = store_->selectConversations();
    ASSERT_TRUE(first);
    std::optional<TLIMDBManager::Conversations> second;
    // Kept apart from the list itself, because a failed read also leaves second empty. The wait
    // ends on any answer, and the check after it tells whether the read succeeded.
    bool answered = false;
    store_->selectConversations([&](std::optional<TLIMDBManager::Conversations> list) {
        second = std::move(list);
        answered = true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return answered; }));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 6);
    for (qsizetype i = 0; i < second->size(); ++i) {
        // The first list is still held here, so this shows the strings being shared with records
        // that are in use elsewhere.
        const TLConversation& before = *first->at(i);
        const TLConversation& again = *second->at(i);
        expectSameConversation(again, before);
        // Pointers to members let one loop check six fields on both records. Equality was checked
        // just above; this adds that no second copy of the text was made.
        for (const auto field : {&TLConversation::uid, &TLConversation::convNo, &TLConversation::targetId,
                                 &TLConversation::avatar, &TLConversation::laterMsg, &TLConversation::updatedTime})
            EXPECT_TRUE((again.*field).isSharedWith(before.*field)) << i;
    }

    // The last conversation comes to the top with a new name and preview.
    TLMessage m;
    m.uId = QStringLiteral("u-9");
    // Names the conversation that is last in the list, so moving it to the top shifts every other
    // row.
    m.convNo = second->last()->convNo;
    m.fromName = QStringLiteral("新名字");
    m.content = QStringLiteral("[图片]");
    m.time = QStringLiteral("1600000000");
    m.status = TLMessage::Received;
    ASSERT_TRUE(store_->updateConversationByMessage(m, false));
    const auto moved = store_->selectConversations();
    ASSERT_TRUE(moved);
    // The reference is read again after the update, so the store's answer is checked against what
    // the file holds now, not against the earlier lists.
    const auto rows = referenceRows(QStringLiteral("select * from im_conv order by id"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(moved->size(), rows->size());
    for (qsizetype i = 0; i < rows->size(); ++i)
        expectSameConversation(*moved->at(i), referenceConversation(rows->at(i)));
    // The sender's name has replaced the stored one in the top row. The others are compared one
    // place apart: what was at 0 is now at 1, and what was at 4 is now at 5.
    EXPECT_EQ(moved->first()->targetName, QStringLiteral("新名字"));
    // The rows it passed moved down one place and kept their strings.
    for (qsizetype i = 1; i < moved->size(); ++i)
        EXPECT_TRUE(moved->at(i)->avatar.isSharedWith(second->at(i - 1)->avatar)) << i;
}

// The list as the messages tab asks for it: read on the store's queue,
// answered on the main thread.
std::optional<TLIMDBManager::Conversations> conversationsAnswered(TLIMDBManager& store) {
    // Two levels: the outer optional says whether an answer came, the inner one whether the read
    // succeeded. A successful read of an empty list is thus neither of the two failures.
    std::optional<std::optional<TLIMDBManager::Conversations>> answer;
    store.selectConversations([&](std::optional<TLIMDBManager::Conversations> list) { answer = std::move(list); });
    // A timeout is returned as an empty optional, just like a failed read. Callers only need to
    // know that there is no list, and their ASSERT_TRUE stops the test in both cases.
    if (!tltest::waitUntil([&] { return answer.has_value(); }))
        return std::nullopt;
    return *answer;
}

// A row read again is found by its columns, kinds included: any change of
// any column reads as the whole row read by name, while the lists before
// are dropped as the screen drops them (their records then serve again).
// What the screen changes in the records it is handed stays its own.
TEST_F(IMStoreRowsTest, AListReadAgainAfterEachChangeOfAColumnReadsAsTheWholeRowReadByName) {
    // Five rows, so the one with id 3 is in the middle and has unchanged neighbours on both sides.
    // They share one targetName, while the avatars and previews differ.
    for (int i = 0; i < 5; ++i) {
        TLConversation c;
        c.uid = QString::number(100 + i);
        c.convNo = QStringLiteral("conv-%1").arg(i);
        c.targetId = QString::number(10 + i);
        c.targetName = QStringLiteral("老师");
        c.avatar = QStringLiteral("http://127.0.0.1/%1.png").arg(i);
        c.laterMsg = QStringLiteral("第%1课").arg(i);
        c.type = QStringLiteral("user");
        c.unRead = i;
        c.createdTime = QString::number(1500000000 + i);
        c.updatedTime = c.createdTime;
        ASSERT_TRUE(store_->insertConversation(c));
    }
    // The value is an SQL literal and is put into the statement as it stands. Its quotes therefore
    // matter: '102' is a text, 102.0 a real and NULL no value.
    struct Change {
        const char* column;
        const char* value;
    };
    // The middle row's column takes each value in turn: the same text as
    // another kind, and values of every kind.
    const Change changes[] = {
        {"uid", "'102'"},         {"uid", "102.0"},          {"uid", "x'313032'"},        {"uid", "NULL"},
        {"targetId", "'12'"},     {"targetId", "x''"},       {"targetName", "NULL"},      {"targetName", "''"},
        {"targetName", "'老师'"}, {"avatar", "'http://127.0.0.1/9.png'"},                    {"avatar", "''"},
        {"laterMsg", "'第2课 '"}, {"laterMsg", "'第9课 '"},  {"laterMsg", "7"},           {"laterMsg", "8"},
        {"type", "'course'"},     {"unRead", "'7'"},         {"unRead", "2.9"},           {"unRead", "NULL"},
        {"createdTime", "-1"},    {"createdTime", "'-1'"},   {"updatedTime", "9223372036854775807"},
        {"convNo", "NULL"},       {"convNo", "'conv-2'"},    {"uid", "102"},
    };
    // A read before any change, so that already the first change is read by a store that has given
    // out this list once.
    std::optional<TLIMDBManager::Conversations> shown = conversationsAnswered(*store_);
    ASSERT_TRUE(shown);
    // The changes add up, each starting from the row the one before it left. In every round the
    // new list is read while shown still holds the old one, since the assignment lets go of it
    // only after the call returns.
    for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.column) + " = " + change.value);
        // Written straight to the database, past the store's own methods, so nothing tells the
        // store that a row changed. It has to notice from the columns it reads.
        ASSERT_FALSE(db_->execute(QStringLiteral("update im_conv set %1=%2 where id=3")
                                      .arg(QString::fromLatin1(change.column), QString::fromUtf8(change.value))));
        // The screen drops its list when the next one comes.
        shown = conversationsAnswered(*store_);
        ASSERT_TRUE(shown);
        // Read afresh for each change. SQLite may convert a literal to suit the column, so the
        // expected value is what the file gives back and not the literal itself.
        const auto rows = referenceRows(QStringLiteral("select * from im_conv order by id"));
        ASSERT_TRUE(rows);
        ASSERT_EQ(shown->size(), rows->size());
        for (qsizetype i = 0; i < rows->size(); ++i)
            expectSameConversation(*shown->at(i), referenceConversation(rows->at(i)));
    }

    // The screen changes what it was handed, then lets go of it: the reads
    // after give the stored rows.
    for (const auto& conversation : std::as_const(*shown)) {
        // The list holds shared pointers to records that can be changed, so these writes go into
        // the very objects the store handed out. If a later read took such a record as still
        // matching its row, the changed name, the cleared avatar or the 99 would show up below.
        conversation->targetName = QStringLiteral("改过");
        conversation->avatar.clear();
        conversation->unRead = 99;
    }
    // A weak pointer, because a strong one would keep the record alive by itself and the check
    // below would prove nothing.
    const std::weak_ptr<TLConversation> dropped = shown->first();
    shown.reset();
    // Dropped by the screen, still kept by the store: nothing was freed here.
    EXPECT_FALSE(dropped.expired());
    // Read once for all three rounds, as nothing writes to the file from here on.
    const auto rows = referenceRows(QStringLiteral("select * from im_conv order by id"));
    ASSERT_TRUE(rows);
    // Read several times, because a single read could be served by records other than the changed
    // ones. Each round also lets go of the list before it, which puts those records back in play.
    for (int read = 0; read < 3; ++read) {
        SCOPED_TRACE(read);
        shown = conversationsAnswered(*store_);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->size(), rows->size());
        for (qsizetype i = 0; i < rows->size(); ++i)
            expectSameConversation(*shown->at(i), referenceConversation(rows->at(i)));
    }
}

// ---- Pages ----

// 45 messages of "A" between 30 of "B"; numbered in the order they came.
void fillTwoChats(TLIMDBManager& store) {
    // Each chat has its own counter, and ++a or ++b runs only in the branch that is taken, so the
    // numbers of a chat have no gaps: a1 b1 a2 b2 a3, then a4 and so on.
    int a = 0, b = 0;
    for (int i = 0; i < 75; ++i) {
        TLMessage m;
        // Of every five messages, places 0, 2 and 4 go to A and places 1 and 3 to B, which makes
        // 45 and 30 out of 75. The message a26 falls on i = 42, with b17 just before it at 41; the
        // paging test counts on this when it asks for the B messages above a26.
        const bool forA = i % 5 != 1 && i % 5 != 3;
        m.convNo = forA ? QStringLiteral("A") : QStringLiteral("B");
        m.msgNo = forA ? QStringLiteral("a%1").arg(++a) : QStringLiteral("b%1").arg(++b);
        m.uId = QStringLiteral("u-") + m.msgNo;
        m.msg = QStringLiteral("{\"t\":\"text\",\"b\":\"%1\"}").arg(m.msgNo);
        m.time = QString::number(1500000000 + i);
        m.status = TLMessage::Received;
        ASSERT_TRUE(store.insertMessage(m));
    }
}

// A failed read gets a text of its own, so it cannot pass for an empty page, which gives "".
QString numbersOf(const std::optional<TLIMDBManager::Messages>& messages) {
    if (!messages)
        return QStringLiteral("<failed>");
    QStringList numbers;
    for (const auto& m : *messages)
        numbers.append(m->msgNo);
    return numbers.join(QLatin1Char(' '));
}

// Both ends are included: "a", 1, 3 gives "a1 a2 a3". The form matches numbersOf, oldest first
// with single spaces.
QString expectedNumbers(const char* prefix, int from, int to) {
    QStringList numbers;
    for (int n = from; n <= to; ++n)
        numbers.append(QString::fromLatin1(prefix) + QString::number(n));
    return numbers.join(QLatin1Char(' '));
}

TEST_F(IMStoreRowsTest, AChatReadsItsLastPageThenEachPageAboveTheOldestShown) {
    ASSERT_NO_FATAL_FAILURE(fillTwoChats(*store_));
    // Zero starts from the newest message. With 45 messages and a page of 20 that is a26 to a45,
    // still listed oldest first.
    const auto last = store_->selectMessagesBefore(QStringLiteral("A"), 0, 20);
    EXPECT_EQ(str(numbersOf(last)), str(expectedNumbers("a", 26, 45)));
    // Fatal, because the next call takes first() of this page, which an empty list does not have.
    ASSERT_TRUE(last && !last->isEmpty());
    const auto above = store_->selectMessagesBefore(QStringLiteral("A"), last->first()->storeRowId, 20);
    EXPECT_EQ(str(numbersOf(above)), str(expectedNumbers("a", 6, 25)));
    ASSERT_TRUE(above && !above->isEmpty());
    // Only five messages are left above a6, so the last page is short rather than filled up with
    // rows already shown.
    const auto top = store_->selectMessagesBefore(QStringLiteral("A"), above->first()->storeRowId, 20);
    EXPECT_EQ(str(numbersOf(top)), str(expectedNumbers("a", 1, 5)));
    ASSERT_TRUE(top && !top->isEmpty());
    EXPECT_EQ(str(numbersOf(store_->selectMessagesBefore(QStringLiteral("A"), top->first()->storeRowId, 20))), "");

    // A message that came while the page was shown is not above it.
    TLMessage newer;
    // Only the chat and the number are set; this test looks at nothing else in the message.
    newer.convNo = QStringLiteral("A");
    newer.msgNo = QStringLiteral("a46");
    ASSERT_TRUE(store_->insertMessage(newer));
    // The limit counts from the cursor upward: of all the messages above a26 these are the three
    // nearest to it, not the three oldest of the chat.
    EXPECT_EQ(str(numbersOf(store_->selectMessagesBefore(QStringLiteral("A"), last->first()->storeRowId, 3))),
              "a23 a24 a25");
    EXPECT_EQ(str(numbersOf(store_->selectMessagesBefore(QStringLiteral("A"), 0, 2))), "a45 a46");
    // The other chat keeps to its own rows.
    EXPECT_EQ(str(numbersOf(store_->selectMessagesBefore(QStringLiteral("B"), last->first()->storeRowId, 100))),
              str(expectedNumbers("b", 1, 17)));
    // A chat with no messages is an empty page and not a failure, and a limit of zero on the next
    // line gives the same.
    EXPECT_EQ(str(numbersOf(store_->selectMessagesBefore(QStringLiteral("none"), 0, 20))), "");
    EXPECT_EQ(str(numbersOf(store_->selectMessagesBefore(QStringLiteral("A"), 0, 0))), "");
}

TEST_F(IMStoreRowsTest, APageAskedOfTheStoreIsAnsweredOnTheMainThread) {
    ASSERT_NO_FATAL_FAILURE(fillTwoChats(*store_));
    std::optional<std::optional<TLIMDBManager::Messages>> page;
    bool onMain = false;
    // The overload with a callback. It records the thread it runs on as well as the answer, since
    // both are part of what callers rely on.
    store_->selectMessagesBefore(QStringLiteral("A"), 0, 3, [&](std::optional<TLIMDBManager::Messages> answer) {
        onMain = os::isMainThread();
        page = std::move(answer);
    });
    // Asked on the main thread, answered on a later turn of its loop.
    EXPECT_FALSE(page);
    // Runs the event loop until the answer arrives; without it the callback would have no turn of
    // the main thread to run on.
    ASSERT_TRUE(tltest::waitUntil([&] { return page.has_value(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(str(numbersOf(*page)), "a43 a44 a45");

    // A reset meanwhile (a logout) still gets its answer from the file it asked.
    std::optional<std::optional<TLIMDBManager::Conversations>> listed;
    TLConversation c;
    c.convNo = QStringLiteral("A");
    ASSERT_TRUE(store_->insertConversation(c));
    // The reset follows at once, with no turn of the event loop in between, so the request is
    // still unanswered when its manager is dropped.
    store_->selectConversations([&](std::optional<TLIMDBManager::Conversations> answer) {
        onMain = os::isMainThread();
        listed = std::move(answer);
    });
    TLIMDBManager::resetManager();
    ASSERT_TRUE(tltest::waitUntil([&] { return listed.has_value(); }));
    EXPECT_TRUE(onMain);
    // The answer came, and this checks that it is a list and not a failure. The single
    // conversation "A" shows that it was read from the file in use before the reset.
    ASSERT_TRUE(*listed);
    ASSERT_EQ((*listed)->size(), 1);
    EXPECT_EQ(str((*listed)->first()->convNo), "A");

    // Without a file: a failure, answered on the main thread all the same.
    page.reset();
    // Cleared along with page, so neither the wait nor the thread check can pass on what the first
    // request left behind.
    onMain = false;
    // Asks for the manager anew, since the reset above has dropped the one store_ was taken from.
    // No path is set on this one.
    TLIMDBManager::sharedManager()->selectMessagesBefore(QStringLiteral("A"), 0, 3,
                                                         [&](std::optional<TLIMDBManager::Messages> answer) {
                                                             onMain = os::isMainThread();
                                                             page = std::move(answer);
                                                         });
    ASSERT_TRUE(tltest::waitUntil([&] { return page.has_value(); }));
    EXPECT_TRUE(onMain);
    // The outer optional is filled and the inner one is empty: the caller is told of the failure
    // rather than left waiting or given an empty page.
    EXPECT_FALSE(*page);
}

}  // namespace
