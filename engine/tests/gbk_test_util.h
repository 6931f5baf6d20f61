// Test helper: the tests write expected texts as readable UTF-8 and compare GBK bytes.
#pragma once

#include <string>
#include <string_view>

namespace engine::testing {

// Converts UTF-8 to GBK with the C library's iconv; aborts the test run on a bad input.
std::string Gbk(std::string_view utf8);

// Converts GBK to UTF-8, for readable failure messages.
std::string Utf8(std::string_view gbk);

} // namespace engine::testing
