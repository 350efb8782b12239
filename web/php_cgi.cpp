// The php-cgi search; see php_cgi.h.
#include "web/php_cgi.h"

#include <sys/stat.h>

#include <cstdlib>

#include "config/text.h"

namespace web {
namespace {

// stat follows symbolic links, so a link to a regular file passes; a directory, a missing path or
// any stat failure gives false.
bool RegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds a slash only when one is missing: "/usr/bin" and "/usr/bin/" both give "/usr/bin/php-cgi".
// The callers never pass an empty directory.
std::string InDirectory(std::string directory) {
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    return directory + kPhpCgiName;
}

// A member of `places` that holds a value wins even when that value is empty; only an unset member
// falls back to the environment variable, and nothing comes back when neither has one.
std::optional<std::string> Environment(const std::optional<std::string>& given, const char* name) {
    if (given) {
        return given;
    }
    if (const char* v = std::getenv(name)) {
        return std::string(v);
    }
    return std::nullopt;
}

}  // namespace

bool IsPhpCgiName(std::string_view name) {
    const std::string_view base = kPhpCgiName;
    // Example: "PHP-CGI8.2" passes (prefix matched ignoring case, then only digits and dots
    // follow); "php-cgi-8" and "php-cgi.exe" fail.
    if (name.size() < base.size() || !config::EqualNoCase(name.substr(0, base.size()), base)) {
        return false;
    }
    for (char c : name.substr(base.size())) {
        if ((c < '0' || c > '9') && c != '.') {
            return false;
        }
    }
    return true;
}

PhpCgiSearch FindPhpCgi(const app::ProgramSearch& places,
                        const platform::TreeSearchLimits& limits) {
    PhpCgiSearch result;
    // Marks success and returns a copy of the result, so each stage can end the search in one
    // statement.
    auto found = [&result](std::string path) {
        result.found = true;
        result.path = std::move(path);
        return result;
    };
    if (std::optional<std::string> phprc = Environment(places.phprc, "PHPRC");
        phprc && !phprc->empty()) {
        if (std::string candidate = InDirectory(*phprc); RegularFile(candidate)) {
            return found(candidate);
        }
    }
    if (std::optional<std::string> path = Environment(places.path, "PATH")) {
        std::string_view rest = *path;
        while (!rest.empty()) {
            // The last entry has no colon: find gives npos, the substr takes the rest and `rest`
            // becomes empty, ending the loop. "/a: /b" tries "/a" then "/b".
            const std::size_t colon = rest.find(':');
            std::string_view entry = config::SkipBlanks(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            // An empty entry would mean the working directory, which is no place to find the
            // gateway's interpreter.
            if (entry.empty()) {
                continue;
            }
            if (std::string candidate = InDirectory(std::string(entry)); RegularFile(candidate)) {
                return found(candidate);
            }
        }
    }
    const std::vector<std::string> roots =
        places.diskRoots ? *places.diskRoots : platform::LocalDiskMountPoints();
    auto match = [](std::string_view name, const std::string& path) {
        return IsPhpCgiName(name) && RegularFile(path);
    };
    auto skip = [](std::string_view name) { return name == "Q" || name == "MMSCDATA"; };
    // One budget for all disks together, so more disks do not mean a longer wait.
    platform::TreeSearchLimits left = limits;
    for (const std::string& root : roots) {
        platform::TreeSearch walk = platform::FindInTree(root, match, skip, left);
        if (walk.found) {
            return found(*walk.found);
        }
        if (walk.exhausted && walk.entries > left.maxEntries) {
            break;
        }
        // Each later disk gets only what the earlier walks left of the entry budget.
        left.maxEntries -= walk.entries;
    }
    result.message = kPhpNotAvailable;
    return result;
}

}  // namespace web
