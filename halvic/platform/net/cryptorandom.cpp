#include "cryptorandom.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <climits>
#include <mutex>

#include "logwrapper.h"

void InitOpenSsl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_SSL_STRINGS |
                                 OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                             nullptr) != 1)
            UC_ERROR_TRACE("InitOpenSsl, OpenSSL could not be initialised");
    });
}

namespace {

// The first initialisation in the process decides whether OpenSSL registers an
// exit handler of its own, and any default use (a digest in another library)
// asks for one. Registered after the thread manager's exit hook, that handler
// would run first and clean OpenSSL up under network threads still to be
// stopped, whose OpenSSL state then never gets freed. At load, the core comes
// before any manager exists; a user earlier still has its handler run after
// the hook.
[[maybe_unused]] const bool s_openSslInitialisedAtLoad = (InitOpenSsl(), true);

} // namespace

bool CryptoRandomBytes(void* outBuffer, size_t inLength)
{
    if (!outBuffer || inLength > INT_MAX)
        return false;
    InitOpenSsl();
    return RAND_bytes(static_cast<unsigned char*>(outBuffer), static_cast<int>(inLength)) == 1;
}
