#pragma once

#include <QString>

// How the entry screen reads what was typed into its search field: an
// address of a school, or a keyword for the maker's directory.
namespace TLEnterSearchInput {

// `text` without spaces and tabs at either end (other white space stays).
QString trimmed(const QString& text);
// Whether the whole of `text` is a host name or dotted IPv4 address, with
// optional scheme, ports and path.
bool isSchoolAddress(const QString& text);
// `text` percent-escaped as UTF-8 where it is not legal in an address;
// the address delimiters (":", "/", "?", "&", "=", ...) stay.
QString addressEscaped(const QString& text);
// The school address typed as `text` (an address, already trimmed):
// escaped; "http://" in front when it does not begin with "http://" or
// "https://", else without a trailing "/" when it came with one.
QString schoolAddress(const QString& text);
// `keyword` percent-escaped as UTF-8 for a query value: everything but
// letters, digits and "-._~".
QString keywordEscaped(const QString& keyword);

}  // namespace TLEnterSearchInput
