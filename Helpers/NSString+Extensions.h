#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace os {
class AttributedString;
}

// The app's additions to text: cleaning server texts, image addresses in
// HTML, joining page addresses, phone and e-mail checks, text sizes and the
// struck-through price. Free functions taking the text first; none keeps state.
namespace NSStringExtensions {

// Every line feed, then every carriage return removed (all line breaks).
QString removeBlankLine(const QString& text);
// Every "<...>" tag removed; a tag written across a line break stays.
QString removeHtmlTags(const QString& text);
// Numeric (&#38; &#x26;) and the common named HTML entities decoded; an
// unknown or unterminated entity stays as written.
QString unescapeHtmlEntities(const QString& text);
// The image tags of an HTML text in order: whole tags with `wholeTags`,
// else the address of each tag's lower-case src attribute.
QStringList imageURLsInHtmlTag(const QString& text, bool wholeTags);
// UTF-8 percent-escaped, the URL-reserved "!*'();:@&=+$,/?%#[]" included.
QString encodeToPercentEscapeString(const QString& text);
// The text read as a web address with `path` joined to its path; the port
// kept, query and fragment dropped, percent-escapes decoded.
QString URLStringByAppendingPathString(const QString& text, const QString& path);
// Non-zero bytes of the UTF-16 little-endian form (ASCII 1, Chinese usually 2).
int realStringLength(const QString& text);
// The size the text takes in `font` wrapped within `size`.
QSizeF getSizeWithFont(const QString& text, const QFont& font, const QSizeF& size);
bool isMobileNumber(const QString& text);
bool isEmailAddress(const QString& text);
// The text struck through with one line in `color` (prices before discount).
os::AttributedString underlineTextColor(const QString& text, const QColor& color);

}  // namespace NSStringExtensions
