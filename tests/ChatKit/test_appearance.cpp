/*
 * Checks the shared appearance store and the two plain view classes built beside it. The store is
 * one object for the whole process, so a value set in one test would be seen by the next; the
 * tests that change it put it back before they end. Lookups go through a style dictionary first
 * and fall back to a default for each key, with separate dictionaries for the input bar and the
 * message table.
 */
#include "ChatKit/QVBaseTableViewCell.h"
#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVMessageTableView.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Helper = QVConfigurationHelper;

// The slots exist before the threads start and each thread writes only its own, so the vector
// needs no lock. All threads are joined before the slots are read.
TEST(Appearance, OneStoreWhicheverThreadAsksFirst) {
    std::vector<Helper*> seen(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = Helper::appearance(); });
    for (auto& thread : threads)
        thread.join();
    for (Helper* helper : seen)
        EXPECT_EQ(helper, Helper::appearance());
}

TEST(Appearance, MenuTitlesStartAsTheKitTextsAndTheSettersReplaceOrClear) {
    Helper& store = *Helper::appearance();
    // Holds only while nothing has changed the titles earlier in the process, which is why they
    // are restored below.
    EXPECT_EQ(store.popMenuTitles(), (QStringList{"复制", "转发", "收藏", "更多"}));
    EXPECT_FALSE(store.messageInputViewStyle());
    EXPECT_FALSE(store.messageTableStyle());

    // Clearing does not bring the kit's titles back, so they are kept here for the last step.
    const QStringList before = store.popMenuTitles();
    store.setupPopMenuTitles(QStringList{"复制", "转发"});
    EXPECT_EQ(store.popMenuTitles(), (QStringList{"复制", "转发"}));
    // No value leaves an empty list, unlike the styles below, where no value means a return to the
    // defaults.
    store.setupPopMenuTitles(std::nullopt);
    EXPECT_TRUE(store.popMenuTitles().isEmpty());
    store.setupPopMenuTitles(before);

    store.setupMessageTableStyle(QVariantMap{{Helper::kMessageTableAvatarTypeKey, 2}});
    EXPECT_EQ(store.messageTableStyleValue(Helper::kMessageTableAvatarTypeKey).toInt(), 2);
    // Dropping the style leaves no dictionary at all, which is the state the test found.
    store.setupMessageTableStyle(std::nullopt);
    EXPECT_FALSE(store.messageTableStyle());
}

// A key with the value expected while no style names it; an empty QVariant stands for a key
// without a default.
struct DefaultCase {
    QString key;
    QVariant value;
};

