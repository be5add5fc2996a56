/*
 * Reads single values from a configuration file of bracketed sections and "key = value" lines.
 * ReadProfileValue opens and scans the file again on each call, so nothing is cached and no state
 * is shared between calls. The GetProfileString overloads put the value it finds, or else the
 * caller's default, into a fixed-size character buffer.
 */
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "resultcode.h"
#include "util.h"
#include "util_strings.h"

namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The semicolon goes before the quotes, since it would otherwise hide the closing quote: "abc";
// first becomes "abc" in quotes, then plain abc. A semicolon inside the quotes stays.
std::string CleanValue(std::string value)
{
    if (!value.empty() && value.back() == ';')
        value = TrimBlanks(value.substr(0, value.size() - 1));
    // The minimum of two characters keeps a lone quote from serving as both its own opening and
    // closing.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = TrimBlanks(value.substr(1, value.size() - 2));
    return value;
}

// Needs size of at least 1, as size - 1 is converted to an unsigned type. Longer text is cut:
// "hello" with size 4 stores "hel" plus the terminator and returns 3.
int Place(const std::string& text, char* out, int size)
{
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

} // namespace

bool ReadProfileValue(const std::string& file, const std::string& section, const std::string& key,
                      std::string& value)
{
    if (file.empty() || section.empty() || key.empty())
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;

    bool inSection = false;
    bool entered = false;
    std::string raw;
    // Whole lines: a long line never spills over into a second one.
    while (std::getline(in, raw)) {
        std::string line = TrimBlanks(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (entered)
                return false;   // only the first section of that name counts
            inSection = EqualNoCase(line.substr(1, line.size() - 2), section);
            entered = inSection;
            continue;
        }
        if (!inSection)
            continue;
        // Only the first "=" splits the line, so "a = b=c" gives key a and value b=c.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (!EqualNoCase(TrimBlanks(line.substr(0, eq)), key))
            continue;
        value = CleanValue(TrimBlanks(line.substr(eq + 1)));
        return true;
    }
    return false;
}

int GetProfileString(const char* section, const char* key, char* out, int size, const char* def)
{
    if (!out || size <= 0)
        return 0;
    std::string value;
    // The null checks come first because both pointers are turned into std::string here. A key
    // that is present with an empty value counts as found: it yields 0 and an empty string, not
    // the default.
    if (section && key && ReadProfileValue(GetConfigFilePath(), section, key, value))
        return Place(value, out, size);
    if (def)
        return Place(def, out, size);
    out[0] = '\0';
    return 0;
}

int GetProfileString(const char* section, const char* key, const char* def, char* out, int size)
{
    return GetProfileString(section, key, out, size, def);
}
