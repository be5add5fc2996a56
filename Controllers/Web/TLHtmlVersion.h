#pragma once

#include "Models/TLBaseModel.h"
#include "os/foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The version record of an HTML bundle: the content of the bundle's
// "version.json" and the reply of the school's version request.
class TLHtmlVersion : public TLModel<TLHtmlVersion> {
public:
    QString code;
    QString icon;
    QString name;
    QString appDescription;
    QString author;
    QString version;
    QString supportVersion;
    QString url;
    QString resource;

    static TLModelSchema buildModelSchema();

    using VersionBlock = std::function<void(std::shared_ptr<TLHtmlVersion> version, std::optional<os::Error> error)>;
    using DownloadBlock = std::function<void(bool success, std::optional<os::Error> error)>;

    // "tolvanev4" when the current site's version is greater than "8.0.13", else "tolvanev3".
    static QString bundleCode();

    // GET "mobile/main/version" with "code" through the school client's
    // mobile API form, no token. A non-empty dictionary gives a record (a
    // mapping failure: no record, no error); else an error gives the error;
    // with neither the block is not called.
    static void requestHtmlVersion(VersionBlock block);

    // Downloads `resource` (plain GET, no school headers) into "iOS.zip" of
    // the documents folder and lays it over "www/main/" (a staged copy,
    // swapped in only when whole: a failed update keeps the old bundle);
    // the archive is deleted after every attempt. The block receives the
    // unzip's success flag and error.
    void downloadLatestVersionOfHtmlPack(DownloadBlock block);

    // "iOS.zip" in the documents folder.
    static QString downloadedArchivePath();
    // The record in "www/main/version.json", or null when missing or unreadable.
    static std::shared_ptr<TLHtmlVersion> localVersion();
};
