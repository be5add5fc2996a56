#pragma once

#include "Models/TLBaseModel.h"

#include <QHash>
#include <QString>

// The validity rule of a course plan, read inside the plan model.
class TLExpiryDateData : public TLModel<TLExpiryDateData> {
public:
    // `expiryMode` numbers.
    enum ExpiryMode : unsigned {
        ExpiryModeUnknown = 0,
        ExpiryModeForever = 1,  // "forever"
        ExpiryModeDate = 2,     // "date": until expiryEndDate
        ExpiryModeDays = 3,     // "days": expiryDays after joining
        ExpiryModeEndDate = 4,  // "end_date"
    };

    unsigned expiryMode = ExpiryModeUnknown;
    QString expiryStartDate;
    QString expiryEndDate;
    QString expiryDays;
    bool expired = false;

    static TLModelSchema buildModelSchema();

    // Server texts of `expiryMode`.
    static const QHash<QString, qint64>& expiryModeTable();
};
