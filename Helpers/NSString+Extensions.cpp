/*
 * Cleans, checks, measures and joins texts, each function working on its argument alone and
 * returning a new value. Patterns and the entity table are function statics, built once on first
 * use and then shared by later calls. The phone and e-mail checks go through matchesWhole(),
 * address joining goes through joinPaths(), and entity decoding scans the text once and asks
 * decodeEntity() about each candidate.
 */
#include "Helpers/NSString+Extensions.h"

#include <QHash>

#include "os/net/PercentEncoding.h"
#include "os/ui/AttributedString.h"

#include <QRegularExpression>
#include <QUrl>

namespace NSStringExtensions {
namespace {

// Comparing the length with the whole text is stricter than a closing $, which also matches before
// a final line feed: eleven valid digits followed by a line feed match over 11 of 12 characters
// and are refused.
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
    // The size test keeps a lone slash, so joining "/" with an empty path gives "/" and not an
    // empty text.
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
    // The lazy .*? stops at the first closing bracket, so <b>x</b> leaves x; a greedy match would
    // remove the x too.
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
        // The whole match is taken, not a capture group, because both modes start from the
        // complete tag.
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
        // For <img src="a.png"> the attribute starts at 5, the address at 10 and the closing quote
        // is at 15, so mid(10, 5) gives a.png. Entities inside the address stay undecoded.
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
    // Without both a scheme and a host the text is treated as a plain path, so "a/" and "/b" give
    // "a/b".
    if (url.scheme().isEmpty() || url.host().isEmpty())
        return joinPaths(text, path);
    QString joined = joinPaths(url.path(QUrl::FullyDecoded), path);
    // An address without a path joins to just "b", which would otherwise run into the host or
    // port.
    if (!joined.startsWith(QLatin1Char('/')))
        joined.prepend(QLatin1Char('/'));
    QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded);
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin + joined;
}

// Counts each half of every UTF-16 unit that is not zero: "A" (0x0041) gives 1 and U+4E2D gives 2,
// but U+4E00 gives 1 because its low byte is zero. A character outside the basic plane has two
// units and can count up to 4.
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

// Accepts 11 digits: a listed three-digit prefix and eight more. The class [0-35-9] leaves out 4,
// so a number starting with 154 is refused.
bool isMobileNumber(const QString& text) {
    static const QRegularExpression mobile(QStringLiteral("^1(3[0-9]|4[57]|5[0-35-9]|7[0135678]|8[0-9])\\d{8}$"));
    return matchesWhole(text, mobile);
}

// The pattern has no anchors, so matchesWhole() is what refuses surrounding text. The last label
// must have 2 to 4 letters.
bool isEmailAddress(const QString& text) {
    static const QRegularExpression email(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}"));
    return matchesWhole(text, email);
}

// Despite the name, this sets strikethrough attributes; UnderlineStyle only supplies the line's
// style.
os::AttributedString underlineTextColor(const QString& text, const QColor& color) {
    os::TextAttributes strike;
    strike.strikethroughStyle = os::UnderlineStyle::Single;
    strike.strikethroughColor = color;
    return os::AttributedString(text, strike);
}


namespace {

// Names are looked up case-sensitively. "nbsp" becomes the no-break space U+00A0, not an ordinary
// space.
const QHash<QString, QString>& namedEntities() {
    static const QHash<QString, QString> table{
        {QStringLiteral("amp"), QStringLiteral("&")},     {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},      {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},    {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
        {QStringLiteral("copy"), QString(QChar(0x00A9))}, {QStringLiteral("reg"), QString(QChar(0x00AE))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))}, {QStringLiteral("ldquo"), QString(QChar(0x201C))},
        {QStringLiteral("rdquo"), QString(QChar(0x201D))}, {QStringLiteral("lsquo"), QString(QChar(0x2018))},
        {QStringLiteral("rsquo"), QString(QChar(0x2019))}, {QStringLiteral("middot"), QString(QChar(0x00B7))},
    };
    return table;
}

// The text of one entity's name (between '&' and ';'), or a null text.
QString decodeEntity(const QString& name) {
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        // Zero, values beyond Unicode and lone surrogates are no characters; the null result makes
        // the caller keep the entity as written. A bare "#" also ends here, as its empty number
        // fails to parse.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString();
        const char32_t c = code;
        // A code above 0xFFFF becomes a surrogate pair, so the result may hold two QChars.
        return QString::fromUcs4(&c, 1);
    }
    return namedEntities().value(name);
}

}  // namespace

QString unescapeHtmlEntities(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            // With no ';' left, end is -1 and the next test fails. That test also skips "&;" and
            // limits a name to 11 characters.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i + 1);
            // Entity names are short; a far ';' belongs to other text.
            if (end > i + 1 && end - i <= 12) {
                const QString decoded = decodeEntity(text.mid(i + 1, end - i - 1));
                if (!decoded.isNull()) {
                    out += decoded;
                    // Jumping past the ';' means decoded text is not scanned again: "&amp;lt;"
                    // becomes "&lt;" and not "<".
                    i = end + 1;
                    continue;
                }
            }
        }
        // After a failed entity only the '&' is copied, so a later one within the same span is
        // still found: "&x &lt;" gives "&x <".
        out += c;
        ++i;
    }
    return out;
}

}  // namespace NSStringExtensions
