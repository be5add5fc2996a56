// The school's news account: its column of article cards, the bottom menu
// of categories that fetches articles, its settings page and records.
#include "Controllers/Chat/TLArticleCateData.h"
#include "Controllers/Chat/TLArticleData.h"
#include "Controllers/Chat/TLMenuBackView.h"
#include "Controllers/Chat/TLNMSettingsController.h"
#include "Controllers/Chat/TLNMSettingsHeaderView.h"
#include "Controllers/Chat/TLSNewsMessageCell.h"
#include "Controllers/Chat/TLSNewsViewController.h"
#include "Controllers/Common/TLPopoverView.h"
#include "demo/ArticleService.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Switch.h"
#include "tests/Controllers/Chat/contacts_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using tltest::str;

// One literal serves as the account's code, the conversation number and the source type in a
// message body, so the stored rows, the page and the SQL checks below all meet on the same value.
const QString kNews = QStringLiteral("news");

// The default id "1" matches the sender and source id that storeNews writes. Passing a null
// QString() gives an account without an id, and the settings test passes "9" to get a flag key of
// its own.
std::shared_ptr<TLSchoolAppData> newsAccount(const QString& id = QStringLiteral("1")) {
    auto app = std::make_shared<TLSchoolAppData>();
    app->appIdentifierid = id;
    app->code = kNews;
    app->name = QStringLiteral("资讯");
    app->title = QStringLiteral("网校资讯");
    return app;
}

// The title is built from the id, so the card test can work out which article a label should show.
// The image stays empty, which makes a card fall back to its placeholder picture.
QJsonObject articleObject(int id) {
    return {{QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("title"), QStringLiteral("文章 %1").arg(id)},
            {QStringLiteral("image"), QString()},
            {QStringLiteral("content"), QStringLiteral("<p>%1</p>").arg(id)},
            {QStringLiteral("type"), QStringLiteral("news.create")}};
}

// A stored news message of `count` articles (ids first, first + 1, ...);
// `single` gives the body one article object instead of a list's text.
std::shared_ptr<TLMessage> storeNews(int first, int count, const QString& uId, bool single = false) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(articleObject(first + i));
    // A list goes into "b" as text: the array is serialised here and then again with the whole
    // body, so a reader has to parse twice. With `single` the value is a real JSON object, and the
    // list built above is left out.
    const QJsonValue articles =
        single ? QJsonValue(articleObject(first)) : QJsonValue(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    const QJsonObject body{{QStringLiteral("t"), QString()},
                           {QStringLiteral("b"), articles},
                           {QStringLiteral("s"), QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                                             {QStringLiteral("type"), kNews}}}};
    auto m = std::make_shared<TLMessage>();
    m->convNo = kNews;
    m->fromId = QStringLiteral("1");
    m->fromName = QStringLiteral("资讯");
    // Each stored message gets the same time, so time cannot tell two of them apart. The card test
    // still expects its rows in the order of insertion.
    m->time = QStringLiteral("1500000000");
    m->msg = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    // uId carries the number of articles as text, and this number, not the length of the list,
    // picks the card's layout. Tests pass a value that differs from `count` to pull the two apart.
    m->uId = uId;
    m->content = QStringLiteral("文章 %1").arg(first);
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so cannot
    // be used in a function that returns one. A failed insert is reported and the message is still
    // handed back.
    EXPECT_TRUE(TLIMDBManager::sharedManager()->insertMessage(*m));
    return m;
}

