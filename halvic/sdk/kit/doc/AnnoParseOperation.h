#pragma once

#include "halvic/sdk/kit/doc/AnnoModel.h"

#include "os/foundation/Error.h"

#include <atomic>
#include <functional>
#include <optional>

namespace hvkit {

// One annotation XML text turned into the page's annotation objects. Used
// once: made with the bytes, run (see runInBackground), read in its
// completion on the main thread.
class AnnoParseOperation {
public:
    AnnoParseOperation(QByteArray dataToParse, xml::AnnoDialect dialect);

    void setErrorHandler(std::function<void(const os::Error&)> handler) { errorHandler_ = std::move(handler); }
    // Parses on the calling thread. The annotations finished before an error
    // stay in the result; the error goes to the error handler.
    void main();
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

    // Unset until main() has run, and after a cancelled run.
    const std::optional<AnnoList>& resultAnnoArray() const { return resultAnnoArray_; }
    // The elements whose character data is collected.
    static QStringList elementsToParse();
    // "#RRGGBB": opaque when `flag`, half transparent otherwise.
    static QColor colorFromHexString(const QString& text, bool flag);

private:
    QByteArray dataToParse_;
    xml::AnnoDialect dialect_;
    std::function<void(const os::Error&)> errorHandler_;
    std::atomic<bool> cancelled_ = false;
    std::optional<AnnoList> resultAnnoArray_;
};

}  // namespace hvkit
