// The installed root and the scope of machine-wide names of platform/installation.h.
#include "platform/installation.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dirs.h"

namespace platform {

std::string InstalledRootMarker() {
    if (const char* env = std::getenv("ZELMOSMS_ROOT_MARKER"); env && *env) {
        return env;
    }
    return "/etc/zelmosms/root";
}

std::string MarkedRoot() {
    std::ifstream conf(InstalledRootMarker());
    std::string line;
    if (!conf || !std::getline(conf, line)) {
        return {};
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '/' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::string RealRootPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        absolute = fs::path(path);
    }
    // Resolves the part that exists; a root not made yet keeps the rest lexically normalised, so
    // its name does not change when it is created.
    fs::path real = fs::weakly_canonical(absolute, ec);
    std::string text = ec ? absolute.lexically_normal().string() : real.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool IsInstalledRoot(const std::string& root) {
    std::string marked = MarkedRoot();
    return !marked.empty() && !root.empty() && RealRootPath(root) == RealRootPath(marked);
}

std::string MachineNameTag(const std::string& root) {
    if (IsInstalledRoot(root)) {
        return {};
    }
    // FNV-1a: fixed by its definition, unlike std::hash, so every build and every program of the
    // family (the console, the gateway, the simulator) derives the same tag.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : RealRootPath(root)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string tag = "zelmo-";
    for (int shift = 60; shift >= 0; shift -= 4) {
        tag += kDigits[(hash >> shift) & 0xf];
    }
    return tag + ".";
}

std::string CurrentMachineNameTag() {
    return MachineNameTag(DataRoot());
}

}  // namespace platform
