// The shared charset list: every name is one iconv converts from, in byte order, without
// duplicates, and "utf-8" (the 2-Way page's default) is among them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <set>

#include "config/charsets.h"
#include "config/settings_table.h"

namespace {

TEST(Charsets, IconvConvertsFromEveryName) {
    for (const std::string& name : config::MimeCharsetNames()) {
        iconv_t cd = iconv_open("UTF-8", name.c_str());
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd);
        }
    }
}

TEST(Charsets, SortedUniqueWithUtf8) {
    const auto& names = config::MimeCharsetNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    std::set<std::string> folded;
    for (const std::string& n : names) {
        std::string lower = n;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(folded.insert(lower).second) << n;
        EXPECT_TRUE(config::IsSafeFieldText(n)) << n;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "utf-8"), names.end());
}

}  // namespace
