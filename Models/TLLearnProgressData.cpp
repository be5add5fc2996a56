#include "Models/TLLearnProgressData.h"

#include "Models/TLConversion.h"

TLModelSchema TLLearnProgressData::buildModelSchema() {
    using S = TLLearnProgressData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLLearnProgressData"))
        .field<&S::member>(QStringLiteral("member"))
        .field<&S::progress>(QStringLiteral("progress"), QStringLiteral("progress"), text)
        .field<&S::planProgressProgress>(QStringLiteral("planProgressProgress"),
                                         QStringLiteral("planProgressProgress"), text)
        .field<&S::taskResultCount>(QStringLiteral("taskResultCount"), QStringLiteral("taskResultCount"), text)
        .field<&S::taskCount>(QStringLiteral("taskCount"), QStringLiteral("taskCount"), text)
        .field<&S::planStudyTaskCount>(QStringLiteral("planStudyTaskCount"), QStringLiteral("planStudyTaskCount"),
                                       text)
        .field<&S::nextTask>(QStringLiteral("nextTask"))
        .build();
}
