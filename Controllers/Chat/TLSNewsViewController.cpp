/*
 * Shows one account's news messages as a column of cards, with a menu that fetches further
 * articles. Messages arrive from the store through loadMessages and applyLoad, from pushes through
 * pushMessageParsing, and from menu taps through articlesArrived; what they deliver is shown by
 * showMessages, which replaces the list and reloads the table. Store reads and clears run on a
 * queue and return to the main thread, where a round number sorts out superseded results and
 * messages that joined meanwhile are merged in. The menu is built first from the cache and then
 * from the network reply.
 */
#include "Controllers/Chat/TLSNewsViewController.h"

#include "Controllers/Chat/TLNMSettingsController.h"
#include "Controllers/Chat/TLSNewsMessageCell.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMBTarget.h"
#include "TolvaneIM/TLMessageBody.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

namespace {

// A text the record may lack, as an empty text rather than none.
QString orEmpty(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// Seconds since 1970 as the text of a floating-point number.
QString nowText() {
    const auto since = os::clock::wallNow().time_since_epoch();
    return QString::number(std::chrono::duration_cast<std::chrono::microseconds>(since).count() / 1e6, 'f', 6);
}

// The identity of a stored message: its number, else its unique id.
QString identityOf(const TLMessage& message) {
    // The prefixes keep the two kinds of key apart, so number 5 ("n:5") does not match unique id 5
    // ("i:5").
    return message.msgNo.isEmpty() ? QStringLiteral("i:") + message.uId : QStringLiteral("n:") + message.msgNo;
}

}  // namespace

// A null account is replaced by an empty record, so the methods below use m_newsAppData without a
// check.
TLSNewsViewController::TLSNewsViewController(const std::shared_ptr<TLSchoolAppData>& newsAppData)
    : m_newsAppData(newsAppData ? newsAppData : std::make_shared<TLSchoolAppData>()) {
    setTitle(m_newsAppData->name);
}

TLSNewsViewController::~TLSNewsViewController() {
    // The observer callbacks hold a plain this, so they must be gone from the centre before the
    // page is.
    for (const auto token : m_observers)
        os::NotificationCenter::defaultCenter().removeObserver(token);
}

QString TLSNewsViewController::conversationNo() const { return m_newsAppData->code; }

std::shared_ptr<TLMessage> TLSNewsViewController::newsMessageOfRow(int row) const {
    return row >= 0 && row < m_newsMessages.size() ? m_newsMessages.at(row) : nullptr;
}

void TLSNewsViewController::viewDidLoad() {
    QVMessageTableViewController::viewDidLoad();
    setBackgroundColor(os::rgb(246, 246, 246));
    setTitle(m_newsAppData->name);
    m_articleStartIndexs.clear();
    navigationItem()->setRightBarButtonItem(new os::BarButtonItem(
        os::Image::named(QStringLiteral("NavUserIcon")), os::BarButtonItem::Style::Plain,
        [this](os::BarButtonItem*) { showNewsAppSettings(); }, this));

    // Observers are registered before the first load starts, so a message pushed while the store
    // is being read is not missed; appendMessage keeps it for applyLoad.
    os::NotificationCenter& center = os::NotificationCenter::defaultCenter();
    m_observers.append(center.addObserver(TLMessageManager::kMessagePushNotification,
                                          [this](const os::Notification& n) { pushMessageParsing(n); }, this));
    m_observers.append(center.addObserver(TLNotificationNames::kClearMessagesNotification,
                                          [this](const os::Notification& n) { loadMessages(&n); }, this));
    initNewsAppMenu();
    loadMessages(nullptr);
}

void TLSNewsViewController::viewWillDisappear(bool animated) {
    QVMessageTableViewController::viewWillDisappear(animated);
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    const auto conversations = store->selectConversationByNo(conversationNo());
    if (!conversations || conversations->isEmpty())
        return;
    const std::shared_ptr<TLConversation>& conversation = conversations->first();
    conversation->unRead = 0;
    store->updateConversation(*conversation);
}

// --- the column

void TLSNewsViewController::loadMessages(const os::Notification* notification) {
    const QString convNo = conversationNo();
    if (notification) {
        // Only a clear of this account's own conversation empties it.
        const QString cleared = notification->userInfo.value(TLNotificationNames::kClearedConvNoKey).toString();
        if (notification->name != TLNotificationNames::kClearMessagesNotification || convNo.isEmpty() ||
            cleared != convNo)
            return;
    }
    // A notification that gets this far is a clear of this conversation; viewDidLoad passes null
    // for a plain load.
    const bool clear = notification != nullptr;
    // Each load takes a new round number. If a clear starts round 2 while the read of round 1 is
    // running, applyLoad drops the result of round 1, so old messages do not come back.
    const int round = ++m_loadRound;
    ++m_loadsInFlight;
    // The page may be closed while the store works, so the closures hold a guarded pointer and
    // test it back on the main thread.
    QPointer<TLSNewsViewController> self(this);
    exChangeMessageDataSourceQueue([self, round, convNo, clear] {
        TLIMDBManager* store = TLIMDBManager::sharedManager();
        QList<std::shared_ptr<TLMessage>> messages;
        if (clear)
            store->deleteMessagesWithConvNo(convNo);
        else if (!convNo.isEmpty())
            messages = store->selectMessagesByConversationNo(convNo).value_or(TLIMDBManager::Messages{});
        os::dispatchMain([self, round, messages = std::move(messages), clear]() mutable {
            if (self)
                self->applyLoad(round, std::move(messages), clear);
        });
    });
}

void TLSNewsViewController::applyLoad(int round, QList<std::shared_ptr<TLMessage>> messages, bool cleared) {
    // Counted down before the round check, so superseded loads are counted off as well; otherwise
    // the count would stay above zero.
    --m_loadsInFlight;
    // A superseded result leaves m_joinedDuringLoad untouched, since the newer load still needs
    // it.
    if (round != m_loadRound)
        return;
    // The read may or may not have caught a message that joined meanwhile. With n:7 and n:8 loaded
    // and n:8 and n:9 joined, n:9 alone is appended.
    if (!cleared) {
        QSet<QString> loaded;
        for (const auto& message : messages)
            loaded.insert(identityOf(*message));
        for (const auto& joined : m_joinedDuringLoad)
            if (!loaded.contains(identityOf(*joined)))
                messages.append(joined);
    }
    m_joinedDuringLoad.clear();
    showMessages(std::move(messages), false);
}

void TLSNewsViewController::showMessages(QList<std::shared_ptr<TLMessage>> messages, bool animated) {
    // The base class gets one blank row object per message, while the content stays in
    // m_newsMessages and is looked up by row. Both lists must keep the same length and order, so
    // replace them together.
    QList<QVMessagePtr> rows;
    rows.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
        rows.append(std::make_shared<QVMessage>());
    m_newsMessages = std::move(messages);
    setMessages(std::move(rows));
    if (!messageTableView())
        return;
    messageTableView()->reloadData();
    scrollToBottomAnimated(animated);
}

void TLSNewsViewController::appendMessage(const std::shared_ptr<TLMessage>& message) {
    // During a load the message is shown at once and also noted, because applyLoad replaces the
    // whole list with what the store returned.
    if (isLoading())
        m_joinedDuringLoad.append(message);
    QList<std::shared_ptr<TLMessage>> messages = m_newsMessages;
    messages.append(message);
    showMessages(std::move(messages), true);
}

void TLSNewsViewController::pushMessageParsing(const os::Notification& notification) {
    const auto message = notification.object.value<std::shared_ptr<TLMessage>>();
    // The test for an empty own number keeps a page without one from taking messages whose convNo
    // is empty as well.
    if (!message || conversationNo().isEmpty() || message->convNo != conversationNo())
        return;
    appendMessage(message);
}

// --- the menu

void TLSNewsViewController::initNewsAppMenu() {
    messageInputView()->setHidden(true);
    // Reading the cache needs the record class known to the archiver.
    TLArticleCateData::modelSchema();
    const QString key = kMenuCacheKey.arg(m_newsAppData->appIdentifierid);
    QList<std::shared_ptr<TLArticleCateData>> cached;
    for (const QVariant& element : TLDataCache::sharedCache()->cachedDataWithKey(key).toList())
        if (auto category = TLArticleCateData::fromArchivedValue(element))
            cached.append(std::move(category));
    // Shows the cached menu at once; a usable reply below replaces it, and an empty cache leaves
    // the input bar hidden until then.
    setArticleCategories(cached);

    QPointer<TLSNewsViewController> self(this);
    TLArticleCateData::requestArticleCategoryByUser(
        TLConfig::sharedConfig()->userToken(), {},
        [self, key](std::optional<QList<std::shared_ptr<TLArticleCateData>>> categories, std::optional<os::Error>) {
            if (!categories || categories->isEmpty())
                return;
            QVariantList archived;
            for (const auto& category : *categories)
                archived.append(TLArticleCateData::archivedValue(category));
            // Cached before the page is tested, so the reply is kept for the next visit even if
            // this page has gone.
            TLDataCache::sharedCache()->cacheData(archived, key, [] {});
            if (self)
                self->setArticleCategories(*categories);
        });
}

void TLSNewsViewController::setArticleCategories(const QList<std::shared_ptr<TLArticleCateData>>& categories) {
    if (categories.isEmpty())
        return;
    QVMessageInputView* input = messageInputView();
    input->setHidden(false);
    QStringList titles;
    QList<std::shared_ptr<TLArticleCateData>> kept;
    for (const auto& category : categories) {
        // Entries skipped here are left out of both lists. Titles and kept grow together, so the
        // menu index handed to menuInputViewDidSelectIndex points at the right entry of
        // m_articleCategories.
        if (!category || category->depth != QLatin1String("1"))
            continue;
        titles.append(category->name);
        kept.append(category);
        m_articleStartIndexs.insert(category->categoryId, QStringLiteral("0"));
    }
    if (m_menuView) {
        m_menuView->removeFromSuperview();
        delete m_menuView.data();
    }
    auto* menu = new TLMenuBackView(input->bounds(), titles);
    menu->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    menu->setDelegate(this);
    input->addSubview(menu);
    input->bringSubviewToFront(menu);
    m_menuView = menu;
    m_articleCategories = kept;
}

void TLSNewsViewController::menuInputViewDidSelectIndex(qint64 index) {
    if (index < 0 || index >= m_articleCategories.size())
        return;
    // A copy of the shared pointer: a menu rebuilt before the reply arrives replaces
    // m_articleCategories, but the closure still owns its category.
    const std::shared_ptr<TLArticleCateData> category = m_articleCategories.at(index);
    os::UsageStatistics::current().event(kMenuEvent, {{QStringLiteral("title"), category->name}});
    const QString start = m_articleStartIndexs.value(category->categoryId, QStringLiteral("0"));
    const QVariantMap params{{QStringLiteral("categoryId"), category->categoryId},
                             {QStringLiteral("limit"), QString::number(kArticlesPerFetch)},
                             {QStringLiteral("start"), start}};
    QPointer<TLSNewsViewController> self(this);
    TLArticleData::requestArticlesByUser(
        TLConfig::sharedConfig()->userToken(), params,
        [self, category, start](std::optional<QList<std::shared_ptr<TLArticleData>>> articles, quint64,
                                std::optional<os::Error>) {
            // A missing list, as after an error, is passed on as an empty one and so ends in the
            // same text as having no further news.
            if (self)
                self->articlesArrived(category, start, articles.value_or(QList<std::shared_ptr<TLArticleData>>{}));
        });
}

void TLSNewsViewController::articlesArrived(const std::shared_ptr<TLArticleCateData>& category, const QString& start,
                                            const QList<std::shared_ptr<TLArticleData>>& articles) {
    if (articles.isEmpty()) {
        TLHUDView::sharedInstance()->showText(kNoNewsText);
        return;
    }
    // The offset moves by what arrived, not by the limit asked for: start "10" with 3 articles
    // gives "13".
    m_articleStartIndexs.insert(category->categoryId, QString::number(start.toLongLong() + articles.size()));

    // articlesOf and the card read title, image and id back from this list, so the keys must stay
    // the same on both sides.
    QJsonArray list;
    for (const auto& article : articles)
        list.append(QJsonObject{{QStringLiteral("content"), orEmpty(article->body)},
                                {QStringLiteral("title"), orEmpty(article->title)},
                                {QStringLiteral("id"), orEmpty(article->articelId)},
                                {QStringLiteral("image"), orEmpty(article->originalThumb)},
                                {QStringLiteral("type"), QStringLiteral("news.create")}});
    const TLSchoolAppData& account = *m_newsAppData;
    TLMessageBody body;
    body.source = std::make_shared<TLMBTarget>();
    body.source->type = QStringLiteral("news");
    body.source->uId = orEmpty(account.appIdentifierid);
    body.body = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));

    auto message = std::make_shared<TLMessage>();
    message->convNo = conversationNo();
    message->fromId = orEmpty(account.appIdentifierid);
    message->fromName = orEmpty(account.name);
    message->time = nowText();
    message->msg = body.jsonString();
    // The article count goes into uId because row height, room and cell identifier are taken from
    // it: three articles give "3" and a row 324 high.
    message->uId = QString::number(articles.size());
    message->avatar = orEmpty(account.avatar.toString());
    message->content = orEmpty(articles.first()->title);

    // Stored before it is shown, so that later loads of the conversation find it; the conversation
    // data is then generated from the same message.
    TLIMDBManager::sharedManager()->insertMessage(*message);
    appendMessage(message);
    TLMessageManager::sharedManager()->generateConversationDataFromMessage(*message, false);
}

