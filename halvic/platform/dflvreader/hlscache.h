// Files of a recorded lecture's cache folder, whole: presence, writing and
// reading, each failure logged and given as RV_ERROR_FAILURE.
#ifndef HALVIC_DFLVREADER_HLSCACHE_H
#define HALVIC_DFLVREADER_HLSCACHE_H

#include <string>

// The file can be opened for reading and is not empty.
bool IsCachedFile(const std::string& path);
// Replaces the file with bytes, whole or not at all (written beside it as
// path + ".part", then renamed); nothing is written (0) when path or bytes
// are empty. The file's folder is made (one level, mode 0755) when missing.
int SaveCacheFile(const std::string& path, const std::string& bytes);
// The whole file; an empty path gives empty bytes and 0.
int ReadCacheFile(const std::string& path, std::string& bytes);

#endif
