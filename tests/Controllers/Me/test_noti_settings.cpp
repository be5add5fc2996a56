// The new-message notification settings: the switches store the array the
// IM message manager reads, and the permission row follows the system's
// answer each time the application becomes active.
#include "os/foundation/UrlOpener.h"
#include "os/ui/Application.h"
#include "tests/Controllers/Me/settings_test_support.h"

namespace {

using settingstest::Generation;

// Reaches the page through the settings tab, as a user does, and reads the stored array straight
// from the user defaults.
class NotiSettingsTest : public settingstest::SettingsTest {
protected:
    // The page as the settings tab opens it.
    TLNotiSettingViewController* openPage() {
        TLMSettingsViewController* settings = openSettingsTab(Generation::First);
        tapRow(settings->tableView(), 0, TLMSettingsViewController::NotificationRow);
        // Null when the row opened some other page, so a test should check the result before using
        // it.
        return qobject_cast<TLNotiSettingViewController*>(settings->navigationController()->topViewController());
    }
    // Goes past TLConfig on purpose of the check: a value held just in memory would not show up
    // here.
    static QVariant storedSettings() { return os::UserDefaults::standard().value(QStringLiteral("notiSettings")); }
    static QStringList stored() {
        QStringList texts;
        for (const QVariant& value : storedSettings().toList())
            texts << value.toString();
        return texts;
    }
};

TEST_F(NotiSettingsTest, ThePageShowsThePermissionRowAndBothSwitchesAsStored) {
    // The first place is the sound, the second the vibration. Using different values for the two
    // would reveal switches that read each other's place.
    TLConfig::sharedConfig()->setNotiSettings({QStringLiteral("1"), QStringLiteral("0")});
    TLNotiSettingViewController* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("新消息通知"));
    // One inner list per section: the permission row alone, then the two switches.
    EXPECT_EQ(page->notiSettingArray(),
              (QList<QStringList>{{QStringLiteral("接收新消息通知")}, {QStringLiteral("声音"), QStringLiteral("振动")}}));
    os::TableView* table = page->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->tableHeaderView()->frame().height(), 15);

    EXPECT_EQ(titleAt(table, 0, 0), QStringLiteral("接收新消息通知"));
    EXPECT_EQ(detailAt(table, 0, 0), QStringLiteral("已关闭"));
    os::TableViewCell* permission = cellAt(table, 0, 0);
    EXPECT_EQ(permission->accessoryType(), os::TableViewCellAccessoryType::None);
    EXPECT_EQ(permission->selectionStyle(), os::TableViewCellSelectionStyle::None);
    // The mark is per section, so a section's single row is its last; in the second section it
    // falls on row 1.
    EXPECT_TRUE(qobject_cast<TLGroupedTableViewCell*>(permission)->isLastCell());

    EXPECT_EQ(titleAt(table, 1, 0), QStringLiteral("声音"));
    EXPECT_EQ(titleAt(table, 1, 1), QStringLiteral("振动"));
    EXPECT_TRUE(page->soundSwitch()->isDescendantOf(cellAt(table, 1, 0)));
    EXPECT_TRUE(page->vibrateSwitch()->isDescendantOf(cellAt(table, 1, 1)));
    EXPECT_TRUE(page->soundSwitch()->isOn());
    EXPECT_FALSE(page->vibrateSwitch()->isOn());
    EXPECT_FALSE(qobject_cast<TLGroupedTableViewCell*>(cellAt(table, 1, 0))->isLastCell());
    EXPECT_TRUE(qobject_cast<TLGroupedTableViewCell*>(cellAt(table, 1, 1))->isLastCell());
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(cellAt(table, 1, row)->reuseIdentifier(), TLNotiSettingViewController::kCellIdentifier);
        EXPECT_EQ(cellAt(table, 1, row)->selectionStyle(), os::TableViewCellSelectionStyle::None);
    }
}

