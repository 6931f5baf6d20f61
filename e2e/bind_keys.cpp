// Gives every character of its arguments (UTF-8) a key of its own in the X server's keyboard map, on
// key codes that carry no symbol. xdotool then types them as any other key; without this it binds a
// spare key for each such character just while typing it, and a program that reads the keyboard map
// late (under load) can take one character's key for the next's.
// Usage: kousuan-e2e-keys TEXT...
#include <X11/Xlib.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The code points of a UTF-8 text; a malformed byte is skipped.
std::vector<char32_t> codePoints(const std::string& text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            ++i;
            continue;
        }
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(code);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    std::set<char32_t> wanted;
    for (int a = 1; a < argc; ++a)
        for (const char32_t code : codePoints(argv[a]))
            if (code > 0x7F)
                wanted.insert(code);

    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perKey);
    auto next = wanted.begin();
    for (int code = last; code >= first && next != wanted.end(); --code) {
        const KeySym* syms = map + (code - first) * perKey;
        bool empty = true;
        for (int k = 0; k < perKey; ++k)
            empty = empty && syms[k] == NoSymbol;
        if (!empty)
            continue;
        // Unicode characters beyond Latin-1 have the key symbols 0x1000000 + their code point.
        KeySym both[2] = {static_cast<KeySym>(0x1000000 + *next), static_cast<KeySym>(0x1000000 + *next)};
        XChangeKeyboardMapping(display, code, 2, both, 1);
        ++next;
    }
    XFree(map);
    XSync(display, False);
    XCloseDisplay(display);
    if (next != wanted.end()) {
        std::fprintf(stderr, "%s: not enough free key codes\n", argv[0]);
        return 1;
    }
    return 0;
}
