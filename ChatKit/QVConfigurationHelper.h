#pragma once

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The chat kit's appearance store, one per process: the titles of the
// bubble menu and the style dictionaries of the input bar and the message
// table, keyed by the appearance keys below. Views read a key when they build
// themselves and take its default when the key is absent. Made once on
// first use from any thread; read and changed on the main thread.
class QVConfigurationHelper {
public:
    static QVConfigurationHelper* appearance();

    // Input bar ("input" dictionary).
    static inline const QString kInputViewVoiceNormalImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewVoiceNormalImageNameKey");
    static inline const QString kInputViewVoiceHLImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewVoiceHLImageNameKey");
    static inline const QString kInputViewVoiceHolderImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewVoiceHolderImageNameKey");
    static inline const QString kInputViewVoiceHolderHLImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewVoiceHolderHLImageNameKey");
    static inline const QString kInputViewExtensionNormalImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewExtensionNormalImageNameKey");
    static inline const QString kInputViewExtensionHLImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewExtensionHLImageNameKey");
    static inline const QString kInputViewKeyboardNormalImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewKeyboardNormalImageNameKey");
    static inline const QString kInputViewKeyboardHLImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewKeyboardHLImageNameKey");
    static inline const QString kInputViewEmotionNormalImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewEmotionNormalImageNameKey");
    static inline const QString kInputViewEmotionHLImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewEmotionHLImageNameKey");
    static inline const QString kInputViewBackgroundImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewBackgroundImageNameKey");
    static inline const QString kInputViewBackgroundColorKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewBackgroundColorKey");
    static inline const QString kInputViewBorderColorKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewBorderColorKey");
    static inline const QString kInputViewBorderWidthKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewBorderWidthKey");
    static inline const QString kInputViewCornerRadiusKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewCornerRadiusKey");
    static inline const QString kInputViewPlaceHolderKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewPlaceHolderKey");
    static inline const QString kInputViewPlaceHolderTextColorKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewPlaceHolderTextColorKey");
    static inline const QString kInputViewTextColorKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageInputViewTextColorKey");
    // Read from the input dictionary too, by the photo bubble, the link card
    // and the media viewer.
    static inline const QString kMessageTablePlaceholderImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTablePlaceholderImageNameKey");

    // Message table ("table" dictionary).
    static inline const QString kMessageTableReceivingSolidImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableReceivingSolidImageNameKey");
    static inline const QString kMessageTableSendingSolidImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableSendingSolidImageNameKey");
    static inline const QString kMessageTableVoiceUnreadImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableVoiceUnreadImageNameKey");
    static inline const QString kMessageTableAvatarPalceholderImageNameKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableAvatarPalceholderImageNameKey");
    static inline const QString kMessageTableAvatarTypeKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableAvatarTypeKey");
    static inline const QString kMessageTableCustomLoadAvatarNetworImageKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableCustomLoadAvatarNetworImageKey");
    static inline const QString kMessageTableTimestampBackgroundColorKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableTimestampBackgroundColorKey");
    static inline const QString kMessageTableTimestampTextColorKey =
        QStringLiteral("com.NOVRIK.PLW.QVMessageTableTimestampTextColorKey");

    // The strings table of the kit's own texts.
    static inline const QString kStringsTable = QStringLiteral("ParlowenString");

    // The replacing setters: nullopt clears.
    void setupPopMenuTitles(std::optional<QStringList> titles) {
        m_popMenuTitles = titles.value_or(QStringList());
        ++m_revision;
    }
    void setupMessageInputViewStyle(std::optional<QVariantMap> style) {
        m_inputViewStyle = std::move(style);
        ++m_revision;
    }
    void setupMessageTableStyle(std::optional<QVariantMap> style) {
        m_tableStyle = std::move(style);
        ++m_revision;
    }
    // Counts the changes above: what a view keeps of the store (say for
    // every row it shows) it reads again once this moved.
    quint64 revision() const { return m_revision; }

    // The texts of "copy", "transpond", "favorites" and "more" until set.
    const QStringList& popMenuTitles() const { return m_popMenuTitles; }
    const std::optional<QVariantMap>& messageInputViewStyle() const { return m_inputViewStyle; }
    const std::optional<QVariantMap>& messageTableStyle() const { return m_tableStyle; }

    // A key's value in its dictionary, else the key's default (invalid for
    // keys whose default is the reading view's own look: the background
    // colour, the text colours, the computed bubble pictures).
    QVariant inputViewStyleValue(const QString& key) const;
    QVariant messageTableStyleValue(const QString& key) const;
    static QVariant defaultValue(const QString& key);

private:
    QVConfigurationHelper();

    QStringList m_popMenuTitles;
    std::optional<QVariantMap> m_inputViewStyle;
    std::optional<QVariantMap> m_tableStyle;
    quint64 m_revision = 0;
};
