#pragma once

// Set-up of the messages tab tests: the chat tests' school, IM server and
// user 3 (whose token the school's course lists do not know: only the
// merge's tests take the demo student's), the tab pushed on the window's
// stack.

#include "Controllers/Chat/TLTrendListCell.h"
#include "Controllers/Chat/TLTrendViewController.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "demo/Accounts.h"
#include "os/ui/TabBarItem.h"
#include "tests/Controllers/Chat/chat_test_support.h"
#include "tests/support/EventLoop.h"

#include <source_location>

namespace trendtest {

using tltest::str;

class TrendTest : public chattest::ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        server_.installMeLists();
        offlinePosts_ = os::NotificationCenter::defaultCenter().addObserver(
            TLNotificationNames::kOfflineMessageNotification, [this](const os::Notification&) { ++offlinePosted_; },
            this);
    }
    void TearDown() override {
        os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
        ChatTest::TearDown();
    }

    // The tab of either generation on the window's stack, its view loaded;
    // nothing it asked for has answered yet.
    TLTrendViewController* show(bool second = false) {
        TLTrendViewController* tab = second ? new V9TLTrendViewController : new TLTrendViewController;
        tab->loadViewIfNeeded();
        navigation_->pushViewController(tab, false);
        return tab;
    }
    // Until what the test started has reached its end: a reload comes in
    // hops (the store's read on its queue, its answer here, the pictures'
    // disk reads and fetches). The connection's timers stay armed: the
    // manual clock does not move.
    static void quiet(std::source_location where = std::source_location::current()) { tltest::quiet(where); }
    // Until the tab lists `count` rows: its reload's answer has landed.
    static bool waitForRows(const TLTrendViewController* tab, qsizetype count) {
        return tltest::waitUntil([&] { return tab->trendListDataArray().size() == count; });
    }
    static QString title(const TLTrendViewController* tab) { return tab->titleLabel()->text(); }
    static QString badge(TLTrendViewController* tab) { return tab->tabBarItem()->badgeValue(); }
    static QStringList rowNumbers(const TLTrendViewController* tab) {
        QStringList numbers;
        for (const auto& c : tab->trendListDataArray())
            numbers.append(c->convNo);
        return numbers;
    }
    static TLTrendListCell* cellAt(TLTrendViewController* tab, int row) {
        tab->tableView()->layoutIfNeeded();
        return qobject_cast<TLTrendListCell*>(tab->tableView()->cellForRowAtIndexPath({0, row}));
    }
    // A stored conversation with `unRead` unread messages.
    static void storeConversation(const QString& type, const QString& convNo, qint64 unRead = 0,
                                  const QString& laterMsg = QStringLiteral("hi")) {
        auto c = conversation(type, convNo, QStringLiteral("7"), laterMsg);
        c->unRead = unRead;
        ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*c));
    }

    os::NotificationCenter::Token offlinePosts_{};
    int offlinePosted_ = 0;
};

}  // namespace trendtest
