#include "Helpers/NSString+Extensions.h"

#include "os/net/PercentEncoding.h"
#include "os/ui/AttributedString.h"

#include <QRegularExpression>
#include <QUrl>

namespace NSStringExtensions {
namespace {

bool matchesWhole(const QString& text, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

// Path joining by file-path rules: one slash between parts, repeated slashes
// folded, no trailing slash (except for the root itself).
QString joinPaths(const QString& base, const QString& path) {
    QString joined = base.isEmpty() ? path : base + QLatin1Char('/') + path;
    static const QRegularExpression repeatedSlashes(QStringLiteral("/{2,}"));
    joined.replace(repeatedSlashes, QStringLiteral("/"));
    while (joined.size() > 1 && joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    return joined;
}

}  // namespace

QString removeBlankLine(const QString& text) {
    QString result = text;
    result.remove(QLatin1Char('\n'));
    result.remove(QLatin1Char('\r'));
    return result;
}

QString removeHtmlTags(const QString& text) {
    static const QRegularExpression tag(QStringLiteral("%1.*?%2").arg(QStringLiteral("<"), QStringLiteral(">")),
                                        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    return result.remove(tag);
}

QStringList imageURLsInHtmlTag(const QString& text, bool wholeTags) {
    static const QRegularExpression imageTag(QStringLiteral("<img\\s*([^>]*)\\s*src=\\\"(.*?)\\\"\\s*([^>]*)>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QString srcStart = QStringLiteral("src=\"");
    QStringList found;
    for (auto it = imageTag.globalMatch(text); it.hasNext();) {
        const QString tag = it.next().captured(0);
        if (wholeTags) {
            found.append(tag);
            continue;
        }
        // Only the lower-case attribute counts; a tag spelling it otherwise
        // (SRC=") has no address to give and contributes nothing.
        const qsizetype start = tag.indexOf(srcStart);
        if (start < 0)
            continue;
        const qsizetype from = start + srcStart.size();
        const qsizetype end = tag.indexOf(QLatin1Char('"'), from);
        found.append(tag.mid(from, end < 0 ? -1 : end - from));
    }
    return found;
}

QString encodeToPercentEscapeString(const QString& text) {
    // Only the unreserved characters stay: everything that may not stand in
    // a URL and every reserved character is escaped.
    return QString::fromLatin1(os::net::percentEscape(text, "-._~"));
}

QString URLStringByAppendingPathString(const QString& text, const QString& path) {
    const QUrl url(text);
    if (url.scheme().isEmpty() || url.host().isEmpty())
        return joinPaths(text, path);
    QString joined = joinPaths(url.path(QUrl::FullyDecoded), path);
    if (!joined.startsWith(QLatin1Char('/')))
        joined.prepend(QLatin1Char('/'));
    QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded);
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin + joined;
}

int realStringLength(const QString& text) {
    int bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += (unit & 0x00FF) ? 1 : 0;
        bytes += (unit & 0xFF00) ? 1 : 0;
    }
    return bytes;
}

QSizeF getSizeWithFont(const QString& text, const QFont& font, const QSizeF& size) {
    // Never larger than the bounding size.
    const os::Size used = os::boundingRectOfText(text, os::Size::fromQt(size), font).size;
    return {std::min(used.width, size.width()), std::min(used.height, size.height())};
}

bool isMobileNumber(const QString& text) {
    static const QRegularExpression mobile(QStringLiteral("^1(3[0-9]|4[57]|5[0-35-9]|7[0135678]|8[0-9])\\d{8}$"));
    return matchesWhole(text, mobile);
}

bool isEmailAddress(const QString& text) {
    static const QRegularExpression email(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}"));
    return matchesWhole(text, email);
}

os::AttributedString underlineTextColor(const QString& text, const QColor& color) {
    os::TextAttributes strike;
    strike.strikethroughStyle = os::UnderlineStyle::Single;
    strike.strikethroughColor = color;
    return os::AttributedString(text, strike);
}

}  // namespace NSStringExtensions
