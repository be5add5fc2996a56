/*
 * Hands addresses to the desktop's handler, or to an opener installed in its place. openWebURL()
 * checks validity, scheme and host and then calls the virtual openURL(), so the check applies to
 * an installed opener as well; direct calls to openURL() bypass it.
 */
#include "os/foundation/UrlOpener.h"

#include "os/foundation/URLScheme.h"

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace os {

namespace {
UrlOpener* g_installedOpener = nullptr;
}

UrlOpener& UrlOpener::shared() {
    static DesktopUrlOpener desktop;
    return g_installedOpener ? *g_installedOpener : desktop;
}

void UrlOpener::setShared(UrlOpener* opener) { g_installedOpener = opener; }

bool UrlOpener::openWebURL(const QUrl& url) {
    if (url.isValid() && isHttpURL(url) && !url.host().isEmpty())
        return openURL(url);
    // Without user name, password or query: they may carry secrets.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    qWarning().noquote() << "os.foundation: refused to open an address that is not http(s):" << shown.left(200);
    return false;
}

bool DesktopUrlOpener::openURL(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return false;
    // Looked up on every call. A true result below means only that the program started, since a
    // detached process reports nothing back.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return false;
    // One argument, no shell: the address cannot turn into a command.
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}

// The opener in use is saved before it is replaced, so nested recorders must be destroyed in
// reverse order of creation.
RecordingUrlOpener::RecordingUrlOpener() : previous_(g_installedOpener) { UrlOpener::setShared(this); }

RecordingUrlOpener::~RecordingUrlOpener() { UrlOpener::setShared(previous_); }

bool RecordingUrlOpener::openURL(const QUrl& url) {
    opened_.append(url);
    return true;
}

}  // namespace os
