/*
 * Turns a request path into a file of the bundle folder or a reason not to serve it. The text is
 * decoded and checked first, then the file system is asked, and the resolved path is compared with
 * the resolved folder. The outcome starts as Refused, so each early return that sets nothing is a
 * refusal.
 */
#include "os/web/BundleFileLookup.h"

#include "os/web/LocalProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace os::web {

namespace {
bool isInside(const QString& path, const QString& folder)
{
    // The added slash keeps "/data/bundle2/a" from counting as inside "/data/bundle".
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Decodes percent escapes until nothing changes, so that "%252e%252e" is
// judged as the ".." it may become further down the line.
QString fullyDecoded(QString text)
{
    // "%252e%252e" becomes "%2e%2e", then "..", and the third round finds no change and stops.
    for (int round = 0; round < 4; ++round) {
        const QString decoded = QUrl::fromPercentEncoding(text.toUtf8());
        if (decoded == text)
            break;
        text = decoded;
    }
    return text;
}
}  // namespace

BundleFileLookup BundleFileLookup::find(const QString& folder, const QString& relativePath)
{
    BundleFileLookup lookup;
    const QString relative = fullyDecoded(relativePath);
    if (relative.contains(QChar(0)) || relative.contains(QLatin1Char('\\')) || relative.startsWith(QLatin1Char('/')))
        return lookup;
    const QStringList segments = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return lookup;
    for (const QString& segment : segments) {
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return lookup;
    }

    // Resolved like the file below, so that links in the folder's own path do not spoil the
    // comparison.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) {
        lookup.outcome = Outcome::Missing;  // no bundle at all yet
        return lookup;
    }
    const QFileInfo file(QDir(root).filePath(segments.join(QLatin1Char('/'))));
    // A dangling link does not "exist" but goes on; its resolved path is empty, so it is refused
    // rather than missing.
    if (!file.exists() && !file.isSymLink()) {
        lookup.outcome = Outcome::Missing;
        return lookup;
    }
    // Links are followed only when they stay inside the folder.
    const QString resolved = file.canonicalFilePath();
    if (resolved.isEmpty() || !isInside(resolved, root))
        return lookup;
    if (!QFileInfo(resolved).isFile()) {
        lookup.outcome = Outcome::Missing;
        return lookup;
    }
    lookup.outcome = Outcome::Serve;
    lookup.filePath = resolved;
    lookup.mimeType = mimeTypeForBundleFile(resolved);
    return lookup;
}

}  // namespace os::web
