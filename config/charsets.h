// The MIME character-set names the console offers wherever a charset is chosen (the 2-Way page's
// received-SMS charset, the HTTP connection dialog): one fixed list, so every list shows the same
// names in the same order. Each name is one the C library's iconv converts, so whatever the
// operator picks can be decoded by the gateway's own conversion.
#pragma once

#include <string>
#include <vector>

namespace config {

// The names in alphabetical order, "utf-8" among them.
const std::vector<std::string>& MimeCharsetNames();

}  // namespace config
