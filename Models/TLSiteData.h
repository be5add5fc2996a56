#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// A school site, mapped from an object that holds it under "site".
class TLSiteData : public TLModel<TLSiteData> {
public:
    QString name;
    QUrl url;
    QString host;
    QUrl logo;
    QJsonArray splashs;
    QJsonObject apiVersionRange;  // "min" and "max"
    QString systemVersion;        // the server's version, set by the compatibility check

    static TLModelSchema buildModelSchema();

    // A site from a bare site object (wrapped as {"site": object}).
    static std::shared_ptr<TLSiteData> modelFromSiteObject(const QJsonValue& object,
                                                            std::optional<os::Error>* error = nullptr);

    using Callback = std::function<void(std::shared_ptr<TLSiteData> site, std::optional<os::Error> error)>;
    // POST "<mobile API address>/School/getSchoolSite" on a plain client. A
    // reply member "error" gives the -1100 error beside the mapped site.
    static void requestSiteDataByHost(const QString& host, Callback callback = {});
};
