/*
 * Handles the files of the diagnosis folder and maps model identifiers to product names and size
 * limits. The listing methods share one suffix filter; the zip listing also deletes expired
 * archives on the way, judging age by the stamp in the file name and not by file times. The zip
 * check reads the machine identifier, looks up a limit in MiB and compares the log's size with it.
 * The class keeps no state of its own besides constant name tables.
 */
#include "halvic/sdk/diagnosis/HVPFileUtil.h"

#include "halvic/sdk/diagnosis/DiagnosisTime.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>


namespace {

// A function-local static: built on the first call, thread-safe since C++11, and independent of
// the order in which other files construct their statics.
const QHash<QString, QString>& phoneNames()
{
    static const QHash<QString, QString> names{
        {"iPhone1,1", "iPhone 1G"}, {"iPhone1,2", "iPhone 3G"}, {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"}, {"iPhone3,3", "Verizon iPhone 4"}, {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5 (GSM)"}, {"iPhone5,2", "iPhone 5 (GSM+CDMA)"}, {"iPhone5,3", "iPhone 5c (GSM)"},
        {"iPhone5,4", "iPhone 5c (GSM+CDMA)"}, {"iPhone6,1", "iPhone 5s (GSM)"},
        {"iPhone6,2", "iPhone 5s (GSM+CDMA)"}, {"iPhone7,1", "iPhone6Plus"}, {"iPhone7,2", "iPhone6"},
        {"iPhone8,1", "iPhone 6s"}, {"iPhone8,2", "iPhone 6s Plus"}, {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"}, {"iPod3,1", "iPod Touch 3G"}, {"iPod4,1", "iPod Touch 4G"},
    };
    return names;
}

// Both bounds are inclusive and whole strings are compared: with family "iPad2," and the range 1
// to 5, "iPad2,4" matches but "iPad2,10" does not.
bool isOneOf(const QString& identifier, const char* family, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        if (identifier == QString::fromLatin1(family) + QString::number(i))
            return true;
    }
    return false;
}

}  // namespace

QString HVPFileUtil::getDiagnosisRootFilePath()
{
    return os::paths::documentsDir() + QStringLiteral("/Diagnosis");
}

// The suffix is what follows the last dot and is compared case-sensitively: "a.tar.zip" counts as
// "zip", "a.ZIP" is passed over. The list is complete before it is returned, so callers may delete
// files while they loop over it.
QStringList HVPFileUtil::filesWithSuffixes(const QString& folder, const QStringList& suffixes)
{
    QStringList out;
    const QFileInfoList items = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        if (suffixes.contains(item.suffix()))
            out.append(item.absoluteFilePath());
    }
    return out;
}

QStringList HVPFileUtil::getAllHistoryLogInDir(const QString& folder)
{
    return filesWithSuffixes(folder, {QStringLiteral("json"), QStringLiteral("log")});
}

bool HVPFileUtil::isExpiredArchiveName(const QString& fileName)
{
    // For "a-b-20240105093000.zip" the third part is "20240105093000.zip" and its first 14
    // characters are the stamp. A part too short to hold a stamp counts as not expired, so the
    // file stays.
    const QStringList parts = fileName.split(QLatin1Char('-'));
    if (parts.size() < 3 || parts.at(2).size() < 14)
        return false;
    const QString stamp = parts.at(2).left(14);
    return hvdiag::stamp::parse14(stamp) && isBeforeDays(kRetentionDays, stamp);
}

QStringList HVPFileUtil::getAllHistoryZipInDir(const QString& folder)
{
    QStringList kept;
    // An expired archive is left out of the result whether or not its removal succeeds.
    for (const QString& path : filesWithSuffixes(folder, {QStringLiteral("zip")})) {
        if (isExpiredArchiveName(QFileInfo(path).fileName()))
            QFile::remove(path);
        else
            kept.append(path);
    }
    return kept;
}

void HVPFileUtil::clearHistoryZipInDirOutDate(const QString& folder)
{
    // Called for its side effect of deleting expired archives; the list is dropped.
    getAllHistoryZipInDir(folder);
}

void HVPFileUtil::clearJsonFileInDir(const QString& folder)
{
    for (const QString& path : filesWithSuffixes(folder, {QStringLiteral("json")}))
        QFile::remove(path);
}

bool HVPFileUtil::isBeforeDays(int days, const QString& stamp14)
{
    const std::optional<QDateTime> at = hvdiag::stamp::parse14(stamp14);
    if (!at)
        return false;
    // Both ends are seconds since the epoch, so time zones cancel out. With 3 days the limit is
    // 259200 seconds: an age of exactly 259200 is not yet expired, 259201 is. A stamp in the
    // future gives a negative age and is not expired for a non-negative day count.
    const qint64 age = hvdiag::stamp::now().toSecsSinceEpoch() - at->toSecsSinceEpoch();
    return qint64(days) * 86400 < age;
}