class News : public contactstest::ContactsTest {
protected:
    // Returns the page only once its first load has ended, so a test can read messages and menu at
    // once. After popping to the root, tests call this again for a fresh page instead of using the
    // old pointer.
    TLSNewsViewController* openNews(std::shared_ptr<TLSchoolAppData> app = newsAccount()) {
        auto* page = push(new TLSNewsViewController(app));
        settleReplies();
        // Both conditions are needed: the page's own loading flag, and the count of background
        // blocks still running, which may yet write to the store or the cache. The events they
        // post to the main thread are drained after that.
        EXPECT_TRUE(tltest::waitUntil([&] { return !page->isLoading() && os::backgroundBlocksInFlight() == 0; }, 10000));
        toolstest::drainEvents();
        return page;
    }
    // A tap on menu item `index` and its reply.
    void choose(TLSNewsViewController* page, qint64 index) {
        // The count is taken before the tap so that the wait is for one more request. Without it,
        // a request from an earlier tap would satisfy the wait at once and the checks would run
        // before the new reply.
        const size_t before = server_.requestsTo("GET", "/api/articles").size();
        page->menuInputViewDidSelectIndex(index);
        // A fatal failure here leaves only this helper; the calling test goes on to its next line.
        ASSERT_TRUE(waitForRequests("GET", "/api/articles", before + 1));
        settleReplies();
    }
    // Gives the article count of each message in the column's order, so {"3", "3", "1"} reads as
    // three cards holding three, three and one article.
    static QStringList uIds(const TLSNewsViewController* page) {
        QStringList out;
        for (const auto& m : page->newsMessages())
            out.append(m->uId);
        return out;
    }
    static QStringList buttonTitles(const TLMenuBackView* menu) {
        QStringList out;
        for (const auto* button : menu->buttons())
            out.append(button->currentTitle());
        return out;
    }
    // Scrolls the row to the top and lays the table out before asking for the cell, so that the
    // table has had the chance to make it. The result is null if there is no cell for the row or
    // it is of another class, so callers check it.
    TLSNewsMessageCell* cellOfRow(TLSNewsViewController* page, int row) {
        os::TableView* table = page->messageTableView();
        table->scrollToRowAtIndexPath(os::IndexPath::forRow(row, 0), os::TableViewScrollPosition::Top, false);
        table->layoutIfNeeded();
        auto* cell = qobject_cast<TLSNewsMessageCell*>(table->cellForRowAtIndexPath(os::IndexPath::forRow(row, 0)));
        if (cell)
            cell->layoutIfNeeded();
        return cell;
    }
    // Builds the text the route recorder is expected to hold for an opened article: the "web:"
    // mark, the configured base address, the mobile page's fragment and the article id.
    QString articlePage(const QString& id) const {
        return QStringLiteral("web:") + TLConfig::sharedConfig()->apiBaseURLString() + "/mobile/main#/article/" + id;
    }
    qint64 unreadOfNews() {
        const auto rows = TLIMDBManager::sharedManager()->selectConversationByNo(kNews);
        // Gives -1 when the conversation has no row, so a missing row is not mistaken for one
        // whose unread count is zero.
        return rows && !rows->isEmpty() ? rows->first()->unRead : -1;
    }
    os::AlertController* alertOver(os::ViewController* page) const {
        return qobject_cast<os::AlertController*>(presentedOver(page));
    }
};

// Walks one category to its end. The category holds seven articles and a query asks for three, so
// the taps start at 0, 3 and 6 and bring 3, 3 and 1 articles, each reply becoming one message.
TEST_F(News, SevenArticlesComeAsThreeThreeAndOneThenNoNewsWithEachFiled) {
    auto* page = openNews();
    EXPECT_EQ(str(page->title()), "资讯");
    ASSERT_EQ(page->articleCategories().size(), demo::ArticleService::kTopLevelCategories);
    const auto categoryQuery = server_.requestsTo("GET", "/api/article_categories").front();
    EXPECT_EQ(authToken(categoryQuery), imtest::kUserToken.toStdString());
    for (int tap = 0; tap < 3; ++tap)
        choose(page, 0);
    EXPECT_EQ(uIds(page), (QStringList{"3", "3", "1"}));
    EXPECT_EQ(page->messages().size(), 3);
    const auto queries = server_.requestsTo("GET", "/api/articles");
    ASSERT_EQ(queries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(queries[i].queryValue("categoryId"), "1");
        EXPECT_EQ(queries[i].queryValue("limit"), "3");
        EXPECT_EQ(queries[i].queryValue("start"), std::to_string(i * 3));
        EXPECT_EQ(authToken(queries[i]), imtest::kUserToken.toStdString());
    }
    // The offset moves by the number of articles received, not by the limit: 3 + 3 + 1 = 7, where
    // adding the limit each time would give 9.
    EXPECT_EQ(str(page->articleStartIndexs().value("1")), "7");
    // A fourth tap finds none: nothing is filed and the offset stays.
    page->menuInputViewDidSelectIndex(0);
    // The notice is awaited before the counts are compared. They are expected to stay as they
    // were, so checking them straight after the tap would pass even if the reply had not come yet.
    EXPECT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("暂无资讯"); }));
    settleReplies();
    EXPECT_EQ(page->newsMessages().size(), 3);
    EXPECT_EQ(str(page->articleStartIndexs().value("1")), "7");

    // The message as filed: the account as sender, the articles in the body.
    const auto& first = *page->newsMessages().front();
    EXPECT_EQ(str(first.fromId), "1");
    EXPECT_EQ(str(first.fromName), "资讯");
    // The message's text is the title of its first article; it is what stands for the whole card
    // where only one line is shown.
    EXPECT_EQ(str(first.content), "新学期选课开放，热门课程名额有限");
    const auto body = first.messageBody();
    ASSERT_TRUE(body && body->source);
    EXPECT_EQ(str(body->source->type), "news");
    EXPECT_EQ(str(body->source->uId), "1");
    const QList<QJsonObject> articles = tl_news::articlesOf(first);
    ASSERT_EQ(articles.size(), 3);
    EXPECT_EQ(str(articles[1].value("id").toString()), "102");
    EXPECT_EQ(str(articles[1].value("type").toString()), "news.create");
    EXPECT_TRUE(articles[1].value("image").toString().endsWith("/files/catalog/poster_3.jpg"));
    EXPECT_EQ(str(articles[1].value("content").toString()), "<p>摄影社作品展本周五开幕</p>");
    // The uid column holds the article counts, and ordering by id gives the order in which the
    // messages were filed. Both fromId and fromName come from the account, not from the articles.
    EXPECT_EQ(storeRows("SELECT uid, fromId, fromName FROM im_message WHERE convNo = 'news' ORDER BY id"),
              (QStringList{"3|1|资讯", "3|1|资讯", "1|1|资讯"}));
    // Three messages share a single conversation row. Its laterMsg is no longer the first
    // message's text, which shows that the row is updated as later messages are filed.
    EXPECT_EQ(storeRows("SELECT type, targetId, laterMsg FROM im_conv WHERE convNo = 'news'"),
              (QStringList{"news|1|期末复习资料已上传课程页"}));
    int menuEvents = 0;
    for (const auto& event : statistics_.events())
        if (event.name == TLSNewsViewController::kMenuEvent) {
            ++menuEvents;
            EXPECT_EQ(str(event.attributes.value("title").toString()), "校园动态");
        }
    // Four events for three filed messages: the tap that found nothing is counted as well, since
    // the event records the choice and not its outcome.
    EXPECT_EQ(menuEvents, 4);
}

