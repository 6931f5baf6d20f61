// The one check of UTF-8 in the programs: command-line words, typed texts, files that must be text.
#pragma once

#include <string_view>

namespace kousuan {

// Whether the bytes are UTF-8 as the standard has it: no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view bytes);

} // namespace kousuan
