#pragma once

#include "os/foundation/Error.h"

#include <QString>

// Errors of the JSON-to-model mapping. The user info holds the short
// description under os::kLocalizedDescriptionKey and the details (class,
// key path, what was found) under kTLLocalizedFailureReasonKey.
inline const QString kTLModelMappingErrorDomain = QStringLiteral("TLModelMappingErrorDomain");
inline const QString kTLLocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");

enum class TLModelMappingErrorCode : int {
    InvalidJSONDictionary = 1,  // "Invalid JSON dictionary"
    MissingJSONArray = 2,       // "Missing JSON array"
    TypeMismatch = 3,           // "Value did not match expected type"
    InvalidURL = 4,             // "Could not convert string to URL"
};

// The short description of a mapping error code.
QString TLModelMappingErrorDescription(TLModelMappingErrorCode code);
os::Error TLModelMappingError(TLModelMappingErrorCode code, const QString& failureReason);