// Opens the account with a null id, fetches one message, leaves and opens it again. The second
// page is a new object, so what it shows must come from the store; this also shows that history is
// found without an account id.
TEST_F(News, AFetchedMessageIsStillThereAfterReopeningAndAnAccountWithoutIdOrAvatarGivesEmptyTexts) {
    auto* page = openNews(newsAccount(QString()));
    // Without an account id there is no cached menu key of its own, but the
    // school's categories still come.
    ASSERT_FALSE(page->articleCategories().isEmpty());
    choose(page, 1);
    EXPECT_EQ(uIds(page), (QStringList{"2"}));
    navigation_->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();
    page = openNews(newsAccount(QString()));
    EXPECT_EQ(uIds(page), (QStringList{"2"}));
    EXPECT_EQ(tl_news::articlesOf(*page->newsMessages().front()).size(), 2);
    // SQLite's quote() writes NULL as the word NULL and an empty text as two quote marks. A plain
    // select could blur the two, and the point here is that an empty text is stored.
    EXPECT_EQ(storeRows("SELECT quote(fromId) FROM im_message WHERE convNo = 'news'"), (QStringList{"''"}));
    EXPECT_EQ(storeRows("SELECT quote(targetId), quote(avatar) FROM im_conv WHERE convNo = 'news'"),
              (QStringList{"''|''"}));
}

TEST_F(News, OnlyTopLevelCategoriesMakeTheMenuWhichIsCachedAndKeptOnAFailure) {
    // The reply mixes the forms a depth can take: the number 1, the text "1", depth 2 in both
    // forms, and none at all. Only ids 1 and 2 count as top level; id 3 without a depth is left
    // out of the menu like the children.
    server_.setReply("GET", "/api/article_categories", 200,
                     R"([{"id":1,"name":"A","depth":1},{"id":11,"name":"A1","depth":2,"parentId":1},)"
                     R"({"id":2,"name":"B","depth":"1"},{"id":21,"name":"B1","depth":"2"},{"id":3,"name":"C"}])");
    auto* page = openNews();
    ASSERT_TRUE(page->menuView());
    EXPECT_FALSE(page->messageInputView()->hidden());
    EXPECT_EQ(buttonTitles(page->menuView()), (QStringList{"A", "B"}));
    EXPECT_EQ(page->articleCategories().size(), 2);
    // Each category in the menu starts with the offset "0" under its own id. A child such as 11
    // gets no entry, because it cannot be chosen from the menu.
    EXPECT_EQ(str(page->articleStartIndexs().value("1")), "0");
    EXPECT_EQ(str(page->articleStartIndexs().value("2")), "0");
    EXPECT_FALSE(page->articleStartIndexs().contains("11"));
    // The whole list went to the account's cache.
    ASSERT_TRUE(tltest::waitUntil(
        [] { return TLDataCache::sharedCache()->cachedDataWithKey("appMenu_1").toList().size() == 5; }));
    navigation_->popToRootViewControllerAnimated(false);
    // Two replies with status 200 that bring no usable categories: an empty list and an error
    // object. Neither may wipe the cached menu, so A and B must still come up after each.
    for (const char* reply : {"[]", "{\"error\":{\"code\":5,\"message\":\"x\"}}"}) {
        server_.setReply("GET", "/api/article_categories", 200, reply);
        page = openNews();
        ASSERT_TRUE(page->menuView()) << reply;
        EXPECT_EQ(buttonTitles(page->menuView()), (QStringList{"A", "B"})) << reply;
        navigation_->popToRootViewControllerAnimated(false);
    }
    // Without a cache a failure leaves no menu and the input area hidden.
    TLDataCache::sharedCache()->removeAllCachedDataWithBlock();
    // The cache has to be emptied before this reply matters; with the earlier list still there the
    // page would show the cached menu, as it did in the loop above.
    server_.setReply("GET", "/api/article_categories", 500, "{}");
    page = openNews();
    EXPECT_FALSE(page->menuView());
    EXPECT_TRUE(page->messageInputView()->hidden());
}

