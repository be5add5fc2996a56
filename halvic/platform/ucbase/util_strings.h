// Character and path helpers shared by the utility sources (not installed).
#ifndef HALVIC_UCBASE_UTIL_STRINGS_H
#define HALVIC_UCBASE_UTIL_STRINGS_H

#include <string>

// The white space of configuration lines and XML texts.
inline bool IsBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Without blanks at both ends.
inline std::string TrimBlanks(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlankChar(s[b]))
        ++b;
    while (e > b && IsBlankChar(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Without one trailing "/"; the root folder "/" stays as it is.
inline std::string WithoutTrailingSlash(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

#endif
