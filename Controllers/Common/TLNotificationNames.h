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
    // The messages tab's offline check stored at least one message (no
    // object, no user info): the chat screens reload from the store.
    static inline const QString kOfflineMessageNotification = QStringLiteral("OfflineMessage");
    // A chat history was cleared from the store (no object). The user info
    // names what was cleared: kClearedConvNoKey (a conversation number), or
    // a group's kClearedTargetIdKey and kClearedTypeKey ("course",
    // "classroom"). A chat screen empties its list only when the cleared
    // history is its own.
    static inline const QString kClearMessagesNotification = QStringLiteral("ClearMessages");
    static inline const QString kClearedConvNoKey = QStringLiteral("convNo");
    static inline const QString kClearedTargetIdKey = QStringLiteral("targetId");
    static inline const QString kClearedTypeKey = QStringLiteral("type");
    // An item of a live room's chat, as the room's chat client delivered it
    // (no user info): the object holds a std::shared_ptr<TLMessage> with a
    // live body, or the QJsonObject of a "memberJoined" or "replace" command.
    static inline const QString kLiveMessagePushNotification = QStringLiteral("LiveMessagePush");
    // The user left a course or classroom (or tried to: posted after the
    // server's reply either way; no object): course pages refresh.
    static inline const QString kCourseDeleteOutNotification = QStringLiteral("CourseDeleteOut");
};
