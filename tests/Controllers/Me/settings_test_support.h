#pragma once

// Shared set-up of the settings page tests: the root tab controllers of
// tests/Controllers/Main/tab_test_support.h on the app's window (the
// settings page is their fourth tab), with helpers that read the page's
// rows and tap them, its alerts and the HUD.

#include "Controllers/Common/TLGroupedTableViewCell.h"
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Me/TLNotiSettingViewController.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/UsageStatistics.h"
#include "os/purchase/FakePaymentQueue.h"
#include "os/ui/Appearance.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/Switch.h"
#include "os/ui/TableViewCell.h"
#include "tests/Controllers/Main/tab_test_support.h"

namespace settingstest {

using tabtest::Generation;
using tltest::str;

inline constexpr Generation kGenerations[] = {Generation::First, Generation::Second};

class SettingsTest : public tabtest::TabTest {
protected:
    void SetUp() override {
        tabtest::TabTest::SetUp();
        // Opaque bars, as the app's appearance makes them: pages start below them.
        os::Appearance::shared().navigationBar.translucent = false;
    }

    // The root tabs of `generation` on the window, showing the settings tab.
    TLMSettingsViewController* openSettingsTab(Generation generation) {
        TLRootTabViewController* tabs = installNew(generation);
        tabs->setSelectedIndex(3);
        toolstest::drainEvents();
        return settingsPageOf(tabs);
    }
    static TLMSettingsViewController* settingsPageOf(TLRootTabViewController* tabs) {
        os::NavigationController* navigation = tabs->navigationControllerAt(3);
        return navigation ? qobject_cast<TLMSettingsViewController*>(navigation->viewControllers().value(0))
                          : nullptr;
    }
    TLRootTabViewController* tabs() const { return qobject_cast<TLRootTabViewController*>(rootScreen()); }

    // A settings page pushed on the Me tab's stack, as the Me tabs push it.
    TLMSettingsViewController* pushSettingsOnMeTab() {
        auto* page = new TLMSettingsViewController;
        page->setHidesBottomBarWhenPushed(true);
        tabs()->setSelectedIndex(1);
        tabs()->navigationControllerAt(1)->pushViewController(page, false);
        toolstest::drainEvents();
        return page;
    }

    static os::TableViewCell* cellAt(os::TableView* table, int section, int row) {
        table->layoutIfNeeded();
        return table->cellForRowAtIndexPath(os::IndexPath{section, row});
    }
    static QString titleAt(os::TableView* table, int section, int row) {
        os::TableViewCell* cell = cellAt(table, section, row);
        return cell ? cell->textLabel()->text() : QString();
    }
    static QString detailAt(os::TableView* table, int section, int row) {
        os::TableViewCell* cell = cellAt(table, section, row);
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : QString();
    }
    // A finger on the row, as the user selects it.
    static void tapRow(os::TableView* table, int section, int row) {
        os::TableViewCell* cell = cellAt(table, section, row);
        ASSERT_NE(cell, nullptr) << "no row " << section << "/" << row;
        ASSERT_EQ(os::synth::tap(cell, os::Point{40, cell->bounds().height() / 2}), cell->contentView());
        toolstest::drainEvents();
    }
    static void tapSwitch(os::Switch* control) {
        ASSERT_NE(os::synth::tap(control), nullptr);
        toolstest::drainEvents();
    }

    // The alert over the window's root now, null when none.
    os::AlertController* shownAlert() const { return alertOn(rootScreen()); }
    // Titles of the alert's buttons in order.
    static QStringList buttonTitles(const os::AlertController* alert) {
        QStringList titles;
        for (const os::AlertAction& action : alert->actions())
            titles << action.title;
        return titles;
    }
    void tapAlertButton(const QString& title) {
        os::AlertController* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        const QStringList titles = buttonTitles(alert);
        ASSERT_TRUE(titles.contains(title)) << str(titles.join(','));
        alert->tapAction(int(titles.indexOf(title)));
        toolstest::drainEvents();
    }
    // Lets the HUD's message time out (at most 5 s), so it covers nothing.
    void letMessagesGo() {
        clock_.advanceSeconds(6);
        toolstest::drainEvents();
    }
    // The text of the HUD message on the window, empty when none.
    QString hudText() const {
        os::ProgressHUD* hud = shownHUD();
        return hud && hud->isShowing() ? hud->labelText() : QString();
    }

    // Every page observes the payment queue: the scripted one, never the
    // process-wide local store.
    os::FakePaymentQueue payments_;
    os::PaymentQueueOverride paymentsScope_{payments_};
    os::AppearanceScope appearance_;
    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
};

}  // namespace settingstest
