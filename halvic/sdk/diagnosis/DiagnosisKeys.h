#pragma once

#include <QString>

// Where the diagnosis reads the class, user and site values: the dotted key
// when a host wrote it, else the key the live join pre-flight stores.
namespace hvdiag::keys {

inline constexpr const char* kUserId = "training.user.my.id";
inline constexpr const char* kUserName = "training.user.my.name";
inline constexpr const char* kUserRole = "training.user.my.role";
inline constexpr const char* kClassId = "training.class.id";
inline constexpr const char* kClassName = "training.class.name";
inline constexpr const char* kSiteId = "site.id";
inline constexpr const char* kSiteName = "class.info.web.url";
inline constexpr const char* kWebApiUrl = "web.api.url";
inline constexpr const char* kUploadUrl = "diagnose.upload.url";
// The address of the provider's own trace upload ("…/traupload"); a setting,
// since no address is built in.
inline constexpr const char* kTraceUploadUrl = "halvic.trace.upload.url";

inline constexpr const char* kCurrentDate = "currentDate";
inline constexpr const char* kCurrentUploadFile = "currentUplaodFile";
inline constexpr const char* kUploadedFileUrl = "uploadUrl";
inline constexpr const char* kIsException = "isException";

// The key's value as text; none (null) when neither key holds one.
QString text(const char* dottedKey);
// The value as a 64-bit integer (0 when absent or not a number).
qint64 integer(const char* dottedKey);

}  // namespace hvdiag::keys