TEST_F(News, PushedMessagesOfTheAccountJoinAndOthersDoNot) {
    auto* page = openNews();
    // The message is stored after the page has loaded, so the page does not know it yet and its
    // list stays empty until the notification arrives.
    auto own = std::make_shared<TLMessage>(*storeNews(1, 2, "2"));
    // A copy that differs from the first in its conversation number alone, so that number must be
    // what makes the page turn it down.
    auto other = std::make_shared<TLMessage>(*own);
    other->convNo = QStringLiteral("conv-3-7");
    post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(other));
    EXPECT_TRUE(page->newsMessages().isEmpty());
    post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(own));
    ASSERT_EQ(page->newsMessages().size(), 1);
    // Compares the shared pointers, not their contents: the page keeps the very object that was
    // posted and does not read the message back from the store.
    EXPECT_EQ(page->newsMessages().front(), own);
    EXPECT_EQ(page->messages().size(), 1);
}

// Sets up two news messages, one message of another conversation and the account's conversation
// row. The clear must remove just the first two, and clears meant for others must remove nothing.
TEST_F(News, TheSettingsClearEmptiesOnlyTheAccountsHistoryAndKeepsItsConversation) {
    storeNews(1, 3, "3");
    storeNews(4, 1, "1");
    chattest::ChatTest::storeText(QStringLiteral("conv-3-7"), 1);
    TLIMDBManager::sharedManager()->insertConversation(*conversation(kNews, kNews, "1"));
    auto* page = openNews();
    ASSERT_EQ(page->newsMessages().size(), 2);
    // A group's clear, or one that names no conversation, is not this account's.
    post(TLNotificationNames::kClearMessagesNotification, {}, {{TLNotificationNames::kClearedTargetIdKey, "1"},
                                                               {TLNotificationNames::kClearedTypeKey, "course"}});
    post(TLNotificationNames::kClearMessagesNotification);
    post(TLNotificationNames::kClearMessagesNotification, {}, {{TLNotificationNames::kClearedConvNoKey, "conv-3-7"}});
    // If one of these clears had wrongly started a reload, the count below would be taken after it
    // had finished and not in the middle of it.
    EXPECT_TRUE(tltest::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->newsMessages().size(), 2);
    EXPECT_EQ(storeRows("SELECT count(*) FROM im_message WHERE convNo = 'news'"), (QStringList{"2"}));

    page->showNewsAppSettings();
    auto* settings = qobject_cast<TLNMSettingsController*>(navigation_->topViewController());
    ASSERT_TRUE(settings);
    // The event is counted when the settings are opened, before any row is chosen there.
    EXPECT_EQ(events().count(TLSNewsViewController::kSettingsEvent), 1);
    const os::IndexPath row = os::IndexPath::forRow(0, 0);
    // Cancelling changes nothing.
    settings->didSelectRowAtIndexPath(settings->tableView(), row);
    auto* alert = alertOver(settings);
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->title().isEmpty());
    EXPECT_EQ(str(alert->message()), "确认清空历史记录");
    ASSERT_EQ(alert->actions().size(), 2);
    EXPECT_EQ(str(alert->actions()[0].title), "取消");
    EXPECT_EQ(str(alert->actions()[1].title), "确定");
    // Action 0 is the cancel button. The history must be intact afterwards, so the question alone
    // may not start the clearing.
    alert->tapAction(0);
    toolstest::drainEvents();
    EXPECT_EQ(page->newsMessages().size(), 2);
    settings->didSelectRowAtIndexPath(settings->tableView(), row);
    // Choosing the row again puts up a new alert, so the pointer is fetched anew; the one held
    // from before belongs to the alert that was answered.
    alert = alertOver(settings);
    ASSERT_TRUE(alert);
    alert->tapAction(1);
    // The column empties while the settings page is still on top, so it reacts to the clear
    // without being shown. Waiting for the loading flag too makes sure that no reload is left to
    // bring messages back.
    EXPECT_TRUE(tltest::waitUntil([&] { return page->newsMessages().isEmpty() && !page->isLoading(); }));
    toolstest::drainEvents();
    // The page stays; back on the column it is empty.
    EXPECT_EQ(navigation_->topViewController(), settings);
    navigation_->popViewControllerAnimated(false);
    EXPECT_TRUE(page->newsMessages().isEmpty());
    EXPECT_TRUE(page->messages().isEmpty());
    EXPECT_EQ(storeRows("SELECT count(*) FROM im_message WHERE convNo = 'news'"), (QStringList{"0"}));
    EXPECT_EQ(storeRows("SELECT count(*) FROM im_message WHERE convNo = 'conv-3-7'"), (QStringList{"1"}));
    // Clearing removes messages only. The conversation row survives, so the account keeps its
    // place among the conversations, with an empty history.
    EXPECT_EQ(storeRows("SELECT count(*) FROM im_conv WHERE convNo = 'news'"), (QStringList{"1"}));
}

