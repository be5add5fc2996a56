#pragma once

#include "Models/TLModelSchema.h"

// The fields every question record of the classroom carries, live or
// recorded: texts (ids and times the room sends as numbers are kept as
// their text) and the replies, which stay dictionaries.
template <class S>
TLSchemaBuilder<S>& addQuestionFields(TLSchemaBuilder<S>& builder) {
    const TLConversion text = TLConversion::textFromNumberOrText();
    return builder.template field<&S::content>(QStringLiteral("content"), text)
        .template field<&S::liveid>(QStringLiteral("liveid"), text)
        .template field<&S::nickname>(QStringLiteral("nickname"), text)
        .template field<&S::qid>(QStringLiteral("qid"), text)
        .template field<&S::replies>(QStringLiteral("replies"), text)
        .template field<&S::replyId>(QStringLiteral("replyId"), text)
        .template field<&S::role>(QStringLiteral("role"), text)
        .template field<&S::sn>(QStringLiteral("sn"), text)
        .template field<&S::startTime>(QStringLiteral("startTime"), text)
        .template field<&S::status>(QStringLiteral("status"), text)
        .template field<&S::time>(QStringLiteral("time"), text)
        .template field<&S::uid>(QStringLiteral("uid"), text)
        .template field<&S::xid>(QStringLiteral("xid"), text)
        .template field<&S::answer>(QStringLiteral("answer"));
}
