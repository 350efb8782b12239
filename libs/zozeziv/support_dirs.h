// The support library's directory and configuration calls as C++ strings, for the console, the
// plug-ins and the tools: one place that sizes the caller buffers the C calls fill.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zozeziv {

// What one of the directory calls (GetProgramDataDirectory, GetPrivateDataDirectory ...) hands
// out: an absolute directory ending in "/", or "" when the data root's path is too long.
std::string SupportDirectory(void (*get)(char*));

// The value of `key` in `section` of ZIZOD.INI as SMSIniGetProfileString reads it into a buffer of
// `size` characters (so cut to size - 1), default "". Empty for a size of 0.
std::string SupportIniValue(std::string_view section, std::string_view key, std::size_t size);

}  // namespace zozeziv