// --- pages

void TLSNewsViewController::openArticle(const QString& articleId) {
    WebRoutes::pushWebPage(navigationController(),
                              TLConfig::sharedConfig()->apiBaseURLString() + kArticlePage.arg(articleId));
}

void TLSNewsViewController::showNewsAppSettings() {
    os::UsageStatistics::current().event(kSettingsEvent);
    // The settings page gets the same record, so the code its clear names equals conversationNo()
    // and loadMessages accepts it.
    if (navigationController())
        navigationController()->pushViewController(new TLNMSettingsController(m_newsAppData), true);
}

// --- rows

std::optional<double> TLSNewsViewController::heightForRowAtIndexPathTargetMessage(os::TableView*,
                                                                                  const os::IndexPath& indexPath,
                                                                                  const QVMessageModelPtr&) {
    const auto message = newsMessageOfRow(indexPath.row);
    return tl_news::rowHeight(message ? message->uId : QString());
}

os::TableViewCell* TLSNewsViewController::cellForRowAtIndexPathTargetMessage(os::TableView* tableView,
                                                                             const os::IndexPath& indexPath,
                                                                             const QVMessageModelPtr&) {
    const auto message = newsMessageOfRow(indexPath.row);
    const QString identifier = tl_news::reuseIdentifier(message ? message->uId : QString());
    // Identifiers depend on the uIds that turn up, so each is registered with the table when first
    // needed and remembered in the set.
    if (!m_registeredIdentifiers.contains(identifier)) {
        tableView->registerClass<TLSNewsMessageCell>(identifier);
        m_registeredIdentifiers.insert(identifier);
    }
    auto* cell = qobject_cast<TLSNewsMessageCell*>(tableView->dequeueReusableCellWithIdentifier(identifier, indexPath));
    if (!cell)
        return nullptr;
    cell->setNewsMessage(message);
    QPointer<TLSNewsViewController> self(this);
    cell->setNewsMessageTapped([self](const QString& articleId) {
        if (self)
            self->openArticle(articleId);
    });
    return cell;
}
