/*
 * Builds relative page paths from escaped identifiers and joins them to the configured API base,
 * once by trimming the base's path and once by appending a mobile route.
 */
#include "Controllers/Common/TLSchoolPageAddress.h"

#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"

#include <QUrl>

namespace tl_school_page {

QString pagePath(bool classroom, const QString& identifier) {
    return (classroom ? QStringLiteral("classroom/") : QStringLiteral("course/")) +
           TLNetAPIClient::pathSegment(identifier);
}

QString courseSetPagePath(const QString& identifier) {
    return QStringLiteral("course_set/") + TLNetAPIClient::pathSegment(identifier);
}

QVariantList shareItems(const QString& pagePath, const QString& title, const QString& about,
                        const QString& largePicture) {
    const QString base = TLConfig::sharedConfig()->apiBaseURLString();
    QUrl site(base);
    QString path = site.path();
    // Without this chop the cut below would remove nothing from a path ending in a slash: "/api/"
    // becomes "/api" here and then "/".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    // StrictMode reads percent escapes in pagePath as escapes; the default mode would encode each
    // percent sign again.
    site.setPath(path + pagePath, QUrl::StrictMode);
    return {site.toString(), title, about, largePicture,
            NSStringExtensions::URLStringByAppendingPathString(base, QStringLiteral("/mobile/main#/") + pagePath)};
}

}  // namespace tl_school_page
