#include "os/ui/TextEditing.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/View.h"

#include <QEvent>
#include <QVariant>

#include <algorithm>

namespace os::textediting {

std::pair<TextRange, QString> diff(const QString& before, const QString& after) {
    int prefix = 0;
    const int maxPrefix = int(std::min(before.size(), after.size()));
    while (prefix < maxPrefix && before.at(prefix) == after.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < maxPrefix - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return {{prefix, int(before.size()) - prefix - suffix}, after.mid(prefix, after.size() - prefix - suffix)};
}

QString replaced(const QString& text, TextRange range, const QString& replacement) {
    return text.left(range.location) + replacement + text.mid(range.end());
}

void postNotification(const QString& name, View* input) {
    NotificationCenter::defaultCenter().post(name, QVariant::fromValue(input));
}

FocusWatcher::FocusWatcher(QObject* parent, std::function<void()> focused)
    : QObject(parent), m_focused(std::move(focused)) {}

bool FocusWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && m_focused)
        m_focused();
    return QObject::eventFilter(watched, event);
}

}  // namespace os::textediting
