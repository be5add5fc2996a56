/*
 * Maps the user's own threads and replies from JSON and fetches them with two GET requests that
 * differ only in their path. Both give TLNetAPIClient the same reply adapter, which turns a JSON
 * array into models through the schema and passes the list and the request's error to the caller.
 * Nothing is remembered between requests, so paging and dropping late replies are the caller's
 * job.
 */
#include "Controllers/Thread/TLMyQuestionData.h"

#include "Helpers/TLNetAPIClient.h"

namespace {

TLNetAPIClient::Callback entriesReply(TLMyQuestionListCallback callBack) {
    // The callback is moved into the closure, which owns it until the reply arrives.
    return [callBack = std::move(callBack)](QJsonValue result, std::optional<os::Error> error) {
        if (!callBack)
            return;
        // Stays nullopt unless the reply is an array, so a reply such as {} reaches the caller as
        // "no list"; the request's error is passed on unchanged in either case.
        std::optional<QList<std::shared_ptr<TLMyQuestionData>>> entries;
        if (result.isArray())
            entries = TLMyQuestionData::modelsFromJSONArray(result);
        callBack(std::move(entries), std::move(error));
    };
}

}  // namespace

TLModelSchema TLMyQuestionData::buildModelSchema() {
    using S = TLMyQuestionData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    // Where two strings are given, the second is the path in the reply, and a dot steps into a
    // nested object: {"course":{"title":"Algebra"}} fills courseTitle with "Algebra".
    return TLSchemaBuilder<S>(QStringLiteral("TLMyQuestionData"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::threadId>(QStringLiteral("threadId"), text)
        .field<&S::type>(QStringLiteral("type"), text)
        .field<&S::title>(QStringLiteral("title"), text)
        .field<&S::postNum>(QStringLiteral("postNum"), text)
        .field<&S::content>(QStringLiteral("content"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::courseId>(QStringLiteral("courseId"), text)
        .field<&S::courseTitle>(QStringLiteral("courseTitle"), QStringLiteral("course.title"), text)
        .field<&S::smallPicture>(QStringLiteral("smallPicture"), QStringLiteral("course.smallPicture"), text)
        .field<&S::middlePicture>(QStringLiteral("middlePicture"), QStringLiteral("course.middlePicture"), text)
        .field<&S::lagerPicture>(QStringLiteral("lagerPicture"), QStringLiteral("course.lagerPicture"), text)
        .build();
}

void TLMyQuestionData::requestAskQuestionWithToken(const QString& token, const QVariantMap& params,
                                                   TLMyQuestionListCallback callBack) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(QStringLiteral("chaos_threads/getThreads"), token,
                                                               params, TLNetAPIClient::GET,
                                                               entriesReply(std::move(callBack)));
}

void TLMyQuestionData::requestPostQuestionWithToken(const QString& token, const QVariantMap& params,
                                                    TLMyQuestionListCallback callBack) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(QStringLiteral("chaos_threads_posts/getThreadPosts"),
                                                               token, params, TLNetAPIClient::GET,
                                                               entriesReply(std::move(callBack)));
}
