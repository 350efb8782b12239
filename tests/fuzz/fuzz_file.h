// A scratch file for fuzz targets whose reader takes a path: the input is written to it before
// each run. The directory lives under $TMPDIR for the fuzzer's lifetime.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fd_io.h"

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
    static std::string made;  // the folders of the last path, made once
    std::string parent = std::filesystem::path(path).parent_path();
    if (parent != made) {
        std::filesystem::create_directories(parent);
        made = parent;
    }
    // Rewritten in place, without the replace step's fsyncs: a fuzzer runs thousands a second.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        platform::WriteAllFd(fd, std::string_view(reinterpret_cast<const char*>(data), size));
        ::close(fd);
    }
    return path;
}

}  // namespace fuzzfile
