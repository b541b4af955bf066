// The kit folder's lookup against real folders: which one is chosen for each environment and each
// placement of the firmware file.
#include "images/FirmwareFile.h"
#include "images/SamplesDir.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using images::KitSource;

namespace {

// Folders of the fixture's tree, relative to its root; "@" in an environment value stands for the
// root. The program lives in <root>/prefix/bin.
constexpr const char* kVariable = "named/Samples";
// Each of these ends in corvane-upgrade/Samples under the folder an environment value names, so a
// case that sets the data home to @/datahome expects kDataHome when that folder holds the
// firmware.
constexpr const char* kDataHome = "datahome/corvane-upgrade/Samples";
// Used when the data home is unset or empty: the test passes <root>/home as the home folder, and
// the lookup adds .local/share below it.
constexpr const char* kHomeDefault = "home/.local/share/corvane-upgrade/Samples";
constexpr const char* kLocalDir = "local/corvane-upgrade/Samples";
constexpr const char* kSystemDir = "system/corvane-upgrade/Samples";
// The program folder is <root>/prefix/bin, so the folder beside it is
// share/corvane-upgrade/Samples under that folder's parent.
constexpr const char* kBeside = "prefix/share/corvane-upgrade/Samples";

// An unset optional leaves that environment value unset, while an empty string sets it empty; the
// cases show that the two behave alike for the variable and for the data home. chosen is relative
// to the root.
struct KitCase {
    const char* name;
    std::optional<std::string> samplesDir, dataHome, dataDirs;
    std::vector<const char*> withFirmware; // folders that hold dorvel.kvx
    std::optional<const char*> chosen;     // nothing: no folder holds the kit
};

// Together the cases fix the order: the variable, then the data home or its default under home,
// then each data dir in its listed order, then beside the program. A folder named by the variable
// ends the lookup even without the firmware. In the relative-entries case only @/system and the
// beside folder remain, and neither holds the firmware.
const KitCase kCases[] = {
    {"VariableWinsOverEveryOther",
     "@/named/Samples",
     "@/datahome",
     "@/local:@/system",
     {kVariable, kDataHome, kLocalDir, kBeside},
     kVariable},
    {"VariableWithoutTheKitIsNotPassedOver",
     "@/named/Samples",
     "@/datahome",
     "@/local:@/system",
     {kDataHome, kBeside},
     std::nullopt},
    {"EmptyVariableCountsAsUnset", "", "@/datahome", "@/local:@/system", {kDataHome}, kDataHome},
    {"DataHomeBeforeDataDirs",
     std::nullopt,
     "@/datahome",
     "@/local:@/system",
     {kDataHome, kLocalDir},
     kDataHome},
    {"DataHomeDefaultsToHomeLocalShare",
     std::nullopt,
     std::nullopt,
     "@/local",
     {kHomeDefault, kLocalDir},
     kHomeDefault},
    {"EmptyDataHomeDefaultsToHomeLocalShare", std::nullopt, "", "@/local", {kHomeDefault}, kHomeDefault},
    {"DataDirsInTheirOrder",
     std::nullopt,
     "@/datahome",
     "@/local:@/system",
     {kSystemDir, kLocalDir},
     kLocalDir},
    {"LaterDataDirWhenTheFirstLacksTheKit",
     std::nullopt,
     "@/datahome",
     "@/local:@/system",
     {kSystemDir, kBeside},
     kSystemDir},
    {"RelativeAndEmptyEntriesAreSkipped",
     std::nullopt,
     "datahome",
     "local::@/system:",
     {kDataHome, kLocalDir},
     std::nullopt},
    {"BesideTheProgramLast", std::nullopt, "@/datahome", "@/local:@/system", {kBeside}, kBeside},
    {"NoneHoldsTheKit", std::nullopt, "@/datahome", "@/local:@/system", {}, std::nullopt},
};

// Keeps an unset value unset and otherwise swaps every '@' for the root, searching again from the
// start after each swap; with root /tmp/t, "@/local:@/system" becomes
// "/tmp/t/local:/tmp/t/system".
std::optional<std::string> Rooted(const std::optional<std::string>& value, const fs::path& root) {
    if (!value)
        return value;
    std::string text = *value;
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, root.string());
    return text;
}

