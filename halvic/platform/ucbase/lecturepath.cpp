/*
 * Checks folders before they are emptied and file names before they are used as paths or put in a
 * URL. A folder is resolved first, then compared with the root, home and temporary folders, and
 * only a folder that matches none of them is emptied. File names are refused if absolute or
 * climbing upwards, and are percent-encoded in a separate step. No state is kept between calls.
 */
#include "lecturepath.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "util.h"

namespace {

// The folder with links and dots resolved, without a trailing '/'.
std::string CanonicalFolder(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    // If resolving fails, the text is compared as given.
    std::string text = ec ? path : p.string();
    // Stops at one character, so that "/" survives for the root check.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool SameFolder(const std::string& canonical, const std::string& other)
{
    // Unset variables and failed lookups arrive as empty strings and match nothing.
    return !other.empty() && CanonicalFolder(other) == canonical;
}

}  // namespace

bool IsRemovableFolder(const std::string& folder)
{
    // An empty name counts as the root and is therefore refused.
    const std::string path = CanonicalFolder(folder.empty() ? std::string("/") : folder);
    if (path.empty() || path == "/")
        return false;
    const char* home = std::getenv("HOME");
    const char* tmpdir = std::getenv("TMPDIR");
    std::error_code ec;
    const std::string temp = std::filesystem::temp_directory_path(ec).string();
    return !SameFolder(path, GetHomeDir()) && !SameFolder(path, home ? home : "") &&
           !SameFolder(path, tmpdir ? tmpdir : "") && !SameFolder(path, ec ? std::string() : temp) &&
           !SameFolder(path, "/tmp");
}

bool EmptyCacheFolder(const std::string& folder, int* outResult)
{
    // A refused folder leaves outResult untouched; true means only that removal was attempted,
    // with its result in outResult.
    if (!IsRemovableFolder(folder))
        return false;
    const int result = RemoveDirectory(folder, false);
    if (outResult)
        *outResult = result;
    return true;
}

bool IsLectureFileName(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // Line breaks would split the download list and log lines; NUL would cut the path.
    if (name.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
        return false;
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        // Compares whole segments: "a/../b" is refused, "a..b" passes.
        if (name.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

std::string EncodeLecturePath(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 below: 0xC3 becomes
    // "%C3". A '%' is encoded too, so encoding twice changes the name.
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}
