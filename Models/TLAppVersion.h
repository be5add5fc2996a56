#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct TLSiteReply;

// The maker's second update file, read by the update check.
class TLAppVersion : public TLModel<TLAppVersion> {
public:
    QString version;
    QString updateMode;
    QString url;
    QString updateInfo;

    static TLModelSchema buildModelSchema();

    // GET "version/tolvanev3-iphone" of the maker's web site; when its
    // version is greater than the app's, an alert over the key window's root
    // screen offers "Download" (opens `url`) or "Ignore". Failures are ignored.
    static void checkAppVersion();
    // The same, telling `finished` once the check has ended whether it showed the alert.
    static void checkAppVersion(std::function<void(bool alertShown)> finished);

    // The alert's title for an update file's version.
    static QString updateTitle(const QString& version);

private:
    static bool showUpdateAlert(const TLSiteReply& reply);
};
