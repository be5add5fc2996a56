/*
 * Reduces the possible causes of a failed load to one error, so a caller has something to show
 * even without a cause.
 */
#include "Controllers/Exam/TLExamMapping.h"

namespace tl_exam {

os::Error loadFailure(const std::optional<os::Error>& requestError, const std::optional<os::Error>& mappingError) {
    if (requestError)
        return *requestError;
    if (mappingError)
        return *mappingError;
    return os::Error(os::kCocoaErrorDomain, 4865, {{os::kLocalizedDescriptionKey, QStringLiteral("没有数据")}});
}

}  // namespace tl_exam
