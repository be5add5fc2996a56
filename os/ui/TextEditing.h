#pragma once

// What TextField and TextView share in following their Qt editor: the
// delegate's questions about editing and the phone's first-responder steps,
// turning an editor change into the edit the delegate is asked about,
// applying an edit to the committed text, noticing focus the user gives the
// editor, and posting the editing notifications.

#include "os/ui/AttributedString.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QColor;
class QEvent;
class QWidget;

namespace os {

class View;

// The delegate's questions and reports about editing, the same for both
// inputs; unset functions answer yes.
struct EditingDelegate {
    std::function<bool()> shouldBeginEditing;
    std::function<void()> didBeginEditing;
    std::function<bool()> shouldEndEditing;
    std::function<void()> didEndEditing;
};

namespace textediting {

// The input's own steps in beginning and ending its editing.
struct EditingSteps {
    // Ends the editing (the keyboard asks for it when another input takes it).
    std::function<void()> resign;
    // The input's own views: shown before the keyboard when editing begins,
    // taken down after it when editing ends.
    std::function<void()> views;
    // Once the editor has gained or lost its focus.
    std::function<void()> focusChanged;
    // After the delegate has heard (the input's control events).
    std::function<void()> announce;
};

// The phone's first-responder steps: asks the delegate, takes (or gives up)
// the keyboard and the editor's focus, tells the delegate and posts
// `notification`, each step only while the input still lives. `editing` is
// the input's flag. False when the delegate refused.
bool beginEditing(View* input, QWidget* editor, bool& editing, const EditingDelegate& delegate,
                  const EditingSteps& steps, const QString& notification);
bool endEditing(View* input, QWidget* editor, bool& editing, const EditingDelegate& delegate,
                const EditingSteps& steps, const QString& notification);

// The editor's text colour.
void setTextColor(QWidget* editor, const QColor& color);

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
