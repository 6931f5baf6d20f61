/*
 * Converts test texts between UTF-8 and GBK through iconv, opening a fresh converter for each call
 * and aborting the process on failure.
 */
#include "gbk_test_util.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace engine::testing {
namespace {

std::string Convert(std::string_view text, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        std::abort();
    }
    std::string in(text);
    // A two-byte GBK character can take three bytes in UTF-8, so the output needs more room than
    // the input.
    std::vector<char> out(in.size() * 2 + 4);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        std::perror("iconv");
        std::abort();
    }
    iconv_close(cd);
    // iconv has moved outPtr past the last byte written.
    return std::string(out.data(), outPtr);
}

} // namespace

std::string Gbk(std::string_view utf8) { return Convert(utf8, "GBK", "UTF-8"); }

std::string Utf8(std::string_view gbk) { return Convert(gbk, "UTF-8", "GBK"); }

} // namespace engine::testing
