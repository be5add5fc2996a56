// AddressSanitizer defaults of every test program of the sanitizer build
// (ASAN_OPTIONS given at run time still override them).
//
// Mesa's drivers allocate dynamic TLS; the sanitizer runtime of clang 14
// takes some of those blocks for an old glibc's layout (by their address
// alone), and its leak check then crashes at exit after every test passed,
// or not, as the addresses fall. Without intercepting __tls_get_addr the
// check reads no such blocks.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