void HVPFileUtil::clearCachesWithFilePath(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link; recursive removal is kept for real folders, so the
    // link's target keeps its contents.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

bool HVPFileUtil::isFileExisted(const QString& path)
{
    // exists() follows links and is false for a dangling one. The second test counts such a link
    // as present, so the create methods refuse its path.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

bool HVPFileUtil::createFileAtPath(const QString& relativePath)
{
    const QString path = os::paths::documentsDir() + QLatin1Char('/') + relativePath;
    if (isFileExisted(path))
        return false;
    // Opening for writing creates the empty file, and the destructor closes it. The parent folder
    // must already exist.
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

bool HVPFileUtil::createDirectoryAtPath(const QString& relativePath)
{
    const QString path = os::paths::documentsDir() + QLatin1Char('/') + relativePath;
    if (isFileExisted(path))
        return false;
    // Unlike file creation above, this also makes missing parent folders.
    return QDir().mkpath(path);
}

double HVPFileUtil::sizeWithFilePath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    // Divided as doubles to keep the fraction: 1572864 bytes give 1.5.
    return double(info.size()) / double(1 << 20);
}

QString HVPFileUtil::getDeviceVersion()
{
    return os::DeviceIdentity::shared().machine();
}

QString HVPFileUtil::productName(const QString& identifier)
{
    static const QHash<QString, QString> pads{
        {"iPad1,1", "iPad"}, {"iPad2,1", "iPad 2 (WiFi)"}, {"iPad2,2", "iPad 2 (GSM)"}, {"iPad2,3", "iPad 2 (CDMA)"}};
    // The phone table is asked first, then the pads, then the identifier itself is the answer:
    // "iPad2,4" comes back unchanged because the pad table ends at "iPad2,3".
    return phoneNames().value(identifier, pads.value(identifier, identifier));
}

QString HVPFileUtil::groupedProductName(const QString& identifier)
{
    // Phones and iPods keep their table names; only what is not found there reaches the ranges
    // below. "iPad2,6" misses 1 to 5 and becomes "iPad Mini 1", while "iPad5,1" matches no range
    // and is returned as it is.
    if (phoneNames().contains(identifier))
        return phoneNames().value(identifier);
    if (identifier == QLatin1String("iPad1,1") || isOneOf(identifier, "iPad2,", 1, 5))
        return QStringLiteral("iPad");
    if (isOneOf(identifier, "iPad2,", 6, 7))
        return QStringLiteral("iPad Mini 1");
    if (isOneOf(identifier, "iPad3,", 1, 3))
        return QStringLiteral("iPad 3");
    if (isOneOf(identifier, "iPad3,", 4, 6))
        return QStringLiteral("iPad 4");
    if (isOneOf(identifier, "iPad4,", 1, 3))
        return QStringLiteral("iPad air");
    if (isOneOf(identifier, "iPad4,", 4, 6))
        return QStringLiteral("iPad mini 2");
    if (isOneOf(identifier, "iPad4,", 7, 9))
        return QStringLiteral("iPad mini 3");
    if (isOneOf(identifier, "iPad5,", 3, 4))
        return QStringLiteral("iPad air 2");
    return identifier;
}

QString HVPFileUtil::getCurrentAppleDevice()
{
    return groupedProductName(getDeviceVersion());
}

// The result is in MiB, the unit of sizeWithFilePath. "iPhone8,1" gives 597.5; an identifier
// without a row here, such as "iPhone3,1", gets 100.
double HVPFileUtil::sizeLimitFor(const QString& id)
{
    if (id == QLatin1String("iPhone4,1") || id == QLatin1String("iPod4,1"))
        return 143;
    if (isOneOf(id, "iPhone5,", 1, 4) || isOneOf(id, "iPhone7,", 1, 2))
        return 322.5;
    if (isOneOf(id, "iPhone6,", 1, 2) || isOneOf(id, "iPad4,", 1, 9))
        return 323;
    if (isOneOf(id, "iPhone8,", 1, 2) || isOneOf(id, "iPad5,", 3, 4))
        return 597.5;
    if (id == QLatin1String("iPod3,1"))
        return 65;
    return 100;
}

double HVPFileUtil::checkMemoryByDeviceType()
{
    return sizeLimitFor(getDeviceVersion());
}

bool HVPFileUtil::checkLogFileSizeCanZip(const QString& path)
{
    // The limit is inclusive, and a missing file has size 0 and therefore passes.
    return sizeWithFilePath(path) <= checkMemoryByDeviceType();
}
