#pragma once

#include "os/foundation/Error.h"

#include <QString>

#include <functional>
#include <optional>

// Where the chat keeps the picture and voice files of messages, and their
// download. Files live in the caches folder's "Image" and "Audio" folders
// under a name taken from the address: its last path component when that
// is one plain file name, else the address's SHA-1 in hex, so that no
// address can name a file outside its folder.
namespace TLChatMediaFiles {

enum class Kind { Image, Audio };

// The caches sub-folder of the kind ("<caches>/Image", "<caches>/Audio").
QString folder(Kind kind);
// The file name an address gets (never empty, never a path).
QString fileNameForAddress(const QString& address);
// An absolute http(s) address with a host.
bool isWebAddress(const QString& address);
// folder(kind) joined with fileNameForAddress(address).
QString localPath(Kind kind, const QString& address);
// `path`'s folder joined with the last path component of `address`: where
// an upload moved its file.
QString siblingPath(const QString& path, const QString& address);

using Completion = std::function<void(std::optional<os::Error> error)>;
// GETs an http(s) address (any other scheme fails at once with
// NSURLErrorDomain -1002) into a temporary file beside `path`, renamed to
// `path` only when whole; a file present at `path` is never overwritten.
// Each download has its own client. The completion runs once, later, on
// the main thread. Main thread.
void download(const QString& address, const QString& path, Completion completion);

}  // namespace TLChatMediaFiles
