#pragma once

#include <QString>
#include <QStringList>

// File operations of the diagnosis folder ("<documents>/Diagnosis"). Folder
// listings take plain files only; errors are ignored (a file that cannot be
// deleted stays, an unreadable folder lists nothing).
class HVPFileUtil {
public:
    HVPFileUtil() = delete;

    static constexpr int kRetentionDays = 3;

    static QString getDiagnosisRootFilePath();
    // Full paths of the ".json" and ".log" files, in listing order.
    static QStringList getAllHistoryLogInDir(const QString& folder);
    // Full paths of the ".zip" files that are not expired; expired ones are
    // deleted on the way. Names whose age cannot be read are kept.
    static QStringList getAllHistoryZipInDir(const QString& folder);
    static void clearHistoryZipInDirOutDate(const QString& folder);
    static void clearJsonFileInDir(const QString& folder);
    // Whether the archive name's stamp (third "-" part, first 14 characters)
    // is older than the retention; false for names without a readable stamp.
    static bool isExpiredArchiveName(const QString& fileName);
    // YES when days × 86400 is below the whole seconds from the 14-digit
    // stamp to now; false for a stamp that does not parse.
    static bool isBeforeDays(int days, const QString& stamp14);
    static void clearCachesWithFilePath(const QString& path);
    static bool isFileExisted(const QString& path);
    // Paths relative to the documents folder; true when it was missing.
    static bool createFileAtPath(const QString& relativePath);
    static bool createDirectoryAtPath(const QString& relativePath);
    // Size in MiB (64-bit size); 0 when nothing is there.
    static double sizeWithFilePath(const QString& path);
    static QString getDeviceVersion();
    static QString getCurrentAppleDevice();
    static double checkMemoryByDeviceType();
    static bool checkLogFileSizeCanZip(const QString& path);

    // The product name of a model identifier (one-per-model table); an
    // unknown identifier is returned unchanged.
    static QString productName(const QString& identifier);
    // The same names, the iPads grouped by generation.
    static QString groupedProductName(const QString& identifier);
    static double sizeLimitFor(const QString& identifier);

private:
    static QStringList filesWithSuffixes(const QString& folder, const QStringList& suffixes);
};
