/*
 * Builds the ordered list of folders where the kit may be from a snapshot of the environment, then
 * picks the first one that holds the firmware file. ProcessKitEnvironment reads the variables and
 * the executable's folder, KitFolderCandidates turns them into candidates, and FindKitFolder tests
 * each in turn. SamplesDir ties the three together and caches nothing, so each call reads the
 * environment again.
 */
#include "images/SamplesDir.h"

#include "images/FirmwareFile.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace images {
namespace {

constexpr std::string_view kDefaultDataHome = ".local/share";
constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

// An unset variable becomes nullopt and a set but empty one an empty string, so SetAndNotEmpty can
// treat both as unset.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool SetAndNotEmpty(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// The XDG rules: an unset or empty variable means its default; a relative path is not used.
void AddDataFolder(std::vector<SKitFolder>& candidates, const fs::path& dataDir, KitSource source) {
    // A relative folder adds no candidate. An empty piece of XDG_DATA_DIRS is such a folder and is
    // dropped here.
    if (dataDir.is_absolute())
        candidates.push_back({dataDir / kKitSubfolder, source});
}

} // namespace

fs::path SamplesDirBeside(const fs::path& programDir) {
    return programDir.parent_path() / "share" / kKitSubfolder;
}

std::vector<SKitFolder> KitFolderCandidates(const SKitEnvironment& environment) {
    // The named folder is returned as it is given, relative or not, and is not checked for the
    // firmware file here.
    if (SetAndNotEmpty(environment.samplesDir))
        return {{*environment.samplesDir, KitSource::Variable}};

    std::vector<SKitFolder> candidates;
    // A set but relative XDG_DATA_HOME takes this branch and adds nothing, so HOME is then not
    // tried.
    if (SetAndNotEmpty(environment.dataHome))
        AddDataFolder(candidates, *environment.dataHome, KitSource::DataHome);
    else if (SetAndNotEmpty(environment.home))
        AddDataFolder(candidates, fs::path(*environment.home) / kDefaultDataHome, KitSource::DataHome);

    const std::string_view dirs =
        SetAndNotEmpty(environment.dataDirs) ? std::string_view(*environment.dataDirs) : kDefaultDataDirs;
    // Runs while begin <= size, so an empty list or a trailing colon still yields a last, empty
    // piece. "/a::/b" gives "/a", "" and "/b", and the empty piece is skipped by AddDataFolder.
    for (std::size_t begin = 0; begin <= dirs.size();) {
        // find gives npos when no colon follows, and min turns that into the end of the text.
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        AddDataFolder(candidates, fs::path(dirs.substr(begin, end - begin)), KitSource::DataDirs);
        begin = end + 1;
    }

    // Added in every case, so the list is never empty and front() in SamplesDir always has an
    // element.
    candidates.push_back({SamplesDirBeside(environment.programDir), KitSource::BesideProgram});
    return candidates;
}

std::optional<SKitFolder> FindKitFolder(const std::vector<SKitFolder>& candidates) {
    for (const SKitFolder& candidate : candidates) {
        std::error_code ec;
        // The error_code form makes a missing or unreadable folder count as not holding the file
        // instead of throwing.
        if (fs::is_regular_file(candidate.folder / kFirmwareFileName, ec))
            return candidate;
    }
    return std::nullopt;
}

SKitEnvironment ProcessKitEnvironment() {
    SKitEnvironment environment{Variable(kSamplesDirVariable),
                                Variable("XDG_DATA_HOME"),
                                Variable("HOME"),
                                Variable("XDG_DATA_DIRS"),
                                {}};
    std::error_code error;
    // The link's target is the running executable's path, whose parent is its folder.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // Without /proc the working directory is taken for the installation's prefix.
    environment.programDir = error ? fs::path("bin") : program.parent_path();
    return environment;
}

fs::path SamplesDir() {
    const std::vector<SKitFolder> candidates = KitFolderCandidates(ProcessKitEnvironment());
    if (const auto found = FindKitFolder(candidates))
        return found->folder;
    // This is the variable's folder when that is set; otherwise the first XDG candidate, or the
    // folder beside the program.
    return candidates.front().folder;
}

const char* KitSourceName(KitSource source) {
    switch (source) {
    case KitSource::Variable:
        return kSamplesDirVariable;
    case KitSource::DataHome:
        return "XDG_DATA_HOME";
    case KitSource::DataDirs:
        return "XDG_DATA_DIRS";
    case KitSource::BesideProgram:
        // BesideProgram, and any value outside the enum, fall through to the last return.
        break;
    }
    return "beside the program";
}

} // namespace images
