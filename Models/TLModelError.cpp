/*
 * Builds the errors of the JSON mapping, pairing a fixed description for each code with a reason
 * text from the caller.
 */
#include "Models/TLModelError.h"

QString TLModelMappingErrorDescription(TLModelMappingErrorCode code) {
    switch (code) {
    case TLModelMappingErrorCode::InvalidJSONDictionary:
        return QStringLiteral("Invalid JSON dictionary");
    case TLModelMappingErrorCode::MissingJSONArray:
        return QStringLiteral("Missing JSON array");
    case TLModelMappingErrorCode::TypeMismatch:
        return QStringLiteral("Value did not match expected type");
    case TLModelMappingErrorCode::InvalidURL:
        return QStringLiteral("Could not convert string to URL");
    }
    // Reached only by a value outside the enum; the description is then a null text.
    return QString();
}

os::Error TLModelMappingError(TLModelMappingErrorCode code, const QString& failureReason) {
    QVariantMap userInfo;
    userInfo.insert(os::kLocalizedDescriptionKey, TLModelMappingErrorDescription(code));
    // With no reason the key is left out altogether, so a reader of the user info must cope
    // without it.
    if (!failureReason.isEmpty())
        userInfo.insert(kTLLocalizedFailureReasonKey, failureReason);
    return os::Error(kTLModelMappingErrorDomain, static_cast<int>(code), userInfo);
}
