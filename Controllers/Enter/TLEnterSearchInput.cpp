/*
 * Trims and classifies typed text, then turns it into a school address or a query value. The order
 * is trimmed, isSchoolAddress, then schoolAddress or keywordEscaped. schoolAddress does not
 * validate its input, so it relies on the check before it.
 */
#include "Controllers/Enter/TLEnterSearchInput.h"

#include <QRegularExpression>
#include <QUrl>

namespace TLEnterSearchInput {

namespace {
bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
}  // namespace

QString trimmed(const QString& text) {
    // For text of only blanks the first loop reaches the end, the second does not run and the
    // result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool isSchoolAddress(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(((http|https):\/\/)?(([a-zA-Z0-9\._-]+\.[a-zA-Z]{2,6})|(([0-9]{1,3}\.){3}[0-9]{1,3}))(:[0-9]{1,5})*(/[a-zA-Z0-9\&%_\./-~-]*)?)")));
    return pattern.match(text).hasMatch();
}

QString addressEscaped(const QString& text) {
    // What is legal in an address stays as it is; "%" itself is escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!#$&'()*+,-./:;=?@_~")));
}

QString schoolAddress(const QString& text) {
    QString address = addressEscaped(text);
    // A host that merely begins with "http" ("httpbin.org") has no scheme either.
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        return QStringLiteral("http://%1").arg(address);
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QString keywordEscaped(const QString& keyword) { return QString::fromLatin1(QUrl::toPercentEncoding(keyword)); }

}  // namespace TLEnterSearchInput
