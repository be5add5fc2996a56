/*
 * Maps the items of a course plan's directory and requests them as one flat list.
 */
#include "Models/TLChapterData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLListReply.h"

TLModelSchema TLChapterData::buildModelSchema() {
    using S = TLChapterData;
    // The last three fields are declared with stored, without a JSON key: they take part in
    // copying, archiving and equality, but their values are set by code after the mapping.
    return TLSchemaBuilder<S>(QStringLiteral("TLChapterData"))
        .field<&S::content>(QStringLiteral("content"))
        .field<&S::courseId>(QStringLiteral("courseId"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"))
        .field<&S::itemType>(QStringLiteral("itemType"))
        .field<&S::length>(QStringLiteral("length"))
        .field<&S::number>(QStringLiteral("number"))
        .field<&S::pId>(QStringLiteral("pId"))
        .field<&S::parentId>(QStringLiteral("parentId"))
        .field<&S::seq>(QStringLiteral("seq"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::task>(QStringLiteral("task"))
        .stored<&S::lessons>(QStringLiteral("lessons"))
        .stored<&S::partName>(QStringLiteral("partName"))
        .stored<&S::chapterName>(QStringLiteral("chapterName"))
        .build();
}

// The path carries its own query, so the parameter map stays empty.
void TLChapterData::requestProjectItems(const QString& projectId, const QString& userToken, ListCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"courses/%1/items?onlyPublished=1", {projectId}), userToken, QVariantMap(),
        TLNetAPIClient::GET, [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
            if (!callback)
                return;
            // The request's error goes into the mapping, so `mapped.error` is the one error to
            // report for either kind of failure.
            TLMappedList<TLChapterData> mapped =
                TLMapListReply<TLChapterData>(reply, TLListReplyShape::DataAndPaging, std::move(error));
            // This callback takes a plain list, so a failed mapping arrives as an empty one. The
            // caller has to look at the error to tell that from a plan without items.
            callback(mapped.models.value_or(QList<std::shared_ptr<TLChapterData>>()), std::move(mapped.error));
        });
}
