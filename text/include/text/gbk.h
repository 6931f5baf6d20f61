// The program's texts are GBK byte strings; this is where they meet Unicode.
//
// GBK cannot hold every character a user can type. Such a character becomes the byte 0xFF
// followed by its code point in three bytes with the high bit set: 0xFF is never part of a GBK
// text, so the result matches no text of the program, no stored credential and no digit, and two
// different typed texts never give the same bytes. fromGbk turns these sequences back, and
// holdsNonGbk tells whether a text holds one. (Qt's GBK encoder writes the private-use character
// U+F8F5 as 0xFF; the program counts it among the characters GBK lacks.)
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace kousuan {

std::string toGbk(const QString& text);
QString fromGbk(std::string_view gbk);

// Whether a text made by toGbk holds a character that GBK cannot hold.
bool holdsNonGbk(std::string_view gbk);

// The same texts as UTF-8, for files and terminals. utf8ToGbk gives nullopt for bytes that are
// no valid UTF-8, and takes a U+FEFF at the very start for a byte-order mark and drops it; a
// character GBK lacks is kept as toGbk keeps it (see holdsNonGbk).
std::string gbkToUtf8(std::string_view gbk);
std::optional<std::string> utf8ToGbk(std::string_view utf8);

} // namespace kousuan