TEST_F(NotiSettingsTest, EachSwitchStoresItsPlaceInTheArray) {
    // Each case taps one switch and expects its place alone to flip: {"0", "0"} with the vibration
    // tapped becomes {"0", "1"}, the sound staying off.
    const struct {
        const char* name;
        QStringList before;
        bool sound;  // which switch is tapped
        QStringList after;
        const char* event;
    } cases[] = {
        {"sound off with the default vibration", {"1", "1"}, true, {"0", "1"},
         "i_mySetting_newMessageNotification_sound"},
        {"vibration off", {"1", "1"}, false, {"1", "0"}, "i_mySetting_newMessageNotification_vibration"},
        {"sound back on", {"0", "1"}, true, {"1", "1"}, "i_mySetting_newMessageNotification_sound"},
        {"vibration back on, sound kept off", {"0", "0"}, false, {"0", "1"},
         "i_mySetting_newMessageNotification_vibration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page opens, so that the switches start from this state and one tap flips
        // the intended way.
        TLConfig::sharedConfig()->setNotiSettings(c.before);
        statistics_ = os::RecordingUsageStatistics();
        TLNotiSettingViewController* page = openPage();
        ASSERT_NE(page, nullptr);
        tapSwitch(c.sound ? page->soundSwitch() : page->vibrateSwitch());
        EXPECT_EQ(TLConfig::sharedConfig()->notiSettings(), c.after);
        // Checks the persisted copy as well as the one in TLConfig; both have to change with the
        // tap.
        EXPECT_EQ(stored(), c.after);
        // Only the last event is compared, since opening the page through the settings row records
        // one of its own.
        EXPECT_EQ(statistics_.eventNames().last(), QString::fromLatin1(c.event));
    }
}

TEST_F(NotiSettingsTest, TheDefaultArrayIsBothOnAndSoundOffStoresZeroOne) {
    // Nothing stored yet: both on by default.
    os::UserDefaults::standard().remove(QStringLiteral("notiSettings"));
    // The shared config may still hold an array from before the key was removed; a new one has to
    // fall back to the default.
    TLConfig::resetSharedConfig();
    TLNotiSettingViewController* page = openPage();
    EXPECT_TRUE(page->soundSwitch()->isOn());
    EXPECT_TRUE(page->vibrateSwitch()->isOn());
    tapSwitch(page->soundSwitch());
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
}

TEST_F(NotiSettingsTest, TappingTheSwitchRowsChangesNothingAndThePermissionRowOpensTheSystemSettings) {
    // The recorder is created before any row is tapped, so that an address opened by the switch
    // rows would be caught as well.
    os::RecordingUrlOpener opener;
    TLNotiSettingViewController* page = openPage();
    const QStringList before = TLConfig::sharedConfig()->notiSettings();
    // The switch alone reacts to a tap; the row around it must neither flip it nor open anything.
    tapRow(page->tableView(), 1, 0);
    tapRow(page->tableView(), 1, 1);
    EXPECT_EQ(TLConfig::sharedConfig()->notiSettings(), before);
    EXPECT_TRUE(page->soundSwitch()->isOn());
    EXPECT_TRUE(opener.openedURLs().isEmpty());

    tapRow(page->tableView(), 0, 0);
    EXPECT_EQ(opener.openedURLs(), QList<QUrl>{TLTools::kAppSettingsURL});
}

TEST_F(NotiSettingsTest, ThePermissionRowFollowsTheSystemWhenTheAppBecomesActive) {
    app_->registerUserNotificationSettings(0);
    TLNotiSettingViewController* page = openPage();
    os::TableView* table = page->tableView();
    EXPECT_EQ(detailAt(table, 0, 0), QStringLiteral("已关闭"));

    // The user allows notifications in the system settings; the page is
    // told only once the app is active again.
    app_->resignActive();
    app_->registerUserNotificationSettings(7);
    toolstest::drainEvents();
    // Still the old text: the permission has changed, but the page asks again on activation and
    // not before.
    EXPECT_EQ(detailAt(table, 0, 0), QStringLiteral("已关闭"));
    app_->becomeActive();
    toolstest::drainEvents();
    EXPECT_EQ(detailAt(table, 0, 0), QStringLiteral("已开启"));

    // And back off.
    app_->resignActive();
    app_->registerUserNotificationSettings(0);
    app_->becomeActive();
    toolstest::drainEvents();
    EXPECT_EQ(detailAt(table, 0, 0), QStringLiteral("已关闭"));

    // A page gone observes nothing any more.
    QPointer<TLNotiSettingViewController> gone(page);
    page->navigationController()->popViewControllerAnimated(false);
    toolstest::drainEvents();
    // The stack held the page's last owner, so popping it destroys it; the QPointer turns null
    // where the raw pointer would dangle.
    EXPECT_TRUE(gone.isNull());
    app_->resignActive();
    app_->becomeActive();
    // No check follows, because an observer left behind would be called on the destroyed page
    // during this activation.
    toolstest::drainEvents();
}

}  // namespace
