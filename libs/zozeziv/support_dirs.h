// The support library's directories as strings: each Get...Directory call fills a caller's buffer
// of ZOZEZIV_MAX_PATH characters; this is the one place that does that for C++ callers.
#pragma once

#include <string>

namespace zozeziv {

// The directory that `get` (GetProgramDataDirectory, GetLogDirectory ...) gives, ending in "/".
std::string SupportDirectory(void (*get)(char*));

}  // namespace zozeziv
