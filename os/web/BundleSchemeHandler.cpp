#include "os/web/BundleSchemeHandler.h"

#include "os/web/BundleFileLookup.h"
#include "os/web/BundleRequestInterceptor.h"
#include "os/web/LocalProtocol.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QWebEngineUrlRequestJob>

namespace os::web {

Q_LOGGING_CATEGORY(lcBundle, "os.web.bundle")

BundleSchemeHandler::BundleSchemeHandler(BundleRequestInterceptor* interceptor, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_interceptor(interceptor)
{
}

void BundleSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl original = m_interceptor->originalUrlFor(job->requestUrl());
    const std::shared_ptr<LocalProtocol> protocol = localProtocol();
    if (!protocol) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const std::optional<QString> relative = protocol->bundleRelativePath(original);
    const BundleFileLookup lookup = relative ? BundleFileLookup::find(protocol->bundleFolder(), *relative)
                                             : BundleFileLookup{};
    switch (lookup.outcome) {
    case BundleFileLookup::Outcome::Refused:
        qCWarning(lcBundle) << "refused a path outside the bundle:" << original.path(QUrl::FullyEncoded);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    case BundleFileLookup::Outcome::Missing:
        m_interceptor->markHandled(original);
        job->redirect(original);
        return;
    case BundleFileLookup::Outcome::Serve:
        break;
    }
    QFile file(lookup.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_interceptor->markHandled(original);
        job->redirect(original);
        return;
    }
    // The whole file in one block; the job owns the buffer.
    auto* buffer = new QBuffer(job);
    buffer->setData(file.readAll());
    buffer->open(QIODevice::ReadOnly);
    job->reply(lookup.mimeType + "; charset=UTF-8", buffer);
}

void CallbackSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) { job->fail(QWebEngineUrlRequestJob::RequestAborted); }

}  // namespace os::web
