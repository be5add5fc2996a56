/*
 * Builds the table that maps a reply object onto the record. The counts and percentages go through
 * a conversion that takes a number or a text, so 45 and "45" both end up as "45"; `member` and
 * `nextTask` hold nested records and are declared without one.
 */
#include "Models/TLLearnProgressData.h"

TLModelSchema TLLearnProgressData::buildModelSchema() {
    using S = TLLearnProgressData;
    return TLSchemaBuilder<S>(QStringLiteral("TLLearnProgressData"))
        .field<&S::member>(QStringLiteral("member"))
        .field<&S::progress>(QStringLiteral("progress"), TLConversion::textFromNumberOrText())
        .field<&S::planProgressProgress>(QStringLiteral("planProgressProgress"), TLConversion::textFromNumberOrText())
        .field<&S::taskResultCount>(QStringLiteral("taskResultCount"), TLConversion::textFromNumberOrText())
        .field<&S::taskCount>(QStringLiteral("taskCount"), TLConversion::textFromNumberOrText())
        .field<&S::planStudyTaskCount>(QStringLiteral("planStudyTaskCount"), TLConversion::textFromNumberOrText())
        .field<&S::nextTask>(QStringLiteral("nextTask"))
        .build();
}