class KitFolderTest : public ::testing::TestWithParam<KitCase> {};

TEST_P(KitFolderTest, FirstFolderHoldingTheFirmwareWins) {
    const KitCase& c = GetParam();
    testsupport::TempDir tree;
    const fs::path root = tree.Path();
    // Every folder exists; only some hold the firmware file (the others hold a codeplug, which
    // does not make a kit).
    for (const char* folder : {kVariable, kDataHome, kHomeDefault, kLocalDir, kSystemDir, kBeside})
        tree.Write(std::string(folder) + "/VP100US1.ppg", "codeplug");
    // Only the listed folders get the firmware file, so which folder is expected depends on the
    // case alone.
    for (const char* folder : c.withFirmware)
        tree.Write(std::string(folder) + "/" + images::kFirmwareFileName, ":00000001FF\r\n");

    // Passed in the order variable, data home, home folder, data dirs, program folder, with each
    // '@' already replaced by the fixture's root.
    const images::SKitEnvironment environment{Rooted(c.samplesDir, root), Rooted(c.dataHome, root),
                                              (root / "home").string(), Rooted(c.dataDirs, root),
                                              root / "prefix" / "bin"};
    const auto found = images::FindKitFolder(images::KitFolderCandidates(environment));

    // Asserting presence first stops the dereference of chosen below from running when the case
    // expects no folder; the message prints the folder found, or none.
    ASSERT_EQ(found.has_value(), c.chosen.has_value()) << (found ? found->folder.string() : "none");
    if (found) {
        EXPECT_EQ(found->folder, root / *c.chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(Lookup, KitFolderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With only a home and a program folder given, the defaults come out as four candidates: the
// home's .local/share, then /usr/local/share and /usr/share, each tagged DataDirs, then the folder
// beside the program.
TEST(KitFolderCandidatesTest, DefaultsInTheirOrderWithTheirSources) {
    const images::SKitEnvironment environment{std::nullopt, std::nullopt, "/home/tech", std::nullopt,
                                              "/opt/corvane/bin"};
    const auto candidates = images::KitFolderCandidates(environment);
    const std::vector<std::pair<fs::path, KitSource>> expected = {
        {"/home/tech/.local/share/corvane-upgrade/Samples", KitSource::DataHome},
        {"/usr/local/share/corvane-upgrade/Samples", KitSource::DataDirs},
        {"/usr/share/corvane-upgrade/Samples", KitSource::DataDirs},
        {"/opt/corvane/share/corvane-upgrade/Samples", KitSource::BesideProgram},
    };
    ASSERT_EQ(candidates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(candidates[i].folder, expected[i].first) << i;
        EXPECT_EQ(candidates[i].source, expected[i].second) << i;
    }
}

// The process's own lookup, as the runs use it: without a kit anywhere the folder named outright
// is the one that "not found" names, and an empty variable does not name the working directory.
TEST(KitFolderProcessTest, SamplesDirFollowsTheEnvironment) {
    // Sets the process's real environment, which SamplesDir reads itself, and unsets each variable
    // at the end.
    testsupport::TempDir tree;
    ::setenv("XDG_DATA_HOME", (tree.Path() / "datahome").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (tree.Path() / "system").c_str(), 1);
    ::setenv(images::kSamplesDirVariable, (tree.Path() / "named").c_str(), 1);
    EXPECT_EQ(images::SamplesDir(), tree.Path() / "named");
    ::setenv(images::kSamplesDirVariable, "", 1);
    // The empty variable is passed over, and with no firmware anywhere yet the result is the
    // data-home folder, the first remaining candidate.
    EXPECT_EQ(images::SamplesDir(), tree.Path() / kDataHome);
    tree.Write(std::string("system/corvane-upgrade/Samples/") + images::kFirmwareFileName, ":00000001FF\r\n");
    // Once the system data dir holds the firmware, that folder wins over the data home, which
    // still lacks it.
    EXPECT_EQ(images::SamplesDir(), tree.Path() / kSystemDir);
    ::unsetenv(images::kSamplesDirVariable);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
}

} // namespace
