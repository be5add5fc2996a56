#pragma once

#include <optional>
#include <string>

namespace demo {

// The school's side of an "encrypt_password" login field: Base64 of the
// password's bytes enciphered with XXTEA under the site's host. The key is
// the host's bytes, zero-padded or cut to 16, as four little-endian words;
// the cipher text is whole little-endian words, the last holding the
// plain byte count.
//
// The password bytes, or nothing when the text is not Base64, not at least
// two words, or its byte count does not fit (another key, damaged text).
std::optional<std::string> decryptPasswordField(const std::string& base64, const std::string& host);

}  // namespace demo
