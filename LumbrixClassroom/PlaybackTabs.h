#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>

class BaseTableViewController;
namespace os {
struct Notification;
}

// What the recorded class's chat, question and chapter tabs share: the
// height of a row's text and the highlight that follows the play position.
namespace PlaybackTabs {

// The payload under "mess" of a tab's notification as JSON (a list or a
// map given as Qt variants or as JSON alike); Undefined when there is none.
QJsonValue messOf(const os::Notification& notification);

// Whether pictures may be loaded from the address: http and https with a
// host only (no local files, no other schemes).
bool isWebAddress(const QUrl& url);

// The height of a text in the 14-point system font at `width` (box 9999 high).
double measuredHeight(const QString& text, double width);

// The number of leading rows the recording has reached, as the tabs search
// it: rows 0, 50, 100 ... are probed until one is not reached (or the end
// passes), then the rows from 50 before that probe are walked one by one.
// For start times that rise with the rows it is the count of rows reached.
qsizetype reachedCount(qsizetype rows, const std::function<bool(qsizetype row)>& reached);

// Moves the highlight for `reached` rows: table row `reached` (which shows
// entry reached - 1) when it is not the row highlighted last; before the
// first row is reached, the first row (unless it is lit already or there
// are no rows).
void followPosition(BaseTableViewController& list, qsizetype reached);

// Keeps the tab's rows as one page in `folder`, named by the first row's
// `timeKey`; a first row without a whole-second time names no page, and
// nothing is kept.
void keepRowsAsPage(BaseTableViewController& list, const QString& timeKey, const QString& folder);

}  // namespace PlaybackTabs
