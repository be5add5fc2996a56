/*
 * Holds what the classroom records of both screen generations have in common: the fields, their
 * reply keys and the two requests that fetch them. A generation's class derives from this template
 * and passes itself as `Self`, so mapped records and callbacks have the derived type and no cast
 * is needed. Its buildModelSchema is expected to start a builder, pass it through addSharedFields,
 * add its own fields and then build. The requests send through TLNetAPIClient and leave the
 * mapping of the reply to the tl_catalog helpers, which receive the caller's callback.
 */
#pragma once

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// The fields both screen generations' classroom records share, in the
// server's order, with their key map. `Generation` gives the types of
// `service` and `teachers` and declares how "service" maps
// (`template <class Self, auto Field> static void addServiceField(TLSchemaBuilder<Self>&)`).
template <class Self, class Generation>
class TLClassroomDataCore : public TLModel<Self> {
public:
    using Pointer = std::shared_ptr<Self>;
    using List = QList<Pointer>;
    using ClassroomCallback = tl_catalog::RecordCallback<Self>;
    using ClassroomsCallback = tl_catalog::ListCallback<Self>;
    using ClassroomsTotalCallback = tl_catalog::ListTotalCallback<Self>;

    // Read from the key "private", which is a reserved word in C++ and cannot name a member.
    QString privateProperty;
    // The list type must match what the generation's addServiceField writes into it.
    typename Generation::ServiceList service;
    QString smallPicture;
    QString categoryId;
    QString vipLevelId;
    QString largePicture;
    QString recommendedTime;
    QString recommendedSeq;
    QString createdTime;
    // Read from the key "id", so a search for the server's name will not find this member.
    QString classroomIdentifier;
    QString buyable;
    QString auditorNum;
    // Read from the key "description".
    QString resourcesDescription;
    QString recommended;
    QString courseNum;
    // Stays a JSON array, like `teacherIds`: no element type is imposed, so code reading an
    // element has to check what it holds.
    QJsonArray assistantIds;
    QString income;
    QString maxRate;
    QString noteNum;
    QString lessonNum;
    QString ratingNum;
    QString headTeacherId;
    QString status;
    QString threadNum;
    // Text, like the counts and ratings around it. Convert before comparing or adding: as text,
    // "100" sorts before "99".
    QString price;
    QJsonArray teacherIds;
    QString updatedTime;
    QString studentNum;
    QString middlePicture;
    QString postNum;
    QString showable;
    QString hitNum;
    QString about;
    QString title;
    QString rating;
    QString orgId;
    QString orgCode;
    // Mapped by the field's type alone, unlike `service`, for which the generation supplies its
    // own conversion.
    typename Generation::TeacherList teachers;

protected:
    // Protected, so the template serves only as a base and is not created on its own.
    TLClassroomDataCore() = default;

    // Adds the shared fields to a generation's schema.
    static TLSchemaBuilder<Self>& addSharedFields(TLSchemaBuilder<Self>& builder) {
        // The builder's type depends on `Self`, so the word `template` is required here and below;
        // without it the compiler would read the following "<" as less-than.
        builder.template field<&Self::privateProperty>(QStringLiteral("privateProperty"), QStringLiteral("private"));
        // Called between two field calls to keep "service" in its place in the server's order. The
        // member pointer is passed as a template argument, so the generation's hook knows the
        // field at compile time.
        Generation::template addServiceField<Self, &Self::service>(builder);
        // Returns the caller's own builder by reference and does not call build(), which leaves
        // the derived class free to chain more fields. The builder must therefore outlive the
        // chain.
        return builder
            .template field<&Self::smallPicture>(QStringLiteral("smallPicture"))
            .template field<&Self::categoryId>(QStringLiteral("categoryId"))
            .template field<&Self::vipLevelId>(QStringLiteral("vipLevelId"))
            .template field<&Self::largePicture>(QStringLiteral("largePicture"))
            .template field<&Self::recommendedTime>(QStringLiteral("recommendedTime"))
            .template field<&Self::recommendedSeq>(QStringLiteral("recommendedSeq"))
            .template field<&Self::createdTime>(QStringLiteral("createdTime"))
            .template field<&Self::classroomIdentifier>(QStringLiteral("classroomIdentifier"), QStringLiteral("id"))
            .template field<&Self::buyable>(QStringLiteral("buyable"))
            .template field<&Self::auditorNum>(QStringLiteral("auditorNum"))
            .template field<&Self::resourcesDescription>(QStringLiteral("resourcesDescription"), QStringLiteral("description"))
            .template field<&Self::recommended>(QStringLiteral("recommended"))
            .template field<&Self::courseNum>(QStringLiteral("courseNum"))
            .template field<&Self::assistantIds>(QStringLiteral("assistantIds"))
            .template field<&Self::income>(QStringLiteral("income"))
            .template field<&Self::maxRate>(QStringLiteral("maxRate"))
            .template field<&Self::noteNum>(QStringLiteral("noteNum"))
            .template field<&Self::lessonNum>(QStringLiteral("lessonNum"))
            .template field<&Self::ratingNum>(QStringLiteral("ratingNum"))
            .template field<&Self::headTeacherId>(QStringLiteral("headTeacherId"))
            .template field<&Self::status>(QStringLiteral("status"))
            .template field<&Self::threadNum>(QStringLiteral("threadNum"))
            .template field<&Self::price>(QStringLiteral("price"))
            .template field<&Self::teacherIds>(QStringLiteral("teacherIds"))
            .template field<&Self::updatedTime>(QStringLiteral("updatedTime"))
            .template field<&Self::studentNum>(QStringLiteral("studentNum"))
            .template field<&Self::middlePicture>(QStringLiteral("middlePicture"))
            .template field<&Self::postNum>(QStringLiteral("postNum"))
            .template field<&Self::showable>(QStringLiteral("showable"))
            .template field<&Self::hitNum>(QStringLiteral("hitNum"))
            .template field<&Self::about>(QStringLiteral("about"))
            .template field<&Self::title>(QStringLiteral("title"))
            .template field<&Self::rating>(QStringLiteral("rating"))
            .template field<&Self::orgId>(QStringLiteral("orgId"))
            .template field<&Self::orgCode>(QStringLiteral("orgCode"))
            .template field<&Self::teachers>(QStringLiteral("teachers"));
    }

    // REST "classrooms/%1" on the given client: the whole reply.
    static void requestDetails(TLNetAPIClient* client, const QString& classroomId, const QString& userToken,
                               ClassroomCallback callback) {
        // The id fills %1, so "12" gives "classrooms/12". The client is the caller's choice, while
        // the method is fixed to GET and no parameters are sent.
        client->newRequestJSONDataWithPath(TLNetAPIClient::formatPath(u"classrooms/%1", {classroomId}), userToken,
                                           QVariantMap(), TLNetAPIClient::GET,
                                           tl_catalog::mapWholeReply<Self>(std::move(callback)));
    }
    // Older mobile API "ClassRoom/myClassRooms": "data" (with "total" for
    // callbacks that take one).
    template <class Callback>
    static void requestMyClassrooms(const QString& userToken, const QVariantMap& params, Callback callback) {
        // The client is fixed here, unlike in requestDetails. `params` goes out unchanged, so
        // paging is up to the caller. The same reply shape is used for every callback type; the
        // type of `Callback` decides whether the total is handed on.
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QStringLiteral("ClassRoom/myClassRooms"), userToken, params, TLNetAPIClient::GET,
            tl_catalog::mapListReply<Self>(TLListReplyShape::DataAndTotal, std::move(callback)));
    }
};
