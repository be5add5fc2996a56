#pragma once

#include "ChatKit/QVMessageTableViewController.h"
#include "Controllers/Chat/TLArticleCateData.h"
#include "Controllers/Chat/TLArticleData.h"
#include "Controllers/Chat/TLMenuBackView.h"
#include "Models/TLSchoolAppData.h"
#include "TolvaneIM/TLMessage.h"
#include "os/foundation/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class TLSNewsMessageCell;

// The school's news service account as a chat-like column: each stored
// message of the account's conversation (number = the account's code) is
// a card of up to three articles, and a bottom menu of the school's
// top-level article categories takes the place of the input bar. A tap on
// a category fetches its next three articles and files them as a new
// message; a tap on an article opens its page; the bar button opens the
// account's settings, whose clear empties the column and the stored
// history (only a clear naming this account's conversation does).
//
// The kit's rows stand one for one beside the account's TLMessages, which
// answer the cell and height hooks. The store is read and cleared on the
// global queue and the rows change on the main thread; a message filed
// while a load runs stays, once. Portrait only.
class TLSNewsViewController : public QVMessageTableViewController, public TLMenuBackViewDelegate {
    Q_OBJECT
public:
    static constexpr int kArticlesPerFetch = 3;
    static inline const QString kNoNewsText = QStringLiteral("暂无资讯");
    static inline const QString kMenuCacheKey = QStringLiteral("appMenu_%1");
    static inline const QString kArticlePage = QStringLiteral("/mobile/main#/article/%1");
    static inline const QString kMenuEvent = QStringLiteral("alumni_serviceBulletin_information_bottomButton");
    static inline const QString kSettingsEvent = QStringLiteral("alumni_serviceBulletin_informationFloorButton");

    TLSNewsViewController(const std::shared_ptr<TLSchoolAppData>& newsAppData);
    ~TLSNewsViewController() override;

    const std::shared_ptr<TLSchoolAppData>& newsAppData() const { return m_newsAppData; }
    // The menu's categories (index i is menu item i) and the offset of the
    // next article to fetch per category id, as decimal text.
    const QList<std::shared_ptr<TLArticleCateData>>& articleCategories() const { return m_articleCategories; }
    const QHash<QString, QString>& articleStartIndexs() const { return m_articleStartIndexs; }
    // The account's messages, one per row, in row order.
    const QList<std::shared_ptr<TLMessage>>& newsMessages() const { return m_newsMessages; }
    std::shared_ptr<TLMessage> newsMessageOfRow(int row) const;
    // The bottom menu, once a category list was shown.
    TLMenuBackView* menuView() const { return m_menuView; }
    // True while a load or clear of the store runs.
    bool isLoading() const { return m_loadsInFlight > 0; }

    // Null reads the conversation from the store; a "ClearMessages" that
    // names this account's conversation deletes it; any other does nothing.
    void loadMessages(const os::Notification* notification = nullptr);
    // A filed message of this conversation ("MessagePush") joins the column.
    void pushMessageParsing(const os::Notification& notification);
    // The menu from the cached categories, then from the school's.
    void initNewsAppMenu();
    // Builds the menu of the list's top-level categories (depth "1"), each
    // starting at offset "0"; an empty list changes nothing.
    void setArticleCategories(const QList<std::shared_ptr<TLArticleCateData>>& categories);
    void showNewsAppSettings();
    void openArticle(const QString& articleId);

    // TLMenuBackViewDelegate: fetches the category's next articles.
    void menuInputViewDidSelectIndex(qint64 index) override;

    // os::ViewController
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // Chat kit hooks
    std::optional<bool> shouldLoadMoreMessagesScrollToTop() override { return false; }
    std::optional<double> heightForRowAtIndexPathTargetMessage(os::TableView* tableView, const os::IndexPath& indexPath,
                                                               const QVMessageModelPtr& message) override;
    os::TableViewCell* cellForRowAtIndexPathTargetMessage(os::TableView* tableView, const os::IndexPath& indexPath,
                                                          const QVMessageModelPtr& message) override;

private:
    QString conversationNo() const;
    // Replaces the rows; `animated` scrolls to the bottom with an animation.
    void showMessages(QList<std::shared_ptr<TLMessage>> messages, bool animated);
    void appendMessage(const std::shared_ptr<TLMessage>& message);
    void applyLoad(int round, QList<std::shared_ptr<TLMessage>> messages, bool cleared);
    void articlesArrived(const std::shared_ptr<TLArticleCateData>& category, const QString& start,
                         const QList<std::shared_ptr<TLArticleData>>& articles);

    std::shared_ptr<TLSchoolAppData> m_newsAppData;
    QList<std::shared_ptr<TLArticleCateData>> m_articleCategories;
    QHash<QString, QString> m_articleStartIndexs;
    QList<std::shared_ptr<TLMessage>> m_newsMessages;
    // Messages that joined while a load ran; they stay after it.
    QList<std::shared_ptr<TLMessage>> m_joinedDuringLoad;
    QPointer<TLMenuBackView> m_menuView;
    QSet<QString> m_registeredIdentifiers;
    QList<os::NotificationCenter::Token> m_observers;
    int m_loadRound = 0;
    int m_loadsInFlight = 0;
};
