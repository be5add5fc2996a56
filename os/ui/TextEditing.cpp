/*
 * Holds the editing steps that work on any input view paired with a Qt editor widget. beginEditing
 * and endEditing ask the delegate first, then flip the caller's flag, move the keyboard and focus,
 * and finish through report. diff and replaced convert between whole texts and single edits, and
 * FocusWatcher turns Qt focus into a callback.
 */
#include "os/ui/TextEditing.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Keyboard.h"
#include "os/ui/View.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace os::textediting {

std::pair<TextRange, QString> diff(const QString& before, const QString& after) {
    int prefix = 0;
    const int maxPrefix = int(std::min(before.size(), after.size()));
    while (prefix < maxPrefix && before.at(prefix) == after.at(prefix))
        ++prefix;
    int suffix = 0;
    // The bound stops the suffix from reusing characters of the prefix. For "aa" to "aaa" the
    // prefix is 2 and the suffix 0, giving range {2, 0} and "a"; unbounded, the length would go
    // negative.
    while (suffix < maxPrefix - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return {{prefix, int(before.size()) - prefix - suffix}, after.mid(prefix, after.size() - prefix - suffix)};
}

QString replaced(const QString& text, TextRange range, const QString& replacement) {
    // The location must not be negative, because left() would then return the entire text.
    return text.left(range.location) + replacement + text.mid(range.end());
}

void postNotification(const QString& name, View* input) {
    NotificationCenter::defaultCenter().post(name, QVariant::fromValue(input));
}

namespace {

// The delegate's report, the input's announcement and the notification,
// each only while the input lives.
void report(View* input, const std::function<void()>& told, const EditingSteps& steps, const QString& notification) {
    // Both the delegate and the control events may delete the input, so it is checked again after
    // each.
    QPointer<View> self(input);
    if (told)
        told();
    if (!self)
        return;
    if (steps.announce)
        steps.announce();
    if (self)
        postNotification(notification, input);
}

}  // namespace

bool beginEditing(View* input, QWidget* editor, bool& editing, const EditingDelegate& delegate,
                  const EditingSteps& steps, const QString& notification) {
    if (editing)
        return true;
    if (delegate.shouldBeginEditing && !delegate.shouldBeginEditing())
        return false;
    // Set before the focus moves: setFocus can trigger a FocusWatcher, whose callback must find
    // editing already under way.
    editing = true;
    // The input views are up before the keyboard's notifications tell their frame.
    if (steps.views)
        steps.views();
    Keyboard::becomeFirstResponder(input, steps.resign);
    editor->setFocus(Qt::OtherFocusReason);
    if (steps.focusChanged)
        steps.focusChanged();
    report(input, delegate.didBeginEditing, steps, notification);
    return true;
}

bool endEditing(View* input, QWidget* editor, bool& editing, const EditingDelegate& delegate,
                const EditingSteps& steps, const QString& notification) {
    if (!editing)
        return true;
    if (delegate.shouldEndEditing && !delegate.shouldEndEditing())
        return false;
    // Cleared first, so a nested call returns at once instead of asking the delegate again.
    editing = false;
    Keyboard::resignFirstResponder(input);
    if (steps.views)
        steps.views();
    editor->clearFocus();
    if (steps.focusChanged)
        steps.focusChanged();
    report(input, delegate.didEndEditing, steps, notification);
    return true;
}

void setTextColor(QWidget* editor, const QColor& color) {
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, color);
    editor->setPalette(palette);
}

FocusWatcher::FocusWatcher(QObject* parent, std::function<void()> focused)
    : QObject(parent), m_focused(std::move(focused)) {}

// Runs before the editor handles the event, and passes it on, so the editor still gets its focus.
bool FocusWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && m_focused)
        m_focused();
    return QObject::eventFilter(watched, event);
}

}  // namespace os::textediting
