/*
 * Runs the conversation list of the messages tab. Login, network return and foregrounding lead to
 * IMConnection, which connects, reports progress in the title and fetches offline messages.
 * Changes to the stored conversations end in loadMessages, which reads the local store
 * asynchronously and hands the list to applyConversations for the table, tab badge and empty
 * state. Course lists from the server are written into that same store first and reach the screen
 * by the same reload. A counter drops outdated reads, and asynchronous callbacks hold a QPointer
 * because the page may be gone when they answer.
 */
#include "Controllers/Chat/TLTrendViewController.h"

#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/TLContactViewController.h"
#include "Controllers/Chat/TLSNewsViewController.h"
#include "Controllers/Chat/TLTrendListCell.h"
#include "Controllers/Chat/V9TLChatViewController.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLCourseData.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "Models/V9TLCourseData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMClient.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLIMStoreName.h"
#include "TolvaneIM/TLIMValues.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"

#include <QDateTime>
#include <QDir>
#include <QJsonObject>

namespace {

const QString kMessagesTitle = QStringLiteral("消息");
const QString kConnectingTitle = QStringLiteral("连接中...");
const QString kDisconnectedTitle = QStringLiteral("动态(未连接)");
const QString kTrendTitle = QStringLiteral("动态");
const QString kReceivingTitle = QStringLiteral("收取中...");
// At most this many of the user's courses take part in the merge.
const QString kCourseLimit = QStringLiteral("99");

// True when there is no user; the page uses it purely as a test before any work that needs one.
bool nobodyLoggedIn() { return TLTools::shouldLoginFirstByPresentingView(false); }

QString nowSeconds() {
    // Seconds with six decimals as text: 1500000000123 milliseconds become "1500000000.123000".
    // The row's relativeTime parses such text back into a number.
    return QString::asprintf("%f", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

// The course conversations of a course list: those with a group chat
// number and no parent.
template <class Course>
QList<TLConversation> courseConversations(const QList<std::shared_ptr<Course>>& courses) {
    QList<TLConversation> conversations;
    for (const auto& course : courses) {
        // The parent test needs the exact text "0", so a course with an empty parentId is skipped
        // too, as are null entries and courses without a conversation number.
        if (!course || course->conversationId.isEmpty() || course->parentId != QLatin1String("0"))
            continue;
        TLConversation conversation;
        conversation.convNo = course->conversationId;
        conversation.type = QStringLiteral("course");
        conversation.targetId = course->courseId;
        conversation.targetName = course->title;
        conversation.avatar = TLIMAbsoluteText(course->middlePicture);
        conversation.laterMsg = QStringLiteral("");
        // The time is the moment of conversion, not that of a message. updatedTime is copied from
        // it rather than read from the clock again, so the two are equal.
        conversation.createdTime = nowSeconds();
        conversation.updatedTime = conversation.createdTime;
        conversations.append(conversation);
    }
    return conversations;
}

}  // namespace

TLTrendViewController::TLTrendViewController() : TLTrendViewController(false) {}

// The flag decides three things later: which course request is sent, which chat page a row opens
// and which contacts page the left button opens. The tab item is set here because it is needed
// before the view is loaded.
TLTrendViewController::TLTrendViewController(bool secondGeneration) : m_secondGeneration(secondGeneration) {
    tabBarItem()->setTitle(kMessagesTitle);
    tabBarItem()->setImage(os::Image::named(QStringLiteral("TrendIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("TrendIconSelected")));
}

// The observers capture a plain `this`, and the table was given this object as data source and
// delegate. Both links are cut here so that neither can call into a destroyed page.
TLTrendViewController::~TLTrendViewController() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

unsigned TLTrendViewController::supportedInterfaceOrientations() const { return os::InterfaceOrientationMaskPortrait; }

void TLTrendViewController::loadView() {
    // The table is itself the page's root view, so it exists by the time viewDidLoad configures
    // it.
    m_tableView = new os::TableView(os::Screen::main().bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setRowHeight(TLTrendListCell::kRowHeight);
    setView(m_tableView);
}

void TLTrendViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_titleLabel = new os::Label(os::Rect(0, 0, 100, 40));
    m_titleLabel->setFont(os::boldSystemFont(17));
    m_titleLabel->setTextColor(os::rgbF(43.0 / 255, 51.0 / 255, 59.0 / 255));
    m_titleLabel->setTextAlignment(os::TextAlignment::Center);
    setTitleText(kMessagesTitle);
    navigationItem()->setTitleView(m_titleLabel);

    // Turns null when the page is destroyed, so the button, empty-state and later callbacks can
    // test it before use.
    QPointer<TLTrendViewController> self(this);
    navigationItem()->setRightBarButtonItem(new os::BarButtonItem(
        os::Image::named(QStringLiteral("QRScanIcon")), os::BarButtonItem::Style::Plain,
        [self](os::BarButtonItem*) {
            if (self)
                self->QRScanIconTapped();
        },
        this));
    navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
        os::Image::named(QStringLiteral("ContactIcon")), os::BarButtonItem::Style::Plain,
        [self](os::BarButtonItem*) {
            if (self)
                self->contactIconTapped();
        },
        this));

    // Registers the row class under the identifier that cellForRowAtIndexPath dequeues with; the
    // static_cast there depends on this pairing.
    m_tableView->registerClass<TLTrendListCell>(kCellIdentifier);
    m_tableView->setTableFooterView(new os::View());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    m_emptyState = new os::EmptyStateView;
    m_emptyState->setImage(os::Image::named(QStringLiteral("EmptyTrendIcon")));
    m_emptyState->setTitle(QStringLiteral("暂无动态消息"));
    m_emptyState->titleLabel()->setFont(os::boldSystemFont(15));
    m_emptyState->titleLabel()->setTextColor(os::rgbF(113.0 / 255, 119.0 / 255, 125.0 / 255));
    // The check reads the list itself, so it is only as current as the last update call, which
    // showBadge makes after each applied load.
    m_emptyState->setEmptinessCheck([self] { return self && self->m_trendListDataArray.isEmpty(); });
    m_emptyState->attachTo(m_tableView);

    if (!nobodyLoggedIn()) {
        IMConnection();
        // The tab is mounted unselected: the stored unread total shows on
        // its item from launch, not from its first appearance.
        loadMessages();
    }

    os::NotificationCenter& center = os::NotificationCenter::defaultCenter();
    // Passing `this` as the owner lets the destructor remove all five observers in one call. An
    // observer added without it would stay registered and keep a dangling capture.
    center.addObserver(
        TLMessageManager::kMessagePushNotification, [this](const os::Notification& n) { loadMessages(n); }, this);
    center.addObserver(
        TLTools::kUserLoginNotification, [this](const os::Notification& n) { userLoginNotification(n); }, this);
    center.addObserver(
        TLTools::kUserLogoutNotification, [this](const os::Notification& n) { userLogoutNotification(n); }, this);
    center.addObserver(
        os::Application::willEnterForegroundNotification, [this](const os::Notification&) { IMConnection(); }, this);
    // Network return takes the login path on purpose of the code's flow: it sets the store path
    // again and then connects, and it does nothing while nobody is logged in.
    center.addObserver(
        TLTools::kNetworkReachableNotification, [this](const os::Notification& n) { userLoginNotification(n); },
        this);
}

void TLTrendViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // The stored list is shown first, without waiting for the server. The course request that
    // follows triggers another load once its results are in the store.
    loadMessages();
    loadLearningCourses();
    TLMessageManager::imSync();
}

void TLTrendViewController::setTitleText(const QString& text, bool sizeToFit) {
    // The label is made in viewDidLoad, so an earlier call has nothing to write to. Passing false
    // for sizeToFit changes the text but keeps the label's present size.
    if (!m_titleLabel)
        return;
    m_titleLabel->setText(text);
    if (sizeToFit)
        m_titleLabel->sizeToFit();
}

// ---- Connection ----

void TLTrendViewController::IMConnection() {
    if (nobodyLoggedIn())
        return;
    TLMessageManager* manager = TLMessageManager::sharedManager();
    // Several events may call this in a row, so an existing connection ends it here and the title
    // stays as it is.
    if (manager->serverConnected())
        return;
    setTitleText(kConnectingTitle);
    QPointer<TLTrendViewController> self(this);
    manager->connectToIMServer([self](std::optional<os::Error> error) {
        if (!self)
            return;
        // On failure the title says "not connected", but with messaging disabled in the
        // configuration it is replaced at once by the plain title, since no connection is expected
        // then.
        if (error) {
            self->setTitleText(kDisconnectedTitle);
            if (!TLConfig::sharedConfig()->IMEnabled())
                self->setTitleText(kTrendTitle);
            return;
        }
        self->setTitleText(kReceivingTitle);
        // The two flags are handled independently: `finished` ends the "receiving" title, and
        // `hasMessages` reloads the list and tells other listeners. The page is tested again
        // because this answer comes later than the connection's.
        TLMessageManager::sharedManager()->checkOfflineMessages([self](bool finished, bool hasMessages) {
            if (!self)
                return;
            if (finished)
                self->setTitleText(kTrendTitle, false);
            if (hasMessages) {
                self->loadMessages();
                os::NotificationCenter::defaultCenter().post(TLNotificationNames::kOfflineMessageNotification);
            }
        });
    });
}

void TLTrendViewController::userLoginNotification(const os::Notification&) {
    // Without a user there is no store to name and nothing to connect.
    if (nobodyLoggedIn())
        return;
    // The path is set before connecting, because offline messages found after the connection lead
    // to a read from this store.
    TLIMDBManager::sharedManager()->setDatabasePath(QDir(os::paths::documentsDir()).filePath(TLIMStoreFileName()));
    TLMessageManager::schoolEnabledIM();
    IMConnection();
}

void TLTrendViewController::userLogoutNotification(const os::Notification&) {
    // Logout has dropped the user's manager already; a new one would fetch
    // the lists of nobody. The socket the old one left open closes here.
    if (TLMessageManager* manager = TLMessageManager::existingManager())
        manager->disconnectIMServer();
    else
        TLIMClient::sharedClient()->disconnectClient();
    // The store manager is reset before the reload, so the reload does not go through the old
    // manager. The reload also raises the load counter, which discards a read begun for the
    // previous user that answers late.
    TLIMDBManager::resetManager();
    loadMessages();
}

// ---- The list and the badge ----

void TLTrendViewController::loadMessages(const std::optional<os::Notification>&) {
    // Each call gets its own number, and only the newest may change the page. If load 5 starts
    // while load 4 is still reading, the answer of 4 is dropped even when it arrives first.
    const quint64 load = ++m_loads;
    QPointer<TLTrendViewController> self(this);
    // Both generations: the store reads on its queue and answers here; the
    // unread sum is a pass over the list, done with the answer.
    TLIMDBManager::sharedManager()->selectConversations(
        [self, load](std::optional<TLIMDBManager::Conversations> read) {
            if (!self)
                return;
            // A read that gives no result is treated as an empty list, so the table empties and
            // the tab badge clears. A null entry adds nothing to the total.
            TLIMDBManager::Conversations conversations = read.value_or(TLIMDBManager::Conversations());
            qint64 total = 0;
            for (const auto& conversation : std::as_const(conversations))
                total += conversation ? conversation->unRead : 0;
            self->applyConversations(std::move(conversations), total, load);
        });
}

void TLTrendViewController::applyConversations(QList<std::shared_ptr<TLConversation>> conversations, qint64 total,
                                               quint64 load) {
    // An earlier load that finished late must not undo a later one.
    if (load != m_loads)
        return;
    // The list has to be replaced before showBadge, because that updates the empty state, whose
    // check reads this list. The table reload comes after it for the same reason: its row count
    // comes from the list.
    m_trendListDataArray = std::move(conversations);
    showBadge(total);
    if (m_tableView)
        m_tableView->reloadData();
}

void TLTrendViewController::showBadge(qint64 total) {
    // A total of 0 removes the badge, 99 shows as "99", and from 100 on only dots are shown, so
    // the text stays short.
    tabBarItem()->setBadgeValue(total == 0 ? QString()
                                : total < 100 ? QString::number(total)
                                              : QStringLiteral("···"));
    if (m_emptyState)
        m_emptyState->update();
}

// ---- Course groups ----

void TLTrendViewController::loadLearningCourses() {
    if (nobodyLoggedIn())
        return;
    const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
    // A teacher gets two independent requests, teaching and learning, and each merges and reloads
    // by itself. Without user data only the learning request is sent.
    if (user && user->roles.contains(QStringLiteral("ROLE_TEACHER")))
        loadTeachingCourses();
    requestCourses(QStringLiteral("learn"));
}

void TLTrendViewController::loadTeachingCourses() { requestCourses(QStringLiteral("teaching")); }

void TLTrendViewController::requestCourses(const QString& relation) {
    const QVariantMap params{{QStringLiteral("relation"), relation}, {QStringLiteral("limit"), kCourseLimit}};
    QPointer<TLTrendViewController> self(this);
    // `any` tells whether the server's list had entries, not whether a conversation was left after
    // filtering. A list with only unsuitable courses therefore inserts nothing but still reloads.
    auto merge = [self](QList<TLConversation> conversations, bool any) {
        if (!any)
            return;
        // The inserts run off the main thread and are finished before the hop back, so the reload
        // sees all of them. They do not depend on the page: if it closes meanwhile, the store is
        // still filled and only the reload is skipped.
        os::globalQueue().async([self, conversations = std::move(conversations)] {
            for (const TLConversation& conversation : conversations)
                TLIMDBManager::sharedManager()->insertConversation(conversation);
            os::dispatchMain([self] {
                if (self)
                    self->loadMessages();
            });
        });
    };
    const QString token = TLConfig::sharedConfig()->userToken();
    // Both branches do the same with different course classes, which is why courseConversations is
    // a template. An error or a missing list leaves the stored conversations untouched.
    if (m_secondGeneration) {
        V9TLCourseData::requestLearningCoursesOfUser(
            token, params, [merge](auto courses, quint64, std::optional<os::Error> error) {
                if (!error && courses)
                    merge(courseConversations(*courses), !courses->isEmpty());
            });
        return;
    }
    TLCourseData::requestLearningCoursesOfUser(token, params,
                                               [merge](auto courses, quint64, std::optional<os::Error> error) {
                                                   if (!error && courses)
                                                       merge(courseConversations(*courses), !courses->isEmpty());
                                               });
}

// ---- Rows ----

int TLTrendViewController::numberOfRowsInSection(os::TableView*, int) { return int(m_trendListDataArray.size()); }

os::TableViewCell* TLTrendViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLTrendListCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    // value() gives a null pointer for a row outside the list instead of asserting, and the cell
    // returns early on null.
    cell->setTlCellData(m_trendListDataArray.value(indexPath.row));
    return cell;
}

bool TLTrendViewController::canEditRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const auto conversation = m_trendListDataArray.value(indexPath.row);
    // Notices cannot be swiped away, and neither can a row that has no conversation.
    return conversation && conversation->type != QLatin1String("notice");
}

