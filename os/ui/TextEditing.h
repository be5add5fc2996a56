#pragma once

// What TextField and TextView share in following their Qt editor: turning
// an editor change into the edit the delegate is asked about, applying an
// edit to the committed text, noticing focus the user gives the editor, and
// posting the editing notifications.

#include "os/ui/AttributedString.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QEvent;

namespace os {

class View;

namespace textediting {

// The edit that turns `before` into `after`: the replaced range of
// `before` and its replacement.
std::pair<TextRange, QString> diff(const QString& before, const QString& after);

// `text` with `range` replaced by `replacement`.
QString replaced(const QString& text, TextRange range, const QString& replacement);

// Posts a text input's notification with the input (as an os::View pointer) as its object.
void postNotification(const QString& name, View* input);

// Reports when Qt gives the watched editor focus (a mouse click), so the
// input can begin editing the phone's way.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject* parent, std::function<void()> focused);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_focused;
};

}  // namespace textediting
}  // namespace os