TEST_F(News, TheUnreadCountGoesWhenTheScreenGoesNotWhenItShows) {
    auto row = conversation(kNews, kNews, "1");
    // A count above zero is needed to see the change: it has to be 4 while the page shows and 0
    // once it has been popped. A lost row would give -1 and fail as well.
    row->unRead = 4;
    TLIMDBManager::sharedManager()->insertConversation(*row);
    openNews();
    EXPECT_EQ(unreadOfNews(), 4);
    navigation_->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();
    EXPECT_EQ(unreadOfNews(), 0);
}

// Stores seven messages whose uId and real number of articles agree or differ, then checks each
// row's height, cell kind, visible parts and taps. uId gives the room on the card; the articles
// shown are the smaller of that room and the number given.
TEST_F(News, CardsOfOneTwoAndThreeArticlesTakeTheirRowsAndOpenOnlyTheArticleTheyShow) {
    storeNews(10, 1, "1");
    storeNews(20, 2, "2");
    storeNews(30, 3, "3");
    storeNews(40, 2, "3");       // room for three, two given
    storeNews(50, 1, {}, true);  // one article object, no count
    storeNews(60, 3, "2");       // more articles than room
    storeNews(70, 2, "1");
    auto* page = openNews();
    ASSERT_EQ(page->newsMessages().size(), 7);
    os::TableView* table = page->messageTableView();
    struct Case {
        double height;
        const char* identifier;
        int shown;
    };
    // Height and identifier follow uId, `shown` follows both numbers. The fourth message has room
    // for three and two articles, so it is 324 high and shows 2; the sixth has room for two and
    // three articles, so it is 266 high and shows 2. Without a uId the card is the one-article
    // kind.
    const Case cases[] = {{224, "newsMessageCell_1", 1}, {266, "newsMessageCell_2", 2}, {324, "newsMessageCell_3", 3},
                          {324, "newsMessageCell_3", 2}, {224, "newsMessageCell_1", 1}, {266, "newsMessageCell_2", 2},
                          {224, "newsMessageCell_1", 1}};
    const int firsts[] = {10, 20, 30, 40, 50, 60, 70};
    // Down and up again, so that cells are reused between messages.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 7; ++k) {
            // The second pass runs from row 6 back to row 0, so a cell meets its messages in
            // another order than on the way down.
            const int i = pass == 0 ? k : 6 - k;
            SCOPED_TRACE(i);
            const Case& c = cases[i];
            EXPECT_EQ(table->rectForRowAtIndexPath(os::IndexPath::forRow(i, 0)).height(), c.height);
            TLSNewsMessageCell* cell = cellOfRow(page, i);
            ASSERT_TRUE(cell);
            EXPECT_EQ(str(cell->reuseIdentifier()), c.identifier);
            EXPECT_EQ(cell->shownArticles(), c.shown);
            EXPECT_EQ(str(cell->firstSummary()->text()), str(QStringLiteral("文章 %1").arg(firsts[i])));
            EXPECT_EQ(cell->bigImageView()->image().name(), "PlaceholderImage");
            EXPECT_EQ(cell->boardView()->borderWidth(), 1);
            EXPECT_EQ(cell->contentView()->backgroundColor(), os::rgb(246, 246, 246));
            // Parts are checked for being hidden as well as shown. The third and fourth messages
            // share one identifier but show 3 and 2 articles, so a reused cell must hide its third
            // part again, or it would show the earlier message's article.
            EXPECT_EQ(cell->firstDivider()->hidden(), c.shown < 2);
            EXPECT_EQ(cell->secondSummary()->hidden(), c.shown < 2);
            EXPECT_EQ(cell->secondImage()->hidden(), c.shown < 2);
            EXPECT_EQ(cell->secondDivider()->hidden(), c.shown < 3);
            EXPECT_EQ(cell->thirdSummary()->hidden(), c.shown < 3);
            EXPECT_EQ(cell->thirdImage()->hidden(), c.shown < 3);
            if (c.shown >= 2) {
                EXPECT_EQ(str(cell->secondSummary()->text()), str(QStringLiteral("文章 %1").arg(firsts[i] + 1)));
            }
            // The text is compared only while the label is visible; a hidden label may keep
            // whatever text it had.
            EXPECT_TRUE(cell->thirdSummary()->hidden() || cell->thirdSummary()->text() ==
                                                               QStringLiteral("文章 %1").arg(firsts[i] + 2));
            // The card stays within its row.
            const os::Rect board = cell->boardView()->frame();
            EXPECT_LE(board.y() + board.height(), c.height);

            // Emptied for each row, so the comparison below covers this card's taps only and also
            // catches an extra page being opened.
            routes_.opened.clear();
            ASSERT_TRUE(os::synth::tap(cell->bigImageView()));
            os::synth::wait(0.5);
            // The list grows with the articles shown. For the fourth message it ends with the
            // pages of 40 and 41, although its card has room for a third.
            QStringList expected{articlePage(QString::number(firsts[i]))};
            if (c.shown >= 2) {
                ASSERT_TRUE(os::synth::tap(cell->secondSummary()));
                os::synth::wait(0.5);
                expected.append(articlePage(QString::number(firsts[i] + 1)));
            }
            if (c.shown >= 3) {
                ASSERT_TRUE(os::synth::tap(cell->thirdSummary()));
                os::synth::wait(0.5);
                expected.append(articlePage(QString::number(firsts[i] + 2)));
            }
            EXPECT_EQ(str(routes_.opened.join(' ')), str(expected.join(' ')));
            // Opening an article puts other pages above the news page; these are taken off so that
            // the next row is scrolled and tapped with the column on top.
            navigation_->popToViewController(page, false);
            toolstest::drainEvents();
        }
    }
    // Shows that cells really did go into the reuse queue. Otherwise the two passes would prove
    // nothing about cells passing from one message to another.
    EXPECT_GT(table->reusableCellCount(), 0);
}

