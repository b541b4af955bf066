#pragma once
// The kit folder ("Samples"), which holds the firmware file and the default codeplugs, and the
// rule by which it is chosen.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace images {

// Environment variable that names the kit folder outright (tests, the demo kit, --samples).
inline constexpr char kSamplesDirVariable[] = "CORVANE_SAMPLES_DIR";

// The kit folder's path below a data folder (XDG_DATA_HOME, each of XDG_DATA_DIRS, <prefix>/share).
inline constexpr char kKitSubfolder[] = "corvane-upgrade/Samples";

// The rule, as --check and the manual state it.
inline constexpr char kKitFolderRule[] =
    "CORVANE_SAMPLES_DIR when set; otherwise the first of $XDG_DATA_HOME/corvane-upgrade/Samples "
    "(default ~/.local/share), each of $XDG_DATA_DIRS/corvane-upgrade/Samples (default "
    "/usr/local/share:/usr/share) and the folder beside the program that holds dorvel.kvx";

// Where a candidate folder comes from.
enum class KitSource { Variable, DataHome, DataDirs, BesideProgram };

struct SKitFolder {
    std::filesystem::path folder;
    KitSource source = KitSource::BesideProgram;
};

// What the lookup reads from the process: each variable's value, absent when it is not set.
struct SKitEnvironment {
    std::optional<std::string> samplesDir; // CORVANE_SAMPLES_DIR
    std::optional<std::string> dataHome;   // XDG_DATA_HOME
    std::optional<std::string> home;       // HOME
    std::optional<std::string> dataDirs;   // XDG_DATA_DIRS
    std::filesystem::path programDir;      // the folder of this program's executable
};

// The Samples folder of an installation whose programs live in `programDir`:
// <prefix>/share/corvane-upgrade/Samples beside <prefix>/bin. The build tree is laid out the same.
std::filesystem::path SamplesDirBeside(const std::filesystem::path& programDir);

// The folders looked at, in order. A set, non-empty CORVANE_SAMPLES_DIR is the only one: a folder
// named outright is not passed over for another kit. Relative XDG paths are ignored, as the XDG
// base directory rules ask.
std::vector<SKitFolder> KitFolderCandidates(const SKitEnvironment& environment);

// The first candidate that holds the firmware file; when none does, nothing.
std::optional<SKitFolder> FindKitFolder(const std::vector<SKitFolder>& candidates);

// This process's environment and executable.
SKitEnvironment ProcessKitEnvironment();

// The kit folder: the one FindKitFolder chooses for this process; when no candidate holds the
// firmware file, the first candidate, so that "not found" names the folder to fill.
std::filesystem::path SamplesDir();

// For messages: "CORVANE_SAMPLES_DIR", "XDG_DATA_HOME", "XDG_DATA_DIRS", "beside the program".
const char* KitSourceName(KitSource source);

} // namespace images
