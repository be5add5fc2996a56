#pragma once

#include <QString>
#include <QVariantMap>

namespace os {

inline const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// Transport failures of os::net's HTTP client.
inline const QString kURLErrorDomain = QStringLiteral("NSURLErrorDomain");
// User-info keys with a meaning of their own.
inline const QString kLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
// The body of a failed HTTP reply (QByteArray), when the server sent one.
inline const QString kResponseDataKey = QStringLiteral("ResponseData");
// The HTTP status of a failed reply (int), when there was a reply.
inline const QString kResponseStatusKey = QStringLiteral("ResponseStatus");

// An error object: a domain, an integer code and a user-info map. Absent
// errors are std::nullopt (std::optional<os::Error>), never a special value.
class Error {
public:
    Error(QString domain, int code, QVariantMap userInfo = {});

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QVariantMap& userInfo() const { return userInfo_; }

    // The user info's NSLocalizedDescription, else its "message", else a
    // generic text naming the domain and code.
    QString localizedDescription() const;

    bool operator==(const Error& other) const = default;

private:
    QString domain_;
    int code_ = 0;
    QVariantMap userInfo_;
};

}  // namespace os
