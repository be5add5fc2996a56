#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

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
};
