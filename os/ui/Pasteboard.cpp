/*
 * Passes text straight to and from the desktop clipboard with no copy kept here, so each read sees
 * what any program last put there.
 */
#include "os/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace os {

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

QString Pasteboard::string() const { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

void Pasteboard::setString(const QString& string) {
    QGuiApplication::clipboard()->setText(string, QClipboard::Clipboard);
}

bool Pasteboard::hasStrings() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // The data pointer can be null, so it is tested first.
    return data && data->hasText();
}

}  // namespace os
