#include "tool/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tool {
namespace {

std::string& Name()
{
    static std::string name = "kousuan";
    return name;
}

constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// One character of UTF-8 from at, and its length in bytes; a byte that starts no character is
// taken alone, as kNoCharacter.
char32_t Decode(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (length == 1 || at + length > text.size()) {
        length = 1;
        return kNoCharacter;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) {
            length = 1;
            return kNoCharacter;
        }
        c = (c << 6) | (byte(at + k) & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are no characters either.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        length = 1;
        return kNoCharacter;
    }
    return c;
}

bool Wide(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   // Hangul Jamo initial consonants
        {0x2E80, 0xA4CF},   // CJK radicals, punctuation, kana, ideographs, Yi
        {0xAC00, 0xD7A3},   // Hangul syllables
        {0xF900, 0xFAFF},   // CJK compatibility ideographs
        {0xFE10, 0xFE19},   // vertical forms
        {0xFE30, 0xFE6F},   // CJK compatibility and small forms
        {0xFF00, 0xFF60},   // full-width forms
        {0xFFE0, 0xFFE6},   // full-width signs
        {0x1F300, 0x1F64F}, // pictographs and emoticons
        {0x1F900, 0x1F9FF}, // supplemental pictographs
        {0x20000, 0x3FFFD}, // CJK ideographs beyond the Basic Multilingual Plane
    };
    return std::any_of(std::begin(kWide), std::end(kWide),
                       [c](const Range& range) { return c >= range.first && c <= range.last; });
}

} // namespace

void SetProgramName(std::string_view name)
{
    Name() = name;
}

const std::string& ProgramName()
{
    return Name();
}

void Complain(std::string_view message)
{
    const std::string printable = Printable(message);
    std::fprintf(stderr, "%s: %s\n", Name().c_str(), printable.c_str());
}

int Fail(std::string_view message)
{
    Complain(message);
    return kFailure;
}

bool Write(std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

int Finish(bool written, std::string_view what)
{
    if (written && std::fflush(stdout) == 0)
        return kSuccess;
    return Fail("无法写出" + std::string(what) + "：" + std::strerror(errno));
}

int Print(std::string_view text, std::string_view what)
{
    return Finish(Write(text), what);
}

std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0, length = 1; i < text.size(); i += length) {
        const char32_t c = Decode(text, i, length);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == kNoCharacter)
            out += "\xEF\xBF\xBD"; // U+FFFD
        else
            out.append(text, i, length);
    }
    return out;
}

std::string Quoted(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

int DisplayWidth(std::string_view utf8)
{
    int width = 0;
    for (std::size_t i = 0, length = 1; i < utf8.size(); i += length)
        width += Wide(Decode(utf8, i, length)) ? 2 : 1;
    return width;
}

std::string Padded(std::string_view text, int columns)
{
    return std::string(text) + std::string(static_cast<std::size_t>(std::max(1, columns - DisplayWidth(text))), ' ');
}

std::string RightAligned(std::string_view text, int columns)
{
    return std::string(static_cast<std::size_t>(std::max(0, columns - DisplayWidth(text))), ' ') + std::string(text);
}

} // namespace tool
