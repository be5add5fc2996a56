#include "os/foundation/UrlOpener.h"

#include <QProcess>
#include <QStandardPaths>

namespace os {

namespace {
UrlOpener* g_installed = nullptr;
}

UrlOpener& UrlOpener::shared() {
    static DesktopUrlOpener desktop;
    return g_installed ? *g_installed : desktop;
}

void UrlOpener::setShared(UrlOpener* opener) { g_installed = opener; }

bool DesktopUrlOpener::openURL(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return false;
    // One argument, no shell: the address cannot turn into a command.
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}

RecordingUrlOpener::RecordingUrlOpener() : previous_(g_installed) { UrlOpener::setShared(this); }

RecordingUrlOpener::~RecordingUrlOpener() { UrlOpener::setShared(previous_); }

bool RecordingUrlOpener::openURL(const QUrl& url) {
    opened_.append(url);
    return true;
}

}  // namespace os
