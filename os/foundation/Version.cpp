/*
 * Orders version texts without converting a component to an integer: each is cut down to its
 * significant digits and compared as text, and the first difference decides.
 */
#include "os/foundation/Version.h"

#include <QStringList>

namespace os {
namespace {

// The leading digits of a component without leading zeros ("013a" -> "13").
QString numericPart(const QString& component) {
    qsizetype end = 0;
    // isDigit() accepts digits of other scripts too; the limit keeps to ASCII.
    while (end < component.size() && component.at(end).isDigit() && component.at(end).unicode() < 128)
        ++end;
    qsizetype start = 0;
    while (start < end && component.at(start) == QLatin1Char('0'))
        ++start;
    return component.mid(start, end - start);
}

// Compares digit strings of any length without overflow.
int compareDigits(const QString& a, const QString& b) {
    // With leading zeros gone, the longer number is the larger: "10" beats "9".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = QString::compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Zero and a missing component both become empty text, so "1.0" equals "1".
        const QString l = i < left.size() ? numericPart(left.at(i)) : QString();
        const QString r = i < right.size() ? numericPart(right.at(i)) : QString();
        if (const int c = compareDigits(l, r); c != 0)
            return c;
    }
    return 0;
}

}  // namespace os
