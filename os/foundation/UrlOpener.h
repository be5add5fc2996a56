#pragma once

#include <QList>
#include <QUrl>

namespace os {

// Opens an address with the system's handler (a browser for web addresses).
// Screens call UrlOpener::shared(); tests install a RecordingUrlOpener.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when the address was handed to a handler.
    virtual bool openURL(const QUrl& url) = 0;
    // For addresses from outside (a server's update file): only an http or
    // https address with a host goes on to openURL; any other is logged and
    // refused (false), so a server cannot make the desktop open a file or
    // start a handler of another scheme.
    bool openWebURL(const QUrl& url);

    // The opener in use: the installed one, else the desktop's.
    static UrlOpener& shared();
    // Installs `opener` (not owned; null restores the desktop's).
    static void setShared(UrlOpener* opener);
};

// The desktop's handler: xdg-open, started detached. Only absolute
// addresses with a scheme are handed on.
class DesktopUrlOpener : public UrlOpener {
public:
    bool openURL(const QUrl& url) override;
};

// Records the addresses instead of opening them; installed for its lifetime.
class RecordingUrlOpener : public UrlOpener {
public:
    RecordingUrlOpener();
    ~RecordingUrlOpener() override;
    RecordingUrlOpener(const RecordingUrlOpener&) = delete;
    RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;

    bool openURL(const QUrl& url) override;
    const QList<QUrl>& openedURLs() const { return opened_; }

private:
    QList<QUrl> opened_;
    UrlOpener* previous_ = nullptr;
};

}  // namespace os
