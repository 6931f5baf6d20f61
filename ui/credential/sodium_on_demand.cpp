// The libsodium functions of the login, loading the library when the first of them is called: at the
// first 登陆, or when kousuan-passwd stores a login, never at the program's start
// (ondemand/library.h). Without the library, sodium_init fails, which the credential already takes for
// a login that cannot be checked; no hash is then made or compared.
#include "ondemand/library.h"

#include <sodium.h>

#include <cstring>

namespace {

template <auto Self>
auto library(const char* name)
{
    static ondemand::Library sodium("libsodium.so.23");
    return ondemand::resolve<Self>(sodium, name);
}

} // namespace

extern "C" {

int sodium_init(void)
{
    const auto function = library<&sodium_init>(__func__);
    return function ? function() : -1;
}

int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* const password, unsigned long long length,
                      unsigned long long operations, size_t memory)
{
    const auto function = library<&crypto_pwhash_str>(__func__);
    return function ? function(out, password, length, operations, memory) : -1;
}

int crypto_pwhash_str_verify(const char hash[crypto_pwhash_STRBYTES], const char* const password,
                             unsigned long long length)
{
    const auto function = library<&crypto_pwhash_str_verify>(__func__);
    return function ? function(hash, password, length) : -1;
}

int crypto_pwhash_str_needs_rehash(const char hash[crypto_pwhash_STRBYTES], unsigned long long operations,
                                   size_t memory)
{
    const auto function = library<&crypto_pwhash_str_needs_rehash>(__func__);
    return function ? function(hash, operations, memory) : -1;
}

void sodium_memzero(void* const memory, const size_t length)
{
    if (const auto function = library<&sodium_memzero>(__func__))
        function(memory, length);
    else
        explicit_bzero(memory, length); // glibc's, which the compiler may not leave out either
}

} // extern "C"