TEST_F(News, MenusOfNoneThreeFourAndFiveTitles) {
    // Records the indexes in the order they are reported, so a test sees both the value and
    // whether a tap was reported twice.
    struct Delegate : TLMenuBackViewDelegate {
        QList<qint64> chosen;
        void menuInputViewDidSelectIndex(qint64 index) override { chosen.append(index); }
    };
    const os::Rect frame{0, 0, 300, 45};
    {
        TLMenuBackView menu(frame, {});
        EXPECT_TRUE(menu.buttons().isEmpty());
        EXPECT_EQ(menu.backgroundColor(), os::white());
        EXPECT_EQ(menu.topLine()->frame(), (os::Rect{0, 0, 300, 0.3}));
        EXPECT_EQ(menu.topLine()->backgroundColor(), os::rgb(216, 216, 216));
        EXPECT_TRUE(menu.menuInputViewDataSource().isEmpty());
    }
    {
        TLMenuBackView menu(frame, {"A", "B", "C"});
        Delegate delegate;
        menu.setDelegate(&delegate);
        EXPECT_EQ(buttonTitles(&menu), (QStringList{"A", "B", "C"}));
        // The data source is filled only when there are too many titles for the bar; with three or
        // fewer it stays empty and the buttons alone carry the titles.
        EXPECT_TRUE(menu.menuInputViewDataSource().isEmpty());
        for (int i = 0; i < 3; ++i) {
            os::Button* button = menu.buttons()[i];
            // The width is shared out evenly: 300 / 3 = 100, so the buttons start at 0, 100 and
            // 200. They begin at 0.3, just below the top line.
            EXPECT_EQ(button->frame(), (os::Rect{i * 100.0, 0.3, 100, 45}));
            EXPECT_EQ(button->tag(), i);
            // A line on each button's right edge but the last's.
            EXPECT_EQ(button->subviews().size() > menu.buttons()[2]->subviews().size(), i < 2);
        }
        menu.buttons()[2]->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        EXPECT_EQ(delegate.chosen, (QList<qint64>{2}));
    }
    // Past three titles the bar keeps the first three and adds a fourth button that opens a
    // popover with the rest. Four titles leave one for the popover, five leave two.
    for (const QStringList& titles : {QStringList{"A", "B", "C", "D"}, QStringList{"A", "B", "C", "D", "E"}}) {
        window()->rootViewController()->view()->layoutIfNeeded();
        auto* menu = new TLMenuBackView(frame, titles);
        window()->rootViewController()->view()->addSubview(menu);
        Delegate delegate;
        menu->setDelegate(&delegate);
        EXPECT_EQ(buttonTitles(menu), (QStringList{"A", "B", "C", "更多"}));
        QStringList stored = titles;
        // The stored list holds all the titles with the extra button's title put in at place 3, so
        // from there on its positions are one higher than in the list passed in: E is 4 in
        // `titles` and 5 here.
        stored.insert(3, "更多");
        EXPECT_EQ(menu->menuInputViewDataSource(), stored);
        menu->buttons()[3]->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        TLPopoverView* popover = menu->popover();
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->titleArray(), titles.mid(3));
        EXPECT_TRUE(popover->imageArray().isEmpty());
        // The popover's last row: 0 with four titles, 1 with five.
        const int last = int(titles.size()) - 4;
        popover->didSelectRowAtIndexPath(popover->tableView(), os::IndexPath::forRow(last, 0));
        toolstest::drainEvents();
        // The delegate gets the place in the titles passed in, not the popover's row nor the place
        // in the stored list. Row 1 of the five-title menu is E and reports 1 + 3 = 4.
        EXPECT_EQ(delegate.chosen, (QList<qint64>{titles.size() - 1}));
        menu->buttons()[0]->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        EXPECT_EQ(delegate.chosen.back(), 0);
        // Deleted by hand while the delegate, a local of this round, is still alive. This also
        // takes the menu out of the window's view before the next round adds another.
        delete menu;
    }
}

