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

// Codes of a file that could not be written (domain kCocoaErrorDomain); the
// user info then holds the folder (kFilePathKey) and the errno (kErrnoKey).
inline constexpr int kFileWriteUnknownError = 512;
inline constexpr int kFileWriteNoPermissionError = 513;
inline constexpr int kFileWriteOutOfSpaceError = 640;
inline const QString kFilePathKey = QStringLiteral("NSFilePath");
inline const QString kErrnoKey = QStringLiteral("errno");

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

// A failed write into `folder` with the system's error number: "Cannot write
// into <folder>: <cause>", coded by cause.
Error fileWriteError(const QString& folder, int errnum);

}  // namespace os
