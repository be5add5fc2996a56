#pragma once

#include "os/store/Database.h"

#include <QString>

#include <optional>

// One row of the download list. A field that is not set is not written by
// an update (a value of 0 or "" is written like any other); read back from
// the store, every field is set.
struct LumbrixDownloadListModel {
    std::optional<QString> title;
    std::optional<QString> startDownloadTime;
    std::optional<QString> endDownloadTime;
    std::optional<QString> access_token;
    std::optional<QString> duration;
    std::optional<QString> thumb;
    std::optional<QString> idTitle;
    std::optional<QString> playbackID;
    std::optional<QString> version;
    std::optional<qint32> downloadStatus;
    std::optional<qint32> totalFile;
    std::optional<qint32> downloadingNum;
    std::optional<double> totalBytesWritten;
    std::optional<double> totalBytesExpectedToWrite;
    std::optional<double> resumeBytes;

    // A row of "select * from LumbrixDownloadList": texts (NULL as ""),
    // integers and reals.
    static LumbrixDownloadListModel fromRow(const os::store::Database::Row& row);
};
