// The libsodium functions of the login, loading the library when the first of them is called: at the
// first 登陆, or when kousuan-passwd stores a login, never at the program's start
// (ondemand/library.h). Without the library, or with one that lacks any of these functions, sodium_init
// fails, which the credential takes for a login that cannot be checked, saying why; no hash is then
// made or compared.
#include "credential/credential_file.h"
#include "ondemand/library.h"

#include <sodium.h>

#include <cstring>

namespace {

ondemand::Library& sodium()
{
    static ondemand::Library library("libsodium.so.23");
    return library;
}

// The library's own function for the forwarder Self, which has the same name, called with args; or
// unavailable.
template <auto Self, typename Result, typename... Args>
auto forward(const char* name, Result unavailable, Args... args)
{
    return ondemand::call<Self>(sodium(), name, unavailable, args...);
}

// Empty when the library has every function the login calls (sodium_memzero has a stand-in).
const std::string& lacking()
{
    static const std::string why = sodium().lacking(
        {"sodium_init", "crypto_pwhash_str", "crypto_pwhash_str_verify", "crypto_pwhash_str_needs_rehash"});
    return why;
}

} // namespace

namespace kousuan::credential_file {

std::string sodiumLoadProblem()
{
    return lacking();
}

} // namespace kousuan::credential_file

extern "C" {

int sodium_init(void)
{
    return lacking().empty() ? forward<&sodium_init>(__func__, -1) : -1;
}

int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* const password, unsigned long long length,
                      unsigned long long operations, size_t memory)
{
    return forward<&crypto_pwhash_str>(__func__, -1, out, password, length, operations, memory);
}

int crypto_pwhash_str_verify(const char hash[crypto_pwhash_STRBYTES], const char* const password,
                             unsigned long long length)
{
    return forward<&crypto_pwhash_str_verify>(__func__, -1, hash, password, length);
}

int crypto_pwhash_str_needs_rehash(const char hash[crypto_pwhash_STRBYTES], unsigned long long operations,
                                   size_t memory)
{
    return forward<&crypto_pwhash_str_needs_rehash>(__func__, -1, hash, operations, memory);
}

void sodium_memzero(void* const memory, const size_t length)
{
    if (const auto function = ondemand::resolve<&sodium_memzero>(sodium(), __func__))
        function(memory, length);
    else
        explicit_bzero(memory, length); // glibc's, which the compiler may not leave out either
}

} // extern "C"
