// Secrets never reach a log line in the clear: URLs carry tokens and keys in
// their query strings and passwords in their user-info part. The log writer
// passes every line through here.
#ifndef HALVIC_PLATFORM_LOGREDACT_H
#define HALVIC_PLATFORM_LOGREDACT_H

#include <string>
#include <string_view>

// The text with, in every URL it holds, the user-info ("user:password@")
// replaced by "***@" and every query value by "***" (a parameter without a
// value as a whole). A URL is a word (up to white space or a quote) with
// "://" in it, or a word with a path before its '?'. Other text comes back
// unchanged.
std::string RedactUrlSecrets(std::string_view inText);

// One URL as a request log shows it: scheme, host and path, and the query's
// names with "***" for each value ("http://h/p?sid=***&k=***"); user-info
// masked as above. The text is taken as one URL even without a scheme.
std::string UrlForLog(std::string_view inUrl);

// False when the text cannot hold a URL with secrets (no "://" and no '?'):
// most lines, which are then written as they are.
inline bool MayHoldUrlSecrets(std::string_view inText)
{
    return inText.find("://") != std::string_view::npos || inText.find('?') != std::string_view::npos;
}

#endif
