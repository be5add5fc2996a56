#pragma once

#include <QString>

// What the two generations of the chat screen do differently: texts of the
// failures that close it, the look of the group button, how a pushed
// notice's title is shown, and which generation's pages its links open.
// Everything else is one behaviour.
struct TLChatGeneration {
    // The first generation's pages (course, classroom, live lesson, thread,
    // group information) rather than the second's.
    bool firstGenerationPages = true;
    // The user fetch of a chat opened on a person failed: empty shows the
    // error itself, else this text with the error icon.
    QString userFetchFailureText;
    // "im/conversations" gave no usable number: the error itself when there
    // is one (empty text), else this text with the error icon.
    QString conversationFailureText;
    // "im/members" failed: the server's "message" with the error icon
    // rather than the error itself.
    bool membersFailureShowsServerMessage = false;
    // The group button's icon is tinted orange.
    bool tintsGroupIcon = true;
    // A pushed notice's title loses its tags and line breaks.
    bool stripsPushTitle = true;
    // Link cards to a course set open the course set page (else the web page).
    bool opensCourseSetLinks = true;

    // Shown when a number reply carried neither a number nor an error.
    static inline const QString kConversationFailureText = QStringLiteral("会话获取失败");

    static const TLChatGeneration& first();
    static const TLChatGeneration& second();
};