QList<os::TableViewRowAction> TLTrendViewController::editActionsForRowAtIndexPath(os::TableView*,
                                                                                 const os::IndexPath&) {
    QPointer<TLTrendViewController> self(this);
    // The row is taken from the path handed over when the button runs, not from the one known when
    // it was made, because rows may have moved in between.
    return TLTrendListCell::rightUtilBtns([self](const os::TableViewRowAction&, const os::IndexPath& path) {
        if (self)
            self->deleteConversationAtRow(path.row);
    });
}

void TLTrendViewController::deleteConversationAtRow(int row) {
    m_tableView->hideSwipeActions(true);
    // The list may have been replaced by a shorter one while the button was showing, so the row is
    // checked again.
    if (row < 0 || row >= m_trendListDataArray.size())
        return;
    // The entry leaves the list before the table is told, since the table's row count after the
    // deletion must match numberOfRowsInSection. With 5 rows, the list holds 4 when
    // deleteRowsAtIndexPaths runs.
    const std::shared_ptr<TLConversation> conversation = m_trendListDataArray.takeAt(row);
    TLIMDBManager::sharedManager()->deleteConversationByNo(conversation ? conversation->convNo : QString());
    m_tableView->deleteRowsAtIndexPaths({os::IndexPath{0, row}}, os::TableViewRowAnimation::Automatic);
    // The removal above changes neither the tab badge nor the empty state; this reload recomputes
    // the unread total without the deleted conversation.
    loadMessages();
}

void TLTrendViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const std::shared_ptr<TLConversation> conversation = m_trendListDataArray.value(indexPath.row);
    if (!conversation || !navigationController())
        return;
    os::ViewController* page = nullptr;
    // News is tested before the generation flag, so both generations open the same news page. It
    // takes a school app model, not a conversation, so one is built from JSON with a fixed name
    // and title and the conversation's id, avatar and type.
    if (conversation->type == QLatin1String("news")) {
        const QJsonObject record{{QStringLiteral("name"), QStringLiteral("资讯")},
                                 {QStringLiteral("code"), conversation->type},
                                 {QStringLiteral("id"), conversation->targetId.isNull() ? QString("") : conversation->targetId},
                                 {QStringLiteral("avatar"), conversation->avatar.isNull() ? QString("") : conversation->avatar},
                                 {QStringLiteral("title"), QStringLiteral("网校资讯服务")}};
        page = new TLSNewsViewController(TLSchoolAppData::modelFromJSON(record));
    } else if (m_secondGeneration) {
        page = new V9TLChatViewController(conversation);
    } else {
        page = new TLChatViewController(conversation);
    }
    // Set before the push, so the tab bar setting is in place when the navigation controller shows
    // the page.
    page->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(page, true);
}

void TLTrendViewController::contactIconTapped() {
    if (!navigationController())
        return;
    // The second-generation page is held through the first-generation pointer type, so the
    // remaining steps are the same for both.
    TLContactViewController* contacts =
        m_secondGeneration ? new V9TLContactViewController : new TLContactViewController;
    contacts->setHidesBottomBarWhenPushed(true);
    m_contactViewController = contacts;
    navigationController()->pushViewController(contacts, true);
}
