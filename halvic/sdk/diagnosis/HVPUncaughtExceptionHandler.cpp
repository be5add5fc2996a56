/*
 * Records crashes in two stages. Installation opens the diagnosis folder, keeps its descriptor and
 * the local time offset in globals, turns the marker of an earlier crash into a user default, and
 * then registers the signal handler. On a signal the handler works from those globals, leaves the
 * marker and a stack file, and lets the signal end the process. handleException is a separate
 * path: it writes the details its caller passes in through Qt's file classes and sets the user
 * default at once, without a marker.
 */
#include "halvic/sdk/diagnosis/HVPUncaughtExceptionHandler.h"

#include "halvic/sdk/diagnosis/DiagnosisKeys.h"
#include "halvic/sdk/diagnosis/DiagnosisTime.h"
#include "halvic/sdk/diagnosis/HVPFileUtil.h"
#include "os/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
constexpr int kMaxFrames = 128;

// Goes to true once and is not reset, so the globals below are set by a single caller.
std::atomic<bool> gInstalled{false};
// Taken at installation: the handler may not open folders or read zones.
// The offset turns the kernel's time into local time on the os clock.
int gFolderFd = -1;
long long gLocalOffsetSeconds = 0;
// An own stack, so a stack overflow can still be recorded.
alignas(16) char gAltStack[64 * 1024];

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. An error or
// a zero result ends it, which keeps the handler from spinning on a descriptor that accepts
// nothing.
void writeAll(int fd, const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, text, size);
        if (put <= 0)
            return;
        text += put;
        size -= size_t(put);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

// Fills from the right with leading zeros and no terminator: value 7 with count 2 gives "07".
void putDigits(char* out, long value, int count)
{
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
}

// "yyyyMMddHHmmss" of local time, computed without the C library's time
// zone code (not async-signal-safe).
void localStamp(char out[15])
{
    const long long local = (long long)::time(nullptr) + gLocalOffsetSeconds;
    long long days = local / 86400;
    long long secs = local % 86400;
    // The C++ remainder takes the sign of the dividend: for local = -1 the values are day 0 and
    // second -1, corrected here to day -1 and second 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // The shift makes years start on 1 March, so a leap day comes last in its year. For 1970-01-01
    // days is 719468, which gives era 4, doe 135080, yoe 369, doy 306 and mp 10 (months counted
    // from March as 0), hence day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    putDigits(out, long(year), 4);
    putDigits(out + 4, long(month), 2);
    putDigits(out + 6, long(day), 2);
    putDigits(out + 8, long(secs / 3600), 2);
    putDigits(out + 10, long(secs / 60 % 60), 2);
    putDigits(out + 12, long(secs % 60), 2);
    out[14] = '\0';
}

void HVSignalHandler(int signalNumber)
{
    static const char kLogHead[] = "HVSignalHandler_Stack_Log:\n";
    writeText(STDERR_FILENO, kLogHead);
    writeText(STDERR_FILENO, kLogHead);
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    writeText(STDERR_FILENO, "Stack:\n");
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);

    // The marker is empty; its existence is the whole message. It is made before the stack file,
    // so a failure further down still leaves the crash noted.
    const int marker = ::openat(gFolderFd, ".crashed", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0)
        ::close(marker);
    // Offsets in the name: "stack-" fills 0 to 5, the stamp 6 to 19, and ".log" with its
    // terminator 20 to 24. The partial name copies those 25 bytes and puts ".part" over the
    // terminator at 24, giving "stack-20240105093000.log.part".
    char name[64] = "stack-";
    localStamp(name + 6);
    char partial[64];
    std::memcpy(name + 20, ".log", 5);
    std::memcpy(partial, name, 25);
    std::memcpy(partial + 24, ".part", 6);
    // Written under the partial name and renamed after the sync, so the ".log" name appears only
    // when writing is over and the history listing does not pick up a file in progress.
    const int fd = ::openat(gFolderFd, partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, "Stack:\n");
        ::backtrace_symbols_fd(frames, count, fd);
        ::fsync(fd);
        ::close(fd);
        ::renameat(gFolderFd, partial, gFolderFd, name);
    }

    // The signal's own end: its default action, raised again unblocked.
    struct sigaction fallback {};
    // The default action must be back before the raise, or this handler would be entered again.
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    // The signal is blocked while its handler runs, so without unblocking the raise would stay
    // pending. _exit is reached only if the default action did not end the process.
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

