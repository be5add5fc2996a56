/*
 * Checks that the resources compiled or copied into the kit can be found by the names its code
 * uses. Images are looked up one by one, the two emoticon tables are compared with each other and
 * followed to the images they name, and texts are looked up by their Chinese key. Unknown images
 * and tables must come back empty rather than fail.
 */
#include "halvic/sdk/kit/HalvicKitBundle.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Every image the kit's views load by name.
const QStringList kImages = {
    "video_default@2x", "doc_default@2x", "arrow@2x", "cross@2x", "pencil@2x",
    "chat-mine-unchecked-bg@2x", "chat-mine-unchecked-icon@2x", "chat-mine-checked-bg@2x",
    "chat-mine-checked-icon@2x", "chat-system-info-delete@2x", "chat_textView@2x",
    "chat_input_list_up@2x", "chat_input_list_down@2x", "chat_send@2x", "ToolViewEmotion_ios7@2x",
    "ToolViewKeyboard_ios7@2x", "single_checked@2x", "single_unchecked@2x",
    "single_checked_disabled@2x", "single_unchecked_disabled@2x", "multi_checked@2x",
    "multi_unchecked@2x", "multi_checked_disabled@2x", "multi_unchecked_disabled@2x",
    "vote_correct@2x", "vote_up@2x", "vote_down@2x", "vote_locked@2x", "vote_essay_bg@2x",
    "vote_theme_bg@2x", "vote_submit_disabled@2x"};

// Codes that both emoticon tables must know.
const QStringList kSpecialCodes = {"【太快了】", "【太慢了】", "【赞同】", "【反对】", "【鼓掌】", "【值得思考】"};

}  // namespace

TEST(HalvicKitBundle, EveryNamedImageLoads)
{
    for (const QString& name : kImages) {
        const QImage image = hvkit::bundle::image(name);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_TRUE(image.hasAlphaChannel()) << name.toStdString();
    }
    EXPECT_EQ(hvkit::bundle::image("video_default@2x").size(), QSize(124, 116));  // 62 x 58 points
    EXPECT_TRUE(hvkit::bundle::image("no_such_image@2x").isNull());
    // These names carry their extension, while bundle::image takes names without one.
    EXPECT_FALSE(hvkit::bundle::mainBundleImage("mouse.png").isNull());
    EXPECT_FALSE(hvkit::bundle::mainBundleImage("movehandle_n.png").isNull());
}

TEST(HalvicKitBundle, EmoticonTablesCoverTheSpecialCodesAndNameBundledImages)
{
    const auto keys = hvkit::bundle::plist("text2key");
    const auto files = hvkit::bundle::plist("text2file");
    for (const QString& code : kSpecialCodes) {
        EXPECT_FALSE(keys.value(code).isEmpty()) << code.toStdString();
        EXPECT_TRUE(files.contains(code)) << code.toStdString();
    }
    // Equal counts catch a code that was added to one table only.
    EXPECT_EQ(keys.keys().size(), files.keys().size());
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A copy is needed because chop shortens the string in place. The table stores names
        // ending in ".png", and those four characters must go before bundle::image can find the
        // picture.
        QString name = it.value();
        ASSERT_TRUE(name.endsWith(".png")) << name.toStdString();
        name.chop(4);
        EXPECT_FALSE(hvkit::bundle::image(name).isNull()) << name.toStdString();
    }
    EXPECT_TRUE(hvkit::bundle::plist("no_such_table").isEmpty());
}

TEST(HalvicKitBundle, UntranslatedTextsShowTheirChineseKey)
{
    // With no translation, the lookup hands back the key, so the key doubles as the visible text.
    EXPECT_EQ(hvkit::bundle::localized("知道了"), QString("知道了"));
    EXPECT_EQ(hvkit::bundle::localized("发送"), QString("发送"));
}
