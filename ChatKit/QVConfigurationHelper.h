#pragma once

#include <QVariantMap>

#include <optional>

// The chat kit's appearance store, one per process.
//
// Placeholder: only the input-bar style that the thread page sets; the
// chat kit's screens bring the rest of the store.
class QVConfigurationHelper {
public:
    static QVConfigurationHelper* appearance();

    // Style keys an input bar reads when it sets itself up.
    static inline const QString kInputViewBackgroundColorKey = QStringLiteral("backgroundColor");

    // Replaces the input-bar style (nullopt clears it).
    void setupMessageInputViewStyle(std::optional<QVariantMap> style) { m_inputViewStyle = std::move(style); }
    const std::optional<QVariantMap>& messageInputViewStyle() const { return m_inputViewStyle; }

private:
    std::optional<QVariantMap> m_inputViewStyle;
};
