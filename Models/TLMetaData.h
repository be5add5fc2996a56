#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The maker's update file for this app.
class TLMetaData : public TLModel<TLMetaData> {
public:
    QString updateVersion;
    QString updateMode;
    QString updateUrl;
    QString updateInfo;

    static TLModelSchema buildModelSchema();

    using Callback = std::function<void(std::shared_ptr<TLMetaData> meta, std::optional<os::Error> error)>;
    // GET "version/tolvane-iphone" of the maker's web site on a plain client.
    // A reply that is not JSON or does not map gives no model and its error.
    static void requestMetaDataWithBlock(Callback callback = {});
};
