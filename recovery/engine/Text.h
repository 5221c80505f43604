#pragma once
// UTF-8 <-> wide (UTF-32) conversions for names crossing the C interface.

#include <string>

namespace engine {

std::wstring utf8ToWide(const std::string &text); // invalid bytes become U+FFFD
std::string wideToUtf8(const wchar_t *text);      // null gives ""

} // namespace engine
