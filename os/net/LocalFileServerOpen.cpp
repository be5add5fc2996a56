/*
 * Opens a file below a folder read-only, given its path as separate parts. The parts are matched
 * against the permitted subfolders and checked one by one, then joined and opened in a single
 * kernel lookup; a refusal gives -1.
 */
#include "os/net/LocalFileServerOpen.h"

#include <linux/openat2.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace os::net::localfileserver {

namespace {

// Whether `parts` start with those of `subfolder` and go below it.
bool startsWithin(const std::vector<std::string>& parts, const std::string& subfolder) {
    size_t at = 0;
    size_t index = 0;
    // For "a/b" the rounds compare "a" and "b"; then `at` is 4, past the size 3, and `index` is 2.
    for (; at <= subfolder.size(); ++index) {
        const size_t end = std::min(subfolder.find('/', at), subfolder.size());
        if (index >= parts.size() || subfolder.compare(at, end - at, parts[index]) != 0)
            return false;
        at = end + 1;
    }
    // Naming the subfolder itself is not enough: a further part must follow.
    return parts.size() > index;
}

// One lookup that refuses every link on the way, the last part included.
int openRefusingLinks(const std::string& path) {
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
    // Applies to the folder's own path too, so a link there also fails the open.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return int(fd);
}

}  // namespace

int openWithoutLinks(const std::string& folder, const std::vector<std::string>& parts,
                     const std::vector<std::string>* subfolders) {
    if (parts.empty())
        return -1;
    // Null means no restriction; an empty list refuses everything.
    if (subfolders &&
        std::none_of(subfolders->begin(), subfolders->end(),
                     [&](const std::string& subfolder) { return startsWithin(parts, subfolder); }))
        return -1;
    if (folder.empty())
        return -1;
    std::string path = folder;
    for (const std::string& part : parts) {
        // A ".." could climb back out of the subfolder matched above.
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
            return -1;
        path += '/';
        path += part;
    }
    return openRefusingLinks(path);
}

}  // namespace os::net::localfileserver