TEST(Appearance, EveryKeyHasItsDefaultUntilADictionaryNamesIt) {
    Helper& store = *Helper::appearance();
    // The store must hold no style at this point, or a named value would be compared in place of
    // the default.
    const std::vector<DefaultCase> inputDefaults{
        {Helper::kInputViewVoiceNormalImageNameKey, "voice"},
        {Helper::kInputViewVoiceHLImageNameKey, "voice_HL"},
        {Helper::kInputViewVoiceHolderImageNameKey, "VoiceBtn_Black"},
        {Helper::kInputViewVoiceHolderHLImageNameKey, "VoiceBtn_BlackHL"},
        {Helper::kInputViewExtensionNormalImageNameKey, "multiMedia"},
        {Helper::kInputViewExtensionHLImageNameKey, "multiMedia_HL"},
        {Helper::kInputViewKeyboardNormalImageNameKey, "keyboard"},
        {Helper::kInputViewKeyboardHLImageNameKey, "keyboard_HL"},
        {Helper::kInputViewEmotionNormalImageNameKey, "face"},
        {Helper::kInputViewEmotionHLImageNameKey, "face_HL"},
        {Helper::kInputViewBackgroundImageNameKey, "input-bar-flat"},
        {Helper::kInputViewBackgroundColorKey, QVariant()},
        {Helper::kInputViewBorderColorKey, os::rgbF(0.8, 0.8, 0.8)},
        {Helper::kInputViewBorderWidthKey, 0.65},
        {Helper::kInputViewCornerRadiusKey, 6.0},
        {Helper::kInputViewPlaceHolderKey, "发送消息"},
        {Helper::kInputViewPlaceHolderTextColorKey, QVariant()},
        {Helper::kInputViewTextColorKey, QVariant()},
        {Helper::kMessageTablePlaceholderImageNameKey, "placeholderImage"},
    };
    const std::vector<DefaultCase> tableDefaults{
        {Helper::kMessageTableReceivingSolidImageNameKey, QVariant()},
        {Helper::kMessageTableSendingSolidImageNameKey, QVariant()},
        {Helper::kMessageTableVoiceUnreadImageNameKey, "msg_chat_voice_unread"},
        {Helper::kMessageTableAvatarPalceholderImageNameKey, "avatar"},
        {Helper::kMessageTableAvatarTypeKey, 0},
        {Helper::kMessageTableCustomLoadAvatarNetworImageKey, false},
        {Helper::kMessageTableTimestampBackgroundColorKey, os::rgb(209, 209, 209)},
        {Helper::kMessageTableTimestampTextColorKey, os::white()},
    };
    // 19 input keys and 8 table keys. The sum catches a row lost from these lists, but not a key
    // added to the store without a row here.
    EXPECT_EQ(inputDefaults.size() + tableDefaults.size(), 27u);
    // The key is printed on failure, since the compared values alone would not tell which row was
    // wrong.
    for (const auto& [key, value] : inputDefaults)
        EXPECT_EQ(store.inputViewStyleValue(key), value) << key.toStdString();
    for (const auto& [key, value] : tableDefaults)
        EXPECT_EQ(store.messageTableStyleValue(key), value) << key.toStdString();

    // A style names what it changes; the rest keeps its default.
    store.setupMessageInputViewStyle(QVariantMap{{Helper::kInputViewBackgroundColorKey, os::rgb(246, 246, 246)},
                                                 {Helper::kInputViewVoiceNormalImageNameKey, "voice_white"}});
    EXPECT_EQ(store.inputViewStyleValue(Helper::kInputViewBackgroundColorKey), QVariant(os::rgb(246, 246, 246)));
    EXPECT_EQ(store.inputViewStyleValue(Helper::kInputViewVoiceNormalImageNameKey), "voice_white");
    // Not named in the style just set, so this lookup must still fall through to the default.
    EXPECT_EQ(store.inputViewStyleValue(Helper::kInputViewEmotionNormalImageNameKey), "face");
    // The placeholder picture is an input-dictionary key: a table style does not reach it.
    store.setupMessageTableStyle(QVariantMap{{Helper::kMessageTablePlaceholderImageNameKey, "other"}});
    // The table style now holds "other" under this very key, yet the lookup reads the input
    // dictionary, which does not name it, and so ends at the default.
    EXPECT_EQ(store.inputViewStyleValue(Helper::kMessageTablePlaceholderImageNameKey), "placeholderImage");
    store.setupMessageTableStyle(std::nullopt);
    // With both styles gone the overridden "voice_white" gives way to "voice" again, and the store
    // is left as it was found.
    store.setupMessageInputViewStyle(std::nullopt);
    EXPECT_EQ(store.inputViewStyleValue(Helper::kInputViewVoiceNormalImageNameKey), "voice");
}

// Hidden alone is not enough here: the picture and text must be empty too, so that nothing is left
// in the built-in views if one is shown later.
TEST(BaseViews, TheBaseCellHidesItsBuiltInViewsInEveryStyle) {
    for (auto style : {os::TableViewCellStyle::Default, os::TableViewCellStyle::Subtitle}) {
        QVBaseTableViewCell cell(style, "QVMessageCell");
        EXPECT_EQ(cell.reuseIdentifier(), "QVMessageCell");
        EXPECT_TRUE(cell.imageView()->hidden());
        EXPECT_TRUE(cell.imageView()->image().isNull());
        EXPECT_TRUE(cell.textLabel()->hidden());
        EXPECT_TRUE(cell.textLabel()->text().isEmpty());
        // The detail label may be null depending on the style, so it is checked only where there
        // is one.
        if (os::Label* detail = cell.detailTextLabel()) {
            EXPECT_TRUE(detail->hidden());
        }
    }
}

TEST(BaseViews, TheMessageTableIsATableView) {
    QVMessageTableView table(os::Rect{0, 0, 375, 600});
    // The conversion compiles only if the message table publicly derives from the table view; the
    // height is then read through the base pointer.
    os::TableView* asTable = &table;
    EXPECT_EQ(asTable->frame().size.height, 600);
}

}  // namespace
