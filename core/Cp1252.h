// Conversion between Windows-1252 (the core's text) and UTF-8 (terminals, Qt, JSON).
#pragma once

#include <string>

namespace quillon {

std::string Cp1252ToUtf8(const std::string& text);
// Characters that Windows-1252 cannot hold become '?'; invalid UTF-8 bytes too.
std::string Utf8ToCp1252(const std::string& text);

} // namespace quillon
