// OpenSSL for the core: one initialisation, and random bytes for secrets
// (nonces, masking keys) from a cryptographically secure generator.
#ifndef HALVIC_PLATFORM_CRYPTORANDOM_H
#define HALVIC_PLATFORM_CRYPTORANDOM_H

#include <cstddef>

// Initialises OpenSSL once, without an exit handler of its own: the core's
// threads may still use it while the process exits, and each thread's OpenSSL
// state is freed when that thread ends. Safe from any thread. The core also
// calls it at program load, so that no other user of OpenSSL can be first.
void InitOpenSsl();

// Fills the buffer from OpenSSL's secure generator; false when it cannot.
bool CryptoRandomBytes(void* outBuffer, size_t inLength);

#endif