TEST_F(News, TheSettingsPageShowsTheAccountAndKeepsTheReminderFlag) {
    auto app = newsAccount("9");
    auto* settings = push(new TLNMSettingsController(app));
    EXPECT_EQ(str(settings->title()), "资讯");
    os::TableView* table = settings->tableView();
    EXPECT_EQ(table->backgroundColor(), os::rgb(246, 246, 246));
    table->layoutIfNeeded();
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    os::TableViewCell* cell = table->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(str(cell->textLabel()->text()), "清空历史记录");
    EXPECT_EQ(cell->textLabel()->textColor(), os::rgb(43, 51, 59));
    // No row has been chosen yet, so the event is counted by showing the row. Only a lower bound
    // is asked for, since the test does not fix how often the table asks for the cell.
    EXPECT_GE(events().count(TLNMSettingsController::kClearEvent), 1);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 100);
    auto* header = qobject_cast<TLNMSettingsHeaderView*>(table->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(str(header->courseName()->text()), "资讯");
    EXPECT_EQ(str(header->subTitle()->text()), "网校资讯");
    // No avatar: the placeholder; no star rating.
    EXPECT_EQ(header->courseImage()->image().name(), "AvatarIcon");
    EXPECT_FALSE(header->starRatingView());
    // The reminder switch: off without a flag, its changes stored at once.
    os::Switch* remind = settings->remindSwitch();
    ASSERT_TRUE(remind);
    EXPECT_FALSE(remind->isOn());
    // The handler is called directly after the switch is set, and it takes the new state from the
    // switch it is given.
    remind->setOn(true);
    settings->changeSwitch(remind);
    // The standard defaults are reset before the read, so the value has to come through that reset
    // and cannot just be sitting in the old object.
    os::UserDefaults::resetStandard();
    EXPECT_EQ(str(os::UserDefaults::standard().string("RemindFlagArticle_9")), "1");
    remind->setOn(false);
    settings->changeSwitch(remind);
    // Switching off stores "0" and does not remove the key, so a stored "off" differs from a flag
    // that was never set, though both show the switch as off.
    EXPECT_EQ(str(os::UserDefaults::standard().string("RemindFlagArticle_9")), "0");
    navigation_->popToRootViewControllerAnimated(false);
    // The flag is written behind the page's back while no settings page is open; the new page must
    // read it when it is made.
    os::UserDefaults::standard().setValue("RemindFlagArticle_9", "1");
    settings = push(new TLNMSettingsController(app));
    EXPECT_TRUE(settings->remindSwitch()->isOn());
}