void recordEarlierCrash(const QString& folder)
{
    const QString marker = folder + QLatin1Char('/') + HVPUncaughtExceptionHandler::kCrashMarkerName;
    if (!QFile::exists(marker))
        return;
    // Saved before the marker goes: if the process ends in between, the next installation repeats
    // the step instead of losing the crash.
    HVPUncaughtExceptionHandler().validateAndSaveCriticalApplicationData();
    QFile::remove(marker);
}

void writeStackFile(const QByteArray& text)
{
    const QString folder = HVPFileUtil::getDiagnosisRootFilePath();
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and puts it in place on commit. After a short write
    // there is no commit, and the destructor discards the data.
    QSaveFile file(folder + QStringLiteral("/stack-") + hvdiag::stamp::short14() + QStringLiteral(".log"));
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        file.commit();
}

}  // namespace

bool HVPUncaughtExceptionHandler::isInstalled()
{
    return gInstalled.load();
}

bool HVPUncaughtExceptionHandler::InstallUncaughtExceptionHandler()
{
    if (gInstalled.load())
        return true;
    const QString folder = HVPFileUtil::getDiagnosisRootFilePath();
    QDir().mkpath(folder);
    // O_DIRECTORY makes the call fail when the path is not a folder. Once installed, the
    // descriptor stays open, as the handler creates its files relative to it.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Two threads can both pass the check at the top; the exchange lets one go on, and the other
    // closes its own descriptor.
    if (gInstalled.exchange(true)) {
        ::close(fd);
        return true;
    }
    gFolderFd = fd;
    const QDateTime now = hvdiag::stamp::now();
    // Zone offset plus the lead of the os clock over the kernel's: at UTC+2 with the os clock 5
    // seconds ahead this is 7200 + 5 = 7205.
    gLocalOffsetSeconds = now.offsetFromUtc() + (now.toSecsSinceEpoch() - (long long)::time(nullptr));
    recordEarlierCrash(folder);
    // backtrace() loads its unwinder on first use; done here, not in the handler.
    void* warm[4];
    ::backtrace(warm, 4);

    // Registered before the handlers, since SA_ONSTACK needs a stack to switch to; after an
    // overflow the normal one has no room left for a handler.
    stack_t alt{};
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof gAltStack;
    ::sigaltstack(&alt, nullptr);
    struct sigaction action {};
    action.sa_handler = HVSignalHandler;
    action.sa_flags = SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (const int signalNumber : kCaughtSignals)
        ::sigaction(signalNumber, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    return true;
}

void HVPUncaughtExceptionHandler::validateAndSaveCriticalApplicationData()
{
    os::UserDefaults& defaults = os::UserDefaults::standard();
    defaults.setValue(QString::fromLatin1(hvdiag::keys::kIsException), QStringLiteral("YES"));
    defaults.synchronize();
}

void HVPUncaughtExceptionHandler::handleException(const QVariantMap& userInfo)
{
    validateAndSaveCriticalApplicationData();
    // A key missing from the map gives "(null)", so the text keeps its four parts; a list becomes
    // one line per entry.
    const auto value = [&](const QString& key) {
        const QVariant stored = userInfo.value(key);
        if (!stored.isValid())
            return QStringLiteral("(null)");
        if (stored.canConvert<QStringList>() && stored.typeId() != QMetaType::QString)
            return stored.toStringList().join(QLatin1Char('\n'));
        return stored.toString();
    };
    // For the values a, b, c and d the text is "a\n,b\n,c\n,d\n", in the order addresses, symbols,
    // reason, name.
    const QString text = value(kAddressesKey) + QStringLiteral("\n,") + value(kCallStackSymbolsKey) +
                         QStringLiteral("\n,") + value(kReasonKey) + QStringLiteral("\n,") + value(kNameKey) +
                         QStringLiteral("\n");
    writeStackFile(text.toUtf8());
}

QStringList HVPUncaughtExceptionHandler::backtrace()
{
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    QStringList out;
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return out;
    // Indexes 4 to 8, five entries at most; a stack of 6 frames gives two, and one of 4 or fewer
    // gives an empty list.
    for (int i = 4; i < count && i < 9; ++i)
        out.append(QString::fromLocal8Bit(symbols[i]));
    // The pointers and their strings are one allocation, so a single free releases them, after the
    // loop has copied the texts.
    std::free(symbols);
    return out;
}

void HVPUncaughtExceptionHandler::alertView(int buttonIndex)
{
    if (buttonIndex == 0)
        dismissed = true;
}
