// File names that a lecture's record XML gives are joined to the lecture
// folder; these checks keep every such file inside it, and keep a player's
// cache folder from being one whose emptying would lose other files.
#ifndef HALVIC_PLATFORM_LECTUREPATH_H
#define HALVIC_PLATFORM_LECTUREPATH_H

#include <string>

// True for a non-empty relative name without a ".." component and without
// NUL, CR or LF bytes: joined to the lecture folder it names a file inside it.
bool IsLectureFileName(const std::string& name);

// The name as a URL path: bytes outside the path characters of RFC 3986
// (and "%" itself) become "%XX"; plain names come back unchanged.
std::string EncodeLecturePath(const std::string& name);

// Whether a player may empty this cache folder: never "/" (an empty name
// becomes it), the home folder, the core's own folder or the temporary
// folder itself (a folder inside them is fine).
bool IsRemovableFolder(const std::string& folder);

// Empties a player's cache folder, keeping the folder itself, when
// IsRemovableFolder allows it; false when it does not (nothing touched).
// The removal's result (RemoveDirectory's) goes to outResult when given.
bool EmptyCacheFolder(const std::string& folder, int* outResult = nullptr);

#endif
