/*
 * Turns one row of the download list into a model by reading each column by name. Every field ends
 * up set, so saving such a model unchanged would write all of them; partial updates start from an
 * empty model instead.
 */
#include "Lumbrix/LumbrixDownloadListModel.h"

LumbrixDownloadListModel LumbrixDownloadListModel::fromRow(const os::store::Database::Row& row) {
    auto text = [&row](const char* column) { return row.text(QLatin1String(column)).value_or(QString()); };
    // Narrowed to 32 bits, which suits the status and file counts; byte counts go through real
    // below.
    auto integer = [&row](const char* column) { return qint32(row.integer(QLatin1String(column))); };
    auto real = [&row](const char* column) { return row.real(QLatin1String(column)); };
    LumbrixDownloadListModel model;
    model.title = text("title");
    model.startDownloadTime = text("startDownloadTime");
    model.endDownloadTime = text("endDownloadTime");
    model.access_token = text("access_token");
    model.duration = text("duration");
    model.thumb = text("thumb");
    model.idTitle = text("idTitle");
    model.playbackID = text("playbackID");
    model.version = text("version");
    model.downloadStatus = integer("downloadStatus");
    model.totalFile = integer("totalFile");
    model.downloadingNum = integer("downloadingNum");
    model.totalBytesWritten = real("totalBytesWritten");
    model.totalBytesExpectedToWrite = real("totalBytesExpectedToWrite");
    model.resumeBytes = real("resumeBytes");
    return model;
}
