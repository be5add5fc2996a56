#pragma once

#include "Models/TLBaseModel.h"

#include <QDateTime>
#include <QString>

// A user's VIP membership, sent inside the user object under "vip".
class TLVIPData : public TLModel<TLVIPData> {
public:
    QString boughtType;
    QString vipIdentifier;
    QString createdTime;
    QString boughtUnit;
    QString levelId;  // read as an integer by the course pages: above 0 means a VIP level
    QString userId;
    QString boughtDuration;
    QString boughtTime;
    QString orderId;
    QString operatorId;
    QString deadline;
    QString boughtAmount;
    // Seconds since 1970 shifted by the device time zone's current offset from GMT.
    QDateTime vipDeadLine;
    QString vipName;

    static TLModelSchema buildModelSchema();

    // The "VipDeadLine" conversion: the value's integer reading (text or
    // number, 0 for anything else) plus the local offset from GMT.
    static QDateTime deadLineFromJSON(const QJsonValue& value);
};
