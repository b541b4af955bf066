#pragma once
// Where the fuzz targets that need files make their private folder (a testsupport::TempDir): in
// memory (tmpfs) where the system offers it, so that millions of small writes stay off the disk.
#include <filesystem>
#include <unistd.h>

namespace fuzzsupport {

inline std::filesystem::path ScratchBase() {
    const std::filesystem::path memory = "/dev/shm";
    return ::access(memory.c_str(), W_OK) == 0 ? memory : std::filesystem::temp_directory_path();
}

} // namespace fuzzsupport
