#pragma once
// The installation's "Samples" folder, which holds the firmware file and the default codeplugs.
#include <filesystem>

namespace images {

// Environment variable that names the Samples folder instead (tests, the demo kit).
inline constexpr char kSamplesDirVariable[] = "CORVANE_SAMPLES_DIR";

// The Samples folder of an installation whose programs live in `programDir`:
// <prefix>/share/corvane-upgrade/Samples beside <prefix>/bin. The build tree is laid out the same.
std::filesystem::path SamplesDirBeside(const std::filesystem::path& programDir);

// The Samples folder: the environment variable's value when it is set and not empty, otherwise
// the folder beside this program's own executable.
std::filesystem::path SamplesDir();

} // namespace images
