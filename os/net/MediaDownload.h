#pragma once

#include "os/foundation/Error.h"

#include <QString>

#include <functional>
#include <optional>

namespace os::net {

// Pictures and voices that messages point to, kept in the caches folder's
// "Image" and "Audio" subfolders under names that cannot leave them.
enum class MediaFolder { Image, Audio };

// The folder's name ("Image", "Audio").
QString mediaFolderName(MediaFolder folder);
// The caches folder + "/Image" or "/Audio".
QString mediaFolderPath(MediaFolder folder);

// The local file name of a remote address: the last component of its path,
// percent-decoded, when that is one plain name (not empty, not "." or "..",
// no "/", "\" or NUL); otherwise the address's SHA-1 as 40 lower-case hex
// digits.
QString mediaFileName(const QString& address);
// mediaFolderPath(folder) + "/" + mediaFileName(address).
QString cachedMediaPath(MediaFolder folder, const QString& address);

// The code of an address that is not http(s) (domain os::kURLErrorDomain).
inline constexpr int kUnsupportedURLError = -1002;

// Downloads `address` (http or https only) to `path` with a GET of a client
// of its own: the body goes into a temporary file beside `path`, written off
// the main thread, which is renamed to `path` only once whole, so a
// download that fails or is cut short leaves no file. A file present at
// `path` is never overwritten: when one is there at the start nothing is
// requested, and when one appears meanwhile it stays and the download is
// dropped; both complete without an error. The folder of `path` is created
// when missing.
//
// The completion runs once, later, on the main thread, with no error or
// with the failure: kUnsupportedURLError for an address that is not
// http(s); the HTTP client's error for a status outside 200-299 or a
// transport failure; os::fileWriteError() when the file cannot be written.
using MediaDownloadCompletion = std::function<void(std::optional<os::Error>)>;
void downloadMediaFile(const QString& address, const QString& path, MediaDownloadCompletion completion);

}  // namespace os::net
