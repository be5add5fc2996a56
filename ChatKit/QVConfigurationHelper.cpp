/*
 * Answers what the chat views should look like: a value set by the app if there is one, else a
 * built-in default. Both style getters go through valueIn, which falls back to defaultValue. One
 * table of defaults serves both dictionaries, so a key has the same default whichever dictionary
 * is asked.
 */
#include "ChatKit/QVConfigurationHelper.h"

#include "os/foundation/Locale.h"
#include "os/ui/Color.h"

#include <QHash>

namespace {

QString kitText(const char* key) {
    return os::locale::localizedString(QString::fromLatin1(key), QVConfigurationHelper::kStringsTable);
}

// Presence decides, not content: a key stored with an empty or invalid value is returned as it is.
// With a style holding only a corner radius of 4.0, that key gives 4.0 and the border width falls
// back to 0.65.
QVariant valueIn(const std::optional<QVariantMap>& style, const QString& key) {
    if (style) {
        const auto found = style->constFind(key);
        if (found != style->constEnd())
            return *found;
    }
    return QVConfigurationHelper::defaultValue(key);
}

}  // namespace

QVConfigurationHelper* QVConfigurationHelper::appearance() {
    // A function-local static: made once, thread-safely.
    static QVConfigurationHelper helper;
    return &helper;
}

// The titles are looked up once, here, and then stay until setupPopMenuTitles replaces them.
QVConfigurationHelper::QVConfigurationHelper()
    : m_popMenuTitles{kitText("copy"), kitText("transpond"), kitText("favorites"), kitText("more")} {}

QVariant QVConfigurationHelper::inputViewStyleValue(const QString& key) const { return valueIn(m_inputViewStyle, key); }

QVariant QVConfigurationHelper::messageTableStyleValue(const QString& key) const { return valueIn(m_tableStyle, key); }

QVariant QVConfigurationHelper::defaultValue(const QString& key) {
    // Built on the first call and fixed from then on, so text that must be looked up afresh can't
    // live in it.
    static const QHash<QString, QVariant> defaults{
        {kInputViewVoiceNormalImageNameKey, QStringLiteral("voice")},
        {kInputViewVoiceHLImageNameKey, QStringLiteral("voice_HL")},
        {kInputViewVoiceHolderImageNameKey, QStringLiteral("VoiceBtn_Black")},
        {kInputViewVoiceHolderHLImageNameKey, QStringLiteral("VoiceBtn_BlackHL")},
        {kInputViewExtensionNormalImageNameKey, QStringLiteral("multiMedia")},
        {kInputViewExtensionHLImageNameKey, QStringLiteral("multiMedia_HL")},
        {kInputViewKeyboardNormalImageNameKey, QStringLiteral("keyboard")},
        {kInputViewKeyboardHLImageNameKey, QStringLiteral("keyboard_HL")},
        {kInputViewEmotionNormalImageNameKey, QStringLiteral("face")},
        {kInputViewEmotionHLImageNameKey, QStringLiteral("face_HL")},
        {kInputViewBackgroundImageNameKey, QStringLiteral("input-bar-flat")},
        {kInputViewBorderColorKey, os::rgbF(0.8, 0.8, 0.8)},
        {kInputViewBorderWidthKey, 0.65},
        {kInputViewCornerRadiusKey, 6.0},
        {kMessageTablePlaceholderImageNameKey, QStringLiteral("placeholderImage")},
        {kMessageTableVoiceUnreadImageNameKey, QStringLiteral("msg_chat_voice_unread")},
        {kMessageTableAvatarPalceholderImageNameKey, QStringLiteral("avatar")},
        {kMessageTableAvatarTypeKey, 0},
        {kMessageTableCustomLoadAvatarNetworImageKey, false},
        {kMessageTableTimestampBackgroundColorKey, os::rgb(209, 209, 209)},
        {kMessageTableTimestampTextColorKey, os::white()},
    };
    if (key == kInputViewPlaceHolderKey)
        return kitText("SendAMessage");  // follows the strings table
    // A key missing from the table gives an invalid QVariant, which tells the view to use its own
    // look.
    return defaults.value(key);
}
