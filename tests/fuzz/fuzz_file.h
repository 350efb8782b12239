// A scratch file for fuzz targets whose reader takes a path: the input is written to it before
// each run. The directory lives under $TMPDIR for the fuzzer's lifetime.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fd_io.h"
#include "platform/replace_file.h"

namespace fuzzfile {

// The scratch directory, made once ("/tmp/zelmo-fuzz-XXXXXX"), without a trailing "/".
inline const std::string& Directory() {
    static const std::string dir = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/zelmo-fuzz-XXXXXX";
        return mkdtemp(base.data()) ? base : std::string();
    }();
    return dir;
}

// Writes `data` as the file `relative` of the scratch directory (folders made on the way) and
// returns its path.
inline std::string Put(const std::string& relative, const uint8_t* data, std::size_t size) {
    std::string path = Directory() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    platform::ReplaceFileContent(path, std::string_view(reinterpret_cast<const char*>(data), size));
    return path;
}

}  // namespace fuzzfile
