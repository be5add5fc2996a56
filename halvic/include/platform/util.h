// Small services shared by the Halvic core: the home folder and the
// configuration file "conf/setup.cfg", MD5 and Base64, URL and XML escaping,
// a minimal XML element and attribute scanner, a case-insensitive backward
// search and recursive folder removal. The tick count is in timesource.h.
#ifndef HALVIC_PLATFORM_UTIL_H
#define HALVIC_PLATFORM_UTIL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "timesource.h"

// ---- home folder, private data folder, configuration file ----------------------

// The core's home folder, without a trailing "/" (computed once, then kept):
//   1. HOME, when it names an existing folder;
//   2. HV_RUN_HOME, when it names an existing folder;
//   3. the private data folder (GetPrivateDataDir).
// Empty when none of them is usable: the core then writes no files there.
// Never a shared folder such as "/tmp". The log file "halvic.log" lives here.
std::string GetHomeDir();
// Forgets the kept home folder so the next call computes it again (tests).
void ResetHomeDir();

// The user's private folder of the core, created with mode 0700 when missing:
// "$XDG_DATA_HOME/halvic" (an absolute XDG_DATA_HOME), else
// "<home>/.local/share/halvic" with HOME or the account's home folder.
// Empty when it cannot be made private (not a folder, or owned by another user).
std::string GetPrivateDataDir();

// "<home>/conf/setup.cfg"; when that file does not exist and HV_RUN_HOME is
// set, "$HV_RUN_HOME/conf/setup.cfg" (not checked).
std::string GetConfigFilePath();
// The same into a buffer (at least 512 bytes in the core); 0, or
// RV_ERROR_PARTIAL_DATA when the path does not fit (the buffer is then empty).
int GetConfigFilePath(char* out, size_t size);

// Reads a value of the configuration file into the buffer (cut to size - 1 and
// terminated), or the default when the key is not found and a default is
// given. Returns the length placed in the buffer; 0 when there is no buffer,
// or nothing was found and there is no default.
int GetProfileString(const char* section, const char* key, char* out, int size, const char* def = nullptr);
int GetProfileString(const char* section, const char* key, const char* def, char* out, int size);
// The parser itself, on a given file: true and the value when found.
bool ReadProfileValue(const std::string& file, const std::string& section, const std::string& key,
                      std::string& value);

// Folder of recorded lectures, ending in "/": key "recordpath" of section
// "general", else HV_RECORD_HOME, else "<private data folder>/record"
// (created 0700). Empty when no folder can be found.
std::string GetRecordPath();

// ---- digests and encodings ---------------------------------------------------------

struct MD5Context {
    uint32_t count[2];   // bits, low word first
    uint32_t state[4];
    unsigned char buffer[64];
    unsigned char digest[16];
};
void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const unsigned char* input, unsigned int length);
// Writes the digest into ctx->digest.
void MD5Final(MD5Context* ctx);

// Standard Base64 with "=" padding; out receives exactly the encoded text.
int Base64Encode(const unsigned char* bytes, size_t count, std::string& out);

// Letters, digits and "*-._" stay, a space becomes "+", every other byte
// "%XX" (upper-case hexadecimal). RV_ERROR_FAILURE for a null or empty input.
int UrlEncode(const unsigned char* bytes, size_t count, std::string& out);
// True when the bytes are well-formed UTF-8 (no stray continuation byte, no
// truncated, overlong or surrogate sequence, nothing above U+10FFFF).
bool IsWellFormedUtf8(const std::string& text);

// The text as UrlEncode writes it, as it goes into a query or a form value
// (plain ids unchanged); empty for an empty text.
std::string UrlEncoded(const std::string& text);

// Replaces < > ' & " by their entities; always 0.
int XmlEscape(const std::string& text, std::string& out);

// ---- XML scanning --------------------------------------------------------------------

// Finds the next element named tag from pos. value receives the element's
// content (whole: the element from "<" to the end of its closing tag; an empty
// element "<tag .../>" is given whole either way); pos moves just past the
// element. 0, or RV_ERROR_FAILURE when no complete element follows.
int GetXmlTagValue(const std::string& text, size_t& pos, const std::string& tag, std::string& value,
                   bool whole = false);

// The quoted value of attribute key (key="v" or key='v'); 0 or RV_ERROR_NOT_FOUND.
int GetAttributeValue(const std::string& text, const std::string& key, std::string& value);
// The same over a view: value views into text, and nameAt (when given)
// receives the offset of the attribute's name.
int FindAttributeValue(std::string_view text, std::string_view key, std::string_view& value,
                       size_t* nameAt = nullptr);

// The last place in text where pattern occurs, ignoring case; null when either
// is null or empty or the pattern is longer than the text.
const char* FindLastNoCase(const char* text, const char* pattern);

// ---- folders ---------------------------------------------------------------------------

// Removes everything inside the folder, and the folder itself when asked.
// Symbolic links are removed, never followed. 0; RV_ERROR_INVALID_ARG for an
// empty path or a folder that cannot be opened (a path that is itself a link
// included); RV_ERROR_FAILURE when some entry could not be removed (the rest
// is removed all the same).
int RemoveDirectory(const std::string& path, bool removeSelf);

#endif
