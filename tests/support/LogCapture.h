#pragma once

#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace tltest {

// Collects the Qt log lines (qDebug ... qWarning) written while it lives,
// from any thread; the previous handler comes back on destruction.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList captured() const {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        lines().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace tltest
