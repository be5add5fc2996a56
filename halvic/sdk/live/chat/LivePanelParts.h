#pragma once

#include "os/ui/Button.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

// What the chat and question panels share: their "only mine" switch, their
// clock texts and the way a page of their store replaces the rows shown.
namespace hvlivepanel {

// At most this many rows are shown; the rest stays in the store.
constexpr int kShownRows = 20;

// The "only mine" switch with `title`, unchecked.
os::Button* makeOnlyMineButton(const QString& title);
// Its look when checked (white title, checked images) or not.
void styleOnlyMineButton(os::Button* button, bool checked);

// "HH:mm:ss" in the device's zone of microseconds since 1970.
QString clockTime(int64_t micros);
// `text` with "&", "<" and ">" escaped, for markup.
QString escapedMarkup(const QString& text);

// The older page (the store gives it newest first): 20 replace the rows,
// fewer go on top and the bottom is cut back to 20. False when it was empty.
template <typename T>
bool takeOlderPage(QList<T>& shown, QList<T> newestFirst)
{
    std::reverse(newestFirst.begin(), newestFirst.end());
    if (newestFirst.size() == kShownRows)
        shown = newestFirst;
    else if (!newestFirst.isEmpty())
        shown = newestFirst + shown;
    while (shown.size() > kShownRows)
        shown.removeLast();
    return !newestFirst.isEmpty();
}

// The newer page (oldest first): 20 replace the rows, fewer are appended and
// the top is cut back to 20. False when it was empty.
template <typename T>
bool takeNewerPage(QList<T>& shown, const QList<T>& oldestFirst)
{
    if (oldestFirst.size() == kShownRows)
        shown = oldestFirst;
    else
        shown += oldestFirst;
    while (shown.size() > kShownRows)
        shown.removeFirst();
    return !oldestFirst.isEmpty();
}

// The rows of a mode switched to: the page before its newest record (newest
// first), then the newest itself, cut to 20. Nothing changes without one.
template <typename T>
void takeNewestPage(QList<T>& shown, const std::optional<T>& newest, QList<T> newestFirstBefore)
{
    if (!newest)
        return;
    std::reverse(newestFirstBefore.begin(), newestFirstBefore.end());
    newestFirstBefore.append(*newest);
    if (newestFirstBefore.size() == kShownRows + 1)
        newestFirstBefore.removeFirst();
    shown = newestFirstBefore;
}

}  // namespace hvlivepanel
