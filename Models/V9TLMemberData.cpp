#include "Models/V9TLMemberData.h"

TLModelSchema V9TLMemberData::buildModelSchema() { return memberSchema(QStringLiteral("V9TLMemberData")); }
