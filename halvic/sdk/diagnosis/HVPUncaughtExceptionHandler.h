#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// A crash recorder a host may install once at start-up. On SIGINT, SIGABRT,
// SIGILL, SIGSEGV, SIGFPE or SIGBUS it writes "Stack:\n" and the call stack
// into "Diagnosis/stack-<14-digit local stamp>.log", leaves a marker that the
// next installation turns into the user default "isException" = "YES", and
// ends the process by the signal's default action (so with the signal's own
// status). The handler makes async-signal-safe calls only: the folder's
// descriptor and the time zone's offset are taken at installation. SIGPIPE
// is ignored: a write to a closed socket fails instead of ending the app.
class HVPUncaughtExceptionHandler {
public:
    static inline const QString kAddressesKey = QStringLiteral("HVPUncaughtExceptionHandlerAddressesKey");
    static inline const QString kCallStackSymbolsKey = QStringLiteral("HVPUncaughtExceptionHandlerCallStackSymbolsKey");
    static inline const QString kReasonKey = QStringLiteral("HVPUncaughtExceptionHandlerReasonKey");
    static inline const QString kNameKey = QStringLiteral("HVPUncaughtExceptionHandlerNameKey");
    // The marker a crash leaves in the diagnosis folder.
    static inline const QString kCrashMarkerName = QStringLiteral(".crashed");

    // Once per process; a second call does nothing. False when the diagnosis
    // folder cannot be opened (nothing is installed then).
    static bool InstallUncaughtExceptionHandler();
    static bool isInstalled();

    // Records an exception's details (user-info values under the four keys)
    // in a stack file and sets "isException".
    void handleException(const QVariantMap& userInfo);
    void validateAndSaveCriticalApplicationData();
    // Frames five to nine of the caller's symbolic call stack.
    static QStringList backtrace();
    void alertView(int buttonIndex);

    bool dismissed = false;
};
