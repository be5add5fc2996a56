#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One school of the maker's school directory.
class TLSchoolResultData : public TLModel<TLSchoolResultData> {
public:
    QString edition;
    QString level;
    QString siteName;
    QString siteUrl;
    QString licenseDomains;
    QString licenseIps;

    static TLModelSchema buildModelSchema();

    using ListCallback = std::function<void(QList<std::shared_ptr<TLSchoolResultData>> schools, quint64 total,
                                            std::optional<os::Error> error)>;
    // GET "api/v1/schools?keyword=<keyword>" of the maker's open API on a
    // plain client; `keyword` comes percent-escaped. A reply that is not JSON
    // or does not map gives no list and its error.
    static void searchSchoolDataWithKeyWord(const QString& keyword, ListCallback callbcak = {});
};
