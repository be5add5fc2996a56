#pragma once

#include <QJsonValue>
#include <QString>

// The preview text of a message for its conversation row, from the body's
// type and its body ("text", "image", "audio", "multi", "push"; any other
// type previews as its body text).
struct TLMessagePreview {
    QString text;
    // A "live_start" notice: filed under "notice" with the sender "通知中心".
    bool liveStartNotice = false;
};

// A text of more than 99 characters becomes its first 100 followed by
// "..."; characters are code points, so an emoji is never cut in half.
QString TLMessagePreviewCut(const QString& text);

TLMessagePreview TLMessagePreviewOf(const QString& type, const QJsonValue& body);

// The body as text: a text as it is, an object or list as compact JSON.
QString TLMessageBodyText(const QJsonValue& body);
