#include "images/SamplesDir.h"

#include <cstdlib>
#include <system_error>

namespace images {

std::filesystem::path SamplesDirBeside(const std::filesystem::path& programDir) {
    return programDir.parent_path() / "share" / "corvane-upgrade" / "Samples";
}

std::filesystem::path SamplesDir() {
    if (const char* dir = std::getenv(kSamplesDirVariable); dir != nullptr && *dir != '\0')
        return dir;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc the working directory is taken for the installation's prefix.
    return SamplesDirBeside(error ? std::filesystem::path("bin") : program.parent_path());
}

} // namespace images
