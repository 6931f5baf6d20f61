// Conversion between Qt's strings and the GBK byte strings that the program works with.
//
// GBK cannot hold every character a user can type. Such a character becomes the byte 0xFF
// followed by its code point in three bytes with the high bit set: 0xFF is never part of a GBK
// text, so the result matches no text of the program, no stored credential and no digit, and two
// different typed texts never give the same bytes. fromGbk turns these sequences back.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kousuan {

std::string toGbk(const QString& text);
QString fromGbk(std::string_view gbk);

} // namespace kousuan
