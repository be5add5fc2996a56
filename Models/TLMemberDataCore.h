/*
 * Gives the membership records a common base: the shared fields and one function that builds their
 * schema. A record class passes itself as `Self`, so the field pointers name the final class, and
 * a `Generation` class that settles where the records differ. memberSchema registers the shared
 * fields in a fixed order and calls Generation::addFields at three points, where that class can
 * slip in its own. The record's buildModelSchema calls memberSchema with the class name.
 */
#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonValue>
#include <QString>

// The fields both screen generations' membership records share, with their
// keys. `Generation` gives the type of `deadline`, the value `role` holds
// before anything maps into it, and places its own fields among the shared
// ones in the server's order
// (`template <class Self> static void addFields(TLSchemaBuilder<Self>&, TLMemberFieldsPlace)`).
enum class TLMemberFieldsPlace { AfterIsVisible, AfterLastLearnTime, AtTheEnd };

// `Self` is still incomplete while this base is instantiated, so members of `Self` may be named
// inside function bodies, as in memberSchema, but not in the field declarations. `Generation` is
// used through its types and static members alone and must be complete by then.
template <class Self, class Generation>
class TLMemberDataCore : public TLModel<Self> {
public:
    // The one shared field whose key differs from its name: it is read from "id".
    QString memberIdentifier;
    QString createdTime;
    QString isVisible;
    QString courseId;
    QString seq;
    QString levelId;
    QString userId;
    QString remark;
    QString orderId;
    QString locked;
    QString noteNum;
    QString noteLastUpdateTime;
    QString isLearned;
    QString learnedNum;
    // The type must be one that textFromNumberOrText() can fill, because memberSchema applies that
    // conversion whatever the generation; TLMemberFirstGeneration uses QString.
    typename Generation::Deadline deadline;           // a number becomes its text
    // The braces pass a QJsonValue::Type, which sets the starting value. With Undefined, as in
    // TLMemberFirstGeneration, an untouched role differs from a JSON null, which a default
    // QJsonValue would equal.
    QJsonValue role{Generation::kRoleBeforeMapping};  // a single text becomes a one-element list
    QString classroomId;
    QString credit;
    QString deadlineNotified;
    QString finishedTime;
    QString joinedType;
    QString lastLearnTime;
    QString updatedTime;

protected:
    // Protected, so the core cannot be created by itself, only as the base of a record.
    TLMemberDataCore() = default;

    static TLModelSchema memberSchema(const QString& className) {
        using Place = TLMemberFieldsPlace;
        // A named builder rather than one long chain, because addFields takes it by reference and
        // the chain has to pause at each of the three places.
        TLSchemaBuilder<Self> builder(className);
        builder.template field<&Self::memberIdentifier>(QStringLiteral("memberIdentifier"), QStringLiteral("id"))
            .template field<&Self::createdTime>(QStringLiteral("createdTime"))
            .template field<&Self::isVisible>(QStringLiteral("isVisible"));
        // addFields runs three times for one schema, so it must choose by place; adding its fields
        // regardless would register them three times. TLMemberFirstGeneration adds `courseSetId`
        // here.
        Generation::addFields(builder, Place::AfterIsVisible);
        builder.template field<&Self::courseId>(QStringLiteral("courseId"))
            .template field<&Self::seq>(QStringLiteral("seq"))
            .template field<&Self::levelId>(QStringLiteral("levelId"))
            .template field<&Self::userId>(QStringLiteral("userId"))
            .template field<&Self::remark>(QStringLiteral("remark"))
            .template field<&Self::orderId>(QStringLiteral("orderId"))
            .template field<&Self::locked>(QStringLiteral("locked"))
            .template field<&Self::noteNum>(QStringLiteral("noteNum"))
            .template field<&Self::noteLastUpdateTime>(QStringLiteral("noteLastUpdateTime"))
            .template field<&Self::isLearned>(QStringLiteral("isLearned"))
            .template field<&Self::learnedNum>(QStringLiteral("learnedNum"))
            .template field<&Self::deadline>(QStringLiteral("deadline"), TLConversion::textFromNumberOrText())
            .template field<&Self::role>(QStringLiteral("role"), TLConversion::listFromText())
            .template field<&Self::classroomId>(QStringLiteral("classroomId"))
            .template field<&Self::credit>(QStringLiteral("credit"))
            .template field<&Self::deadlineNotified>(QStringLiteral("deadlineNotified"))
            .template field<&Self::finishedTime>(QStringLiteral("finishedTime"))
            .template field<&Self::joinedType>(QStringLiteral("joinedType"))
            .template field<&Self::lastLearnTime>(QStringLiteral("lastLearnTime"));
        Generation::addFields(builder, Place::AfterLastLearnTime);
        builder.template field<&Self::updatedTime>(QStringLiteral("updatedTime"));
        // Comes after the last shared field; TLMemberFirstGeneration adds the user and the access
        // verdict at this point.
        Generation::addFields(builder, Place::AtTheEnd);
        return builder.build();
    }
};
