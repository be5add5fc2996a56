#pragma once

#include <QJsonObject>

class TLBaseModel;

// A classroom record back as the dictionary its fields were mapped from,
// keyed by field name; fields without a value are left out.
QJsonObject lumbrixKeyValues(const TLBaseModel& model);
