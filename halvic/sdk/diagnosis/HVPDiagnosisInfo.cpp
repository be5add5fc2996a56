/*
 * Redirects console output into log files and packs logs, device reports and earlier archives into
 * zip files in one folder. A redirect opens a new log and queues the packing of the older ones,
 * while activePackLog packs what the folder lists and then folds the archives into one. Each
 * archive that gets written has its path recorded in the user defaults, where the upload looks for
 * it. mutex_ guards the queue pointer, the log descriptor, the paths and the callback; packing
 * runs without holding it.
 */
#include "halvic/sdk/diagnosis/HVPDiagnosisInfo.h"

#include "halvic/sdk/diagnosis/DiagnosisKeys.h"
#include "halvic/sdk/diagnosis/DiagnosisTime.h"
#include "halvic/sdk/diagnosis/HVPFileUtil.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UserDefaults.h"
#include "os/store/ZipArchive.h"
#include "os/ui/Screen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

QString folder()
{
    return HVPFileUtil::getDiagnosisRootFilePath();
}

ReportText stored(const char* key)
{
    const QString value = hvdiag::keys::text(key);
    return value.isNull() ? ReportText() : ReportText(value);
}

// The numbers of a device's screen: by its current mode, else by its name.
std::pair<QString, QString> cpuAndMemory(const QString& device)
{
    const std::optional<os::Size> mode = os::Screen::main().currentModeSize();
    if (mode && mode->width == 640 && mode->height == 1136)
        return {QStringLiteral("A6"), QStringLiteral("1024MB")};
    if (mode && mode->width == 750 && mode->height == 1334)
        return {QStringLiteral("A8"), QStringLiteral("1024MB")};
    if (device == QLatin1String("iPhone6Plus"))
        return {QStringLiteral("A8"), QStringLiteral("1024MB")};
    // Any other device gets a single space for both values, not an empty text.
    return {QStringLiteral(" "), QStringLiteral(" ")};
}

QString archiveName(const QString& stamp)
{
    return folder() + QStringLiteral("/diagnose-ios-") + stamp + QStringLiteral(".zip");
}

// Now as a 17-digit stamp, moved on by milliseconds past any archive of
// that name, so that no packing replaces an archive it did not write.
QString freshStamp()
{
    // The step is made on the date, not on the digits, so a taken stamp ending in 59999 carries
    // correctly into the next minute.
    QDateTime at = hvdiag::stamp::now();
    while (QFileInfo::exists(archiveName(hvdiag::stamp::long17(at))))
        at = at.addMSecs(1);
    return hvdiag::stamp::long17(at);
}

}  // namespace

HVPDiagnosisInfo& HVPDiagnosisInfo::shareInstance()
{
    // Created once on first use and never deleted, so blocks that capture this on the queue or the
    // main thread stay valid for the life of the process.
    static HVPDiagnosisInfo* instance = new HVPDiagnosisInfo();
    return *instance;
}

HVPDiagnosisInfo::HVPDiagnosisInfo() = default;

os::Queue& HVPDiagnosisInfo::queue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock, so two threads arriving together still get the same serial queue.
    if (!queue_)
        queue_ = os::makeSerialQueue(QStringLiteral("log"));
    return *queue_;
}

QString HVPDiagnosisInfo::appLogFilePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return appLogFilePath_;
}

QString HVPDiagnosisInfo::uploadfile() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return uploadfile_;
}

QString HVPDiagnosisInfo::uploadUrl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return uploadUrl_;
}

void HVPDiagnosisInfo::setUpLoadResult(UploadResult callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    upLoadResult_ = std::move(callback);
}

void HVPDiagnosisInfo::redirectNSlogToDocumentFolder()
{
    QDir().mkpath(folder());
    clearBeforeThreeDayLog();
    const QString stamp = hvdiag::stamp::long17();
    const QString path = folder() + QStringLiteral("/app-") + stamp + QStringLiteral(".log");
    // O_APPEND puts every write at the end of the file, and the mode lets only the owner read it.
    // O_CLOEXEC applies to fd itself; the copies dup2 makes below do not inherit that flag.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        hvkit::log("redirectNSlogToDocumentFolder", __LINE__, QStringLiteral("cannot open the log file"));
        return;
    }
    // Text still buffered belongs to the previous output; unflushed, it would come out in the new
    // file.
    std::fflush(stdout);
    std::fflush(stderr);
    // Both descriptors now write the new file; the previous file is closed
    // by being replaced.
    ::dup2(fd, STDERR_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (logFd_ >= 0)
            ::close(logFd_);
        logFd_ = fd;
        appLogFilePath_ = path;
    }
    os::UserDefaults::standard().setValue(QString::fromLatin1(hvdiag::keys::kCurrentDate), stamp);
    // path is copied into the block, which runs later on the serial queue, so packLog knows which
    // log to leave out.
    queue().async([this, path] { packLog(path); });
}

