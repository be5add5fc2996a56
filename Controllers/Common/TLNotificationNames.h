#pragma once

#include <QString>

// Names of the notifications one feature posts and another observes: the
// features may not include each other, so both take the name from here.
struct TLNotificationNames {
    // Posted once an order is paid (by the pay screen or a page's native
    // command); the course page fetches its membership again.
    static inline const QString kPaySucceedNotification = QStringLiteral("PaySucceedNotification");
    // A testpaper, homework or exercise was handed in (no object) or a
    // testpaper result was found finished (the score reached, as text).
    static inline const QString kExamFinishedNotification = QStringLiteral("ExamFinished");
};
