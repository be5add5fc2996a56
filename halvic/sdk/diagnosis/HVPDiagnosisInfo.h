#pragma once

#include "halvic/sdk/diagnosis/HVPReport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace os {
class Queue;
}

// The process's diagnosis trail: console output redirected into
// "Diagnosis/app-<stamp>.log", the device report "info-<stamp>.json", zip
// archives "diagnose-ios-<stamp>.zip" kept three days, and the upload of the
// newest archive with its announcement to the site's web API. Packing and
// uploads start on the serial "log" queue; the upload itself and its result
// callback run on the main thread.
class HVPDiagnosisInfo {
public:
    using UploadResult = std::function<void(bool success, const QString& error)>;

    static HVPDiagnosisInfo& shareInstance();

    // Starts a new log file and points the standard output and error
    // descriptors at it; the previous logs are packed on the "log" queue.
    void redirectNSlogToDocumentFolder();
    // Writes "info-<stamp>.json"; false when nothing was written.
    bool GetDeviceInfo(const QString& stamp17);
    // Packs the logs and reports (the current log stays) and then the recent
    // archives into one; returns the newest archive's path (empty when none).
    QString activePackLog();
    // Packs every log and report except `currentLog`, deleting what went in.
    QString packLog(const QString& currentLog);
    QString packAllHistoryZipFile();
    void clearBeforeThreeDayLog();

    // On the "log" queue: activePackLog, then the upload of that archive
    // (deleted after a successful upload) to the site's diagnosis address.
    void ReportDiagonse();
    void activeGetLog() { ReportDiagonse(); }
    // The same to the provider's own trace-upload address (a setting).
    void ReportDiagonseEx();
    // Main thread: sends the archive named under "currentUplaodFile".
    void uploadDiagnosisInfo(bool deleteAfter, bool builtInAddress);

    QString getDeviceVersion() const;
    QString getCurrentDevice() const;

    // The report as GetDeviceInfo writes it (without the time stamp's file).
    HVPReport deviceReport(const QString& stamp17) const;
    // The announcement's XML text for these values.
    static QByteArray announcementXml(qint64 siteId, qint64 userId, const QString& confId, const QString& userName,
                                      const QString& fileName, const QString& fileUrl);
    // A boundary word that does not occur in `data`.
    static QByteArray boundaryFor(const QByteArray& data);
    static QByteArray multipartBody(const QByteArray& boundary, const QString& fileName, const QByteArray& data);

    QString appLogFilePath() const;
    QString uploadfile() const;
    QString uploadUrl() const;
    void setUpLoadResult(UploadResult callback);
    os::Queue& queue();

    // Descriptive values for the host; the report reads the user defaults.
    QString userName, userId, userRole, confId, confName, confSiteId, confSiteName, currentDate;

private:
    HVPDiagnosisInfo();
    QString writeArchive(const QString& stamp, const QStringList& files);
    void finishUpload(int status, const QByteArray& body, const QString& transportError, bool deleteAfter);
    void announce();
    void report(bool success, const QString& error);

    mutable std::mutex mutex_;
    std::shared_ptr<os::Queue> queue_;
    int logFd_ = -1;
    QString appLogFilePath_;
    QString uploadfile_;
    QString uploadUrl_;
    UploadResult upLoadResult_;
};
