/*
 * Asks the school which HTML bundle it offers, reads the record of the bundle in place and
 * installs a newer one. The server's reply and the unpacked version.json map onto the same record
 * type, so a caller can hold one against the other. The request names a bundle variant picked from
 * the site's version, and the record it brings back carries the address that the download uses. A
 * download passes through three stages: the reply is written to one fixed archive path, the bundle
 * queue unpacks and deletes that archive, and the main thread receives the outcome.
 */
#include "Controllers/Web/TLHtmlVersion.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLHtmlBundle.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLSiteData.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/foundation/Version.h"
#include "os/net/HttpClient.h"
#include "os/store/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Bundle archives may be large; the whole reply is held before it is written.
constexpr qint64 kMaxArchiveBytes = 512LL * 1024 * 1024;

// Covers the case where there is no archive to open; a failed extraction brings its own error
// instead.
os::Error fileError(const QString& message)
{
    return os::Error(os::kCocoaErrorDomain, 4, {{os::kLocalizedDescriptionKey, message}});
}
}  // namespace

TLModelSchema TLHtmlVersion::buildModelSchema()
{
    using S = TLHtmlVersion;
    // The texts are the JSON keys of both the server's reply and version.json, so changing one
    // affects both readers. Two differ from their member: "description" fills appDescription and
    // "support_version" fills supportVersion.
    return TLSchemaBuilder<S>(QStringLiteral("TLHtmlVersion"))
        .field<&S::code>(QStringLiteral("code"))
        .field<&S::icon>(QStringLiteral("icon"))
        .field<&S::name>(QStringLiteral("name"))
        .field<&S::appDescription>(QStringLiteral("description"))
        .field<&S::author>(QStringLiteral("author"))
        .field<&S::version>(QStringLiteral("version"))
        .field<&S::supportVersion>(QStringLiteral("support_version"))
        .field<&S::url>(QStringLiteral("url"))
        .field<&S::resource>(QStringLiteral("resource"))
        .build();
}

QString TLHtmlVersion::bundleCode()
{
    // The comparison is strict: a site at exactly "8.0.13" still gets "tolvanev3", while "8.0.14"
    // gets "tolvanev4".
    const std::shared_ptr<TLSiteData>& site = TLConfig::sharedConfig()->siteData();
    const QString systemVersion = site ? site->systemVersion : QString();
    return os::compareVersions(systemVersion, QStringLiteral("8.0.13")) > 0 ? QStringLiteral("tolvanev4")
                                                                            : QStringLiteral("tolvanev3");
}

void TLHtmlVersion::requestHtmlVersion(VersionBlock block)
{
    const QVariantMap params{{QStringLiteral("code"), bundleCode()}};
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("mobile/main/version"), params, TLNetAPIClient::GET,
        [block = std::move(block)](QJsonValue result, std::optional<os::Error> error) {
            // Calling an empty std::function throws, so a caller without a block ends here.
            if (!block)
                return;
            // The result is judged before the error, so a usable object wins even if an error came
            // with it. An empty object or any other JSON value falls through to the error check.
            if (result.isObject() && !result.toObject().isEmpty()) {
                // A reply that does not map gives neither a record nor an error.
                block(TLHtmlVersion::modelFromJSON(result), std::nullopt);
                return;
            }
            if (error)
                block(nullptr, error);
        });
}

QString TLHtmlVersion::downloadedArchivePath() { return QDir(os::paths::documentsDir()).filePath(QStringLiteral("iOS.zip")); }

std::shared_ptr<TLHtmlVersion> TLHtmlVersion::localVersion()
{
    QFile file(QDir(TLHtmlBundle::folderPath()).filePath(QStringLiteral("version.json")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that does not parse leaves a null document, so this one test covers broken JSON as well
    // as a top-level array.
    if (!document.isObject())
        return nullptr;
    return TLHtmlVersion::modelFromJSON(document.object());
}

void TLHtmlVersion::downloadLatestVersionOfHtmlPack(DownloadBlock block)
{
    // A client of its own: no school address, headers or token.
    auto client = std::make_shared<os::net::HttpClient>();
    client->setMaxBodyBytes(kMaxArchiveBytes);
    const QString archive = downloadedArchivePath();
    const QString resourceAddress = resource;
    // The completion holds the client, the archive path and the block but not this record, so the
    // record may be destroyed while the download runs. Capturing the shared client is what keeps
    // it alive until the reply arrives.
    client->request(os::net::Method::Get, resourceAddress, {},
                    [client, archive, block = std::move(block)](const os::net::Response& response,
                                                                std::optional<os::Error> downloadError) mutable {
        // A failed download leaves no archive: the unzip below fails on it.
        bool stored = false;
        if (!downloadError) {
            stored = os::paths::writePrivateFile(archive, response.body);
        } else {
            // Also clears a leftover of an earlier attempt, which would otherwise be unpacked as
            // if it had just been downloaded.
            QFile::remove(archive);
        }
        // Unzip off the main thread; the answer comes back there.
        TLHtmlBundle::queue().async([archive, stored, block = std::move(block)]() mutable {
            std::optional<os::Error> error;
            if (!QFile::exists(archive))
                error = fileError(stored ? QStringLiteral("The downloaded bundle is missing.")
                                         : QStringLiteral("The bundle could not be downloaded."));
            else
                error = os::store::ZipArchive::extractOver(archive, TLHtmlBundle::folderPath());
            QFile::remove(archive);
            // An empty error is the success signal: the flag passed to the block is derived from
            // it, so the two cannot disagree.
            os::dispatchMain([error, block = std::move(block)] {
                if (block)
                    block(!error, error);
            });
        });
        os::dispatchMain([client] {});  // the client outlives its own completion
    });
}