HVPReport HVPDiagnosisInfo::deviceReport(const QString& stamp17) const
{
    using namespace hvdiag::keys;
    HVPReport report;
    const QDateTime at = QDateTime::fromString(stamp17, QStringLiteral("yyyyMMddHHmmsszzz"));
    // timeStr is set on both branches, which GetDeviceInfo relies on when it dereferences it for
    // the file name. A stamp that does not parse is kept as given.
    report.timeStr = at.isValid() ? hvdiag::stamp::long17(at) : stamp17;
    const QString device = getCurrentDevice();
    const auto [cpu, mem] = cpuAndMemory(device);
    report.hardWare = {device, cpu, mem};
    const QString platform = os::DeviceIdentity::shared().systemVersion();
    report.os = {QStringLiteral("iOS"), platform, platform};
    report.app = {QCoreApplication::applicationName(), QCoreApplication::applicationVersion()};
    report.conf = {stored(kClassId), stored(kClassName), stored(kSiteId), stored(kSiteName)};
    report.user = {stored(kUserId), stored(kUserName), stored(kUserRole)};
    return report;
}

bool HVPDiagnosisInfo::GetDeviceInfo(const QString& stamp17)
{
    QDir().mkpath(folder());
    HVPFileUtil::clearJsonFileInDir(folder());
    const HVPReport report = deviceReport(stamp17);
    const QByteArray text = report.fileText();
    if (text.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no half report under the final name.
    QSaveFile file(folder() + QStringLiteral("/info-") + *report.timeStr + QStringLiteral(".json"));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

QString HVPDiagnosisInfo::writeArchive(const QString& stamp, const QStringList& files)
{
    const QString path = archiveName(stamp);
    QList<os::store::ZipEntry> entries;
    // Entries carry the bare file name, so the archive unpacks flat, without the folder's path.
    for (const QString& file : files)
        entries.append(os::store::ZipEntry::fileAtPath(QFileInfo(file).fileName(), file));
    const std::optional<os::Error> error = os::store::ZipArchive::create(path, entries);
    hvkit::log("packLog", __LINE__, QStringLiteral("Zipped file with result %1").arg(error ? 0 : 1));
    if (error)
        return QString();
    // Reached only after the zip was written: a failure leaves the previously recorded path as it
    // was.
    os::UserDefaults& defaults = os::UserDefaults::standard();
    defaults.setValue(QString::fromLatin1(hvdiag::keys::kCurrentUploadFile), path);
    defaults.synchronize();
    return path;
}

QString HVPDiagnosisInfo::packLog(const QString& currentLog)
{
    const QString stamp = freshStamp();
    // The report is written before the folder is listed, so that it is packed with the logs. Its
    // result is not checked; the logs are packed even without a report.
    GetDeviceInfo(stamp);
    QStringList files = HVPFileUtil::getAllHistoryLogInDir(folder());
    // The current log is still being written and would be deleted below if it stayed in the list.
    // Only an entry spelled exactly like this absolute path is taken out.
    files.removeAll(QFileInfo(currentLog).absoluteFilePath());
    const QString archive = writeArchive(stamp, files);
    // Only an archive that was written takes the place of its inputs.
    if (!archive.isEmpty()) {
        for (const QString& file : files)
            QFile::remove(file);
    }
    return archive;
}

QString HVPDiagnosisInfo::activePackLog()
{
    QDir().mkpath(folder());
    const QString stamp = freshStamp();
    GetDeviceInfo(stamp);
    // No input is deleted here, unlike in packLog, because the unfiltered list can hold the log
    // still in use. If this archive fails, the merge is skipped and the older archives stay
    // untouched.
    if (writeArchive(stamp, HVPFileUtil::getAllHistoryLogInDir(folder())).isEmpty())
        return QString();
    return packAllHistoryZipFile();
}

QString HVPDiagnosisInfo::packAllHistoryZipFile()
{
    // Listed before the new archive exists, so the result is neither its own input nor among the
    // files removed below. The inputs go in whole, giving a zip of zips, and writeArchive records
    // the merged path over that of an archive about to be removed.
    const QStringList archives = HVPFileUtil::getAllHistoryZipInDir(folder());
    const QString stamp = freshStamp();
    const QString archive = writeArchive(stamp, archives);
    if (!archive.isEmpty()) {
        for (const QString& file : archives)
            QFile::remove(file);
    }
    return archive;
}

void HVPDiagnosisInfo::clearBeforeThreeDayLog()
{
    HVPFileUtil::clearHistoryZipInDirOutDate(folder());
}

QString HVPDiagnosisInfo::getDeviceVersion() const
{
    return HVPFileUtil::getDeviceVersion();
}

QString HVPDiagnosisInfo::getCurrentDevice() const
{
    return HVPFileUtil::productName(getDeviceVersion());
}
