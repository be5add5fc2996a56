#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The school's "systeminfo" reply.
class TLSysInfoData : public TLModel<TLSysInfoData> {
public:
    QString version;           // the server's version
    QString name;
    QString mobileApiVersion;
    QString mobileApiUrl;      // where the site request goes

    static TLModelSchema buildModelSchema();

    using Callback = std::function<void(std::shared_ptr<TLSysInfoData> info, std::optional<os::Error> error)>;
    // GET "<site>/systeminfo?version=2" on a plain client. Without a site
    // address: no model and an error with code 404, nothing sent.
    static void requestSysInfoDataBySite(const QString& site, Callback callback = {});
};
