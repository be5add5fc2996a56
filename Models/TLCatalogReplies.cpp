/*
 * Reads one member of a JSON reply as a yes/no flag and wraps that reading as a completion for the
 * API client.
 */
#include "Models/TLCatalogReplies.h"

namespace tl_catalog {

bool textReadsAsTrue(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // At most one sign is skipped, and only before the zeros: " +01" reaches '1' and is true,
    // while "0.5" stops at '.' and is false.
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    // Nothing left means the text was empty or held only blanks, a sign or zeros, such as "000".
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

bool flagMember(const QJsonValue& reply, const QString& member) {
    const QJsonValue value = reply.toObject().value(member);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isString())
        return textReadsAsTrue(value.toString());
    return false;
}

TLNetAPIClient::Callback readFlagReply(QString member, FlagCallback callback) {
    return [member = std::move(member), callback = std::move(callback)](QJsonValue result,
                                                                        std::optional<os::Error> error) {
        if (!callback)
            return;
        // The callback runs after a failed request too, so a false flag means "no" only when
        // `error` is empty.
        callback(flagMember(result, member), error);
    };
}

}  // namespace tl_catalog
