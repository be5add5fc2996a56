/*
 * Serves a bundle address by restoring the original one, asking the local protocol for the
 * relative path and looking up the file. Each path through the code ends in a single reply,
 * redirect or failure on the job.
 */
#include "os/web/BundleSchemeHandler.h"

#include "os/web/BundleFileLookup.h"
#include "os/web/BundleRequestInterceptor.h"
#include "os/web/LocalProtocol.h"
#include "os/web/WebPage.h"

#include <QFile>
#include <QLoggingCategory>

namespace os::web {

Q_LOGGING_CATEGORY(lcBundle, "os.web.bundle")

void BundleSchemeHandler::requestStarted(WebSchemeJob* job)
{
    const QUrl original = m_interceptor->originalUrlFor(job->requestUrl());
    const std::shared_ptr<LocalProtocol> protocol = localProtocol();
    if (!protocol) {
        job->fail(WebSchemeJob::Failure::UrlNotFound);
        return;
    }
    // An address for which the protocol gives no path gets a default lookup, whose outcome is
    // Refused, so it is denied rather than sent to the network.
    const std::optional<QString> relative = protocol->bundleRelativePath(original);
    const BundleFileLookup lookup = relative ? BundleFileLookup::find(protocol->bundleFolder(), *relative)
                                             : BundleFileLookup{};
    switch (lookup.outcome) {
    case BundleFileLookup::Outcome::Refused:
        qCWarning(lcBundle) << "refused a path outside the bundle:" << original.path(QUrl::FullyEncoded);
        job->fail(WebSchemeJob::Failure::RequestDenied);
        return;
    case BundleFileLookup::Outcome::Missing:
        // Must precede the redirect: without the mark the interceptor could send the request
        // straight back here, round and round.
        m_interceptor->markHandled(original);
        job->redirect(original);
        return;
    case BundleFileLookup::Outcome::Serve:
        break;
    }
    QFile file(lookup.filePath);
    // A file that was found but cannot be opened is treated like a missing one.
    if (!file.open(QIODevice::ReadOnly)) {
        m_interceptor->markHandled(original);
        job->redirect(original);
        return;
    }
    // The whole file in one block.
    job->reply(lookup.mimeType + "; charset=UTF-8", file.readAll());
}

void refuseCallbackRequest(WebSchemeJob* job) { job->fail(WebSchemeJob::Failure::RequestAborted); }

}  // namespace os::web
