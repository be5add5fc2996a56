#pragma once

#include <string>
#include <vector>

namespace os::net::localfileserver {

// Opens the file at `parts` below `folder` for reading, in one lookup, when
// no part of its path is a link (the folder's own path included) and the
// parts begin with one of `subfolders` (each "a/b", no "." or ".."; any
// parts when null). Such a file is the one that resolving every link would
// find, and it is served. Anything else (a link anywhere on the path, a
// missing part, other parts, a system without the lookup) is -1, to be
// resolved link by link.
int openWithoutLinks(const std::string& folder, const std::vector<std::string>& parts,
                     const std::vector<std::string>* subfolders);

}  // namespace os::net::localfileserver
