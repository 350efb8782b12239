// Locating the PHP interpreter the gateway's web server runs for local PHP scripts: php-cgi in the
// directory PHPRC names, else in a directory of PATH, else anywhere on the machine's local disks.
// The disk search is the bounded walk of platform/file_search.h, so it ends within about a second
// even on a machine with millions of files or a tree with link loops.
#pragma once

#include <string>

#include "app/pagekit/data_places.h"
#include "platform/file_search.h"

namespace web {

inline constexpr const char* kPhpCgiName = "php-cgi";
inline constexpr const char* kPhpNotAvailable =
    "PHP support not available, unable to locate php-cgi";

struct PhpCgiSearch {
    bool found = false;
    std::string path;     // found: the program
    std::string message;  // not found: kPhpNotAvailable
};

// True for the names the disk search takes: "php-cgi" or a versioned "php-cgi8.2" (digits and
// dots after the name), letter case ignored.
bool IsPhpCgiName(std::string_view name);

// The search, in order, first match winning:
// 1. PHPRC, when set and not empty: that directory's php-cgi;
// 2. each directory of PATH (":"-separated, leading blanks skipped, empty entries ignored), in
//    order, the whole value however long;
// 3. the local disks (`places.diskRoots`, else platform::LocalDiskMountPoints()) in order, each
//    walked depth first for IsPhpCgiName, not entering directories named "Q" or "MMSCDATA".
// The disk search shares one budget of `limits` across all disks. A match is a regular file (a
// symbolic link to one counts; links are never entered as directories). Unset members of `places`
// are read from the process's environment.
PhpCgiSearch FindPhpCgi(const app::ProgramSearch& places,
                        const platform::TreeSearchLimits& limits = {});

}  // namespace web