TEST(NewsRecords, IntegerFieldsBecomeDecimalTextAndAbsentStaysAbsent) {
    struct Case {
        const char* json;
        const char* depth;
    };
    // The first two rows mix numbers, texts, a boolean and a fraction: true becomes "1" and 2.9 is
    // cut to "2", not rounded to "3". In the last two a missing depth and a null one give the same
    // result, marked here by nullptr.
    const Case cases[] = {{R"({"id":5,"depth":1,"publishArticle":0,"published":"1"})", "1"},
                          {R"({"id":"6","depth":"2","publishArticle":true,"published":2.9})", "2"},
                          {R"({"id":7,"name":"x"})", nullptr},
                          {R"({"id":8,"depth":null})", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::optional<os::Error> error;
        auto category = TLArticleCateData::modelFromJSON(QJsonDocument::fromJson(c.json).object(), &error);
        ASSERT_TRUE(category);
        EXPECT_FALSE(error);
        if (c.depth) {
            EXPECT_EQ(str(category->depth), c.depth);
        } else {
            // isNull and not isEmpty: an absent field must stay a null string, which an empty text
            // would not satisfy.
            EXPECT_TRUE(category->depth.isNull());
        }
    }
    auto first = TLArticleCateData::modelFromJSON(QJsonDocument::fromJson(cases[0].json).object());
    EXPECT_EQ(str(first->categoryId), "5");
    EXPECT_EQ(str(first->publishArticle), "0");
    EXPECT_EQ(str(first->published), "1");
    auto second = TLArticleCateData::modelFromJSON(QJsonDocument::fromJson(cases[1].json).object());
    EXPECT_EQ(str(second->publishArticle), "1");
    EXPECT_EQ(str(second->published), "2");
    auto third = TLArticleCateData::modelFromJSON(QJsonDocument::fromJson(cases[2].json).object());
    EXPECT_TRUE(third->publishArticle.isNull());
    EXPECT_TRUE(third->published.isNull());
}

TEST_F(News, ArticleRepliesMapWithTheirTotalAndAnEmptyPageIsAnEmptyList) {
    std::optional<QList<std::shared_ptr<TLArticleData>>> list;
    // Starts at a value that none of the replies give, so the 7 and the 0 checked below must have
    // been written by the callback.
    quint64 total = 99;
    std::optional<os::Error> error;
    bool called = false;
    // Runs one request and waits for its callback, which writes into the locals above by
    // reference; waiting also keeps them alive until it has run. `called` is cleared each time, or
    // the second wait would end at once on the first reply's flag.
    auto fetch = [&](const QVariantMap& params) {
        called = false;
        TLArticleData::requestArticlesByUser(imtest::kUserToken, params,
                                             [&](auto l, quint64 t, std::optional<os::Error> e) {
                                                 list = std::move(l);
                                                 total = t;
                                                 error = std::move(e);
                                                 called = true;
                                             });
        ASSERT_TRUE(tltest::waitUntil([&] { return called; }));
    };
    // Skipping five of the seven articles leaves two, although the limit allows three. The total
    // stays 7, as it counts the whole category and not the page.
    fetch({{"categoryId", "1"}, {"limit", "3"}, {"start", "5"}});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(total, 7u);
    EXPECT_FALSE(error);
    EXPECT_EQ(str(list->front()->articelId), "106");
    EXPECT_EQ(str(list->front()->categoryId), "1");
    EXPECT_EQ(str(list->front()->hits), "206");
    EXPECT_TRUE(list->front()->originalThumb.endsWith("/files/catalog/poster_3.jpg"));
    server_.setReply("GET", "/api/articles", 200, R"({"resources":[],"total":0})");
    fetch({{"categoryId", "1"}});
    // An empty page is a list without entries and no error, whereas a failure gives no list at
    // all. Callers can tell "nothing there" from "not fetched" by whether the optional holds a
    // value.
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(total, 0u);
    EXPECT_FALSE(error);
    server_.setReply("GET", "/api/articles", 500, "{}");
    fetch({});
    EXPECT_FALSE(list);
    EXPECT_TRUE(error);
    // The categories: a bare list; a failure gives no list and the error.
    std::optional<QList<std::shared_ptr<TLArticleCateData>>> categories;
    called = false;
    TLArticleCateData::requestArticleCategoryByUser(imtest::kUserToken, {}, [&](auto c, std::optional<os::Error> e) {
        categories = std::move(c);
        error = std::move(e);
        called = true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }));
    ASSERT_TRUE(categories);
    // The request hands over the whole list, children included, as the last entry of depth 2 under
    // parent 1 shows. Picking out the top level is left to the page that builds the menu.
    EXPECT_EQ(categories->size(), 6);
    EXPECT_FALSE(error);
    EXPECT_EQ(str(categories->back()->depth), "2");
    EXPECT_EQ(str(categories->back()->parentId), "1");
}

}  // namespace
