#pragma once

#include "os/foundation/Dispatch.h"
#include "os/foundation/Error.h"

#include "halvic/sdk/kit/xml/XmlEventReader.h"

#include <functional>
#include <memory>
#include <utility>

namespace hvkit {

// The error domain of XML that a reader refused.
inline const QString kXmlErrorDomain = QStringLiteral("NSXMLParserErrorDomain");

// The reader's error as an error object (user info: "message", "line", "column").
os::Error xmlError(const xml::XmlError& error);

// Runs `operation->main()` on `queue`, then `completion(operation)` on the
// main thread: parses never hold the main thread, their results reach it whole.
template <class Operation>
void runInBackground(os::Queue& queue, std::shared_ptr<Operation> operation,
                     std::function<void(const Operation&)> completion)
{
    queue.async([operation = std::move(operation), completion = std::move(completion)]() mutable {
        operation->main();
        os::dispatchMain([operation = std::move(operation), completion = std::move(completion)] {
            if (completion)
                completion(*operation);
        });
    });
}

}  // namespace hvkit
