/*
 * Runs the --check survey. Each check prints one verdict through Findings, and any Problem marks
 * that a run cannot start; warnings only inform. The kit folder and its files come first, judged
 * by the loaders a run uses. Then come the udev rule files and cradle discovery, with a permission
 * check and udev database record per cradle. Last are the ModemManager and brltty processes, read
 * from /proc, and brltty rules that match the CP210x id. Rule, udev data and /proc paths are taken
 * below SysRoot(), and the ModemManager verdict uses records gathered in the cradle loop, so that
 * loop must run first.
 */
#include "tools/upgrade-cli/Preflight.h"

#include "images/CommFile.h"
#include "images/DefaultCodeplug.h"
#include "images/FirmwareFile.h"
#include "images/SamplesDir.h"
#include "serial/DevicePath.h"
#include "tools/upgrade-cli/CradleList.h"
#include "tools/upgrade-cli/PortAccess.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace cli {
namespace {

// Each value is used as an index into kTags in Report, so the two orders must match.
enum class Verdict { Ok, Warning, Problem };

// Where udev reads rules from, below the device tree's root.
constexpr std::array<const char*, 3> kRuleDirs = {"etc/udev/rules.d", "usr/lib/udev/rules.d",
                                                  "lib/udev/rules.d"};
// Where udev keeps what it decided for each character device: c<major>:<minor>.
constexpr const char* kUdevDataDir = "run/udev/data";
constexpr const char* kUaccessTag = "uaccess";
// Compared with the whole text after "E:", so a record line matches only when it reads exactly
// "E:ID_MM_DEVICE_IGNORE=1".
constexpr const char* kModemManagerIgnore = "ID_MM_DEVICE_IGNORE=1";
constexpr const char* kModemManagerProcess = "ModemManager";
constexpr const char* kBrlttyProcess = "brltty";
// Vendor and product id in lower-case hex. Rule lines are lowered before the search, so "10C4" in
// a rule file matches too.
constexpr const char* kCradleUsbId[] = {"10c4", "ea60"};
// The quoted shell command put into fix texts.
constexpr const char* kReloadRules =
    "'sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=tty --action=change'";

// Prints the findings and remembers whether any stops a run.
class Findings {
public:
    // Findings does not own `out`, which must stay open while Findings is in use.
    explicit Findings(std::FILE* out) : m_out(out) {}

    void Ok(const std::string& text) { Report(Verdict::Ok, text, {}); }
    void Warning(const std::string& text, const std::string& fix) { Report(Verdict::Warning, text, fix); }
    void Problem(const std::string& text, const std::string& fix) {
        Report(Verdict::Problem, text, fix);
        m_runCanStart = false;
    }
    bool RunCanStart() const { return m_runCanStart; }

private:
    // Prints the tag and text, then each line of the fix indented by seven spaces, the width of a
    // tag. E.g. the fix "a\nb" prints two indented lines.
    void Report(Verdict verdict, const std::string& text, const std::string& fix) {
        static constexpr const char* kTags[] = {"[ ok ] ", "[warn] ", "[FAIL] "};
        std::fprintf(m_out, "%s%s\n", kTags[static_cast<int>(verdict)], text.c_str());
        if (fix.empty())
            return;
        std::size_t begin = 0;
        for (std::size_t end; (end = fix.find('\n', begin)) != std::string::npos; begin = end + 1)
            std::fprintf(m_out, "       %s\n", fix.substr(begin, end - begin).c_str());
        std::fprintf(m_out, "       %s\n", fix.substr(begin).c_str());
    }

    std::FILE* m_out;
    // Only Problem clears this, so a report with nothing but Ok and warnings allows a run.
    bool m_runCanStart = true;
};

// What udev recorded for a cradle's device: whether our rule's two effects are there.
struct UdevRecord {
    // Stays empty when the device cannot be stat'ed or is not a character device; CheckUdevRecord
    // tells that case apart by it.
    fs::path file;
    bool present = false;     // udev has a record of the device at all
    bool uaccess = false;     // tagged for the seat's user
    bool modemIgnore = false; // ModemManager told to keep off
};

// Characters pass through unsigned char, because tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The rule files udev would read, each once (/lib and /usr/lib are often the same folder).
std::vector<fs::path> RuleFiles() {
    std::vector<fs::path> files;
    // Duplicates are judged by weakly_canonical paths, and the path found first is the one kept.
    std::vector<fs::path> seen; // their canonical paths
    for (const char* dir : kRuleDirs) {
        std::error_code ec;
        // A missing or unreadable folder ends its own loop quietly and adds no files.
        for (fs::directory_iterator it(SysRoot() / dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code resolve;
            const fs::path canonical = fs::weakly_canonical(it->path(), resolve);
            if (it->path().extension() != ".rules" ||
                std::find(seen.begin(), seen.end(), canonical) != seen.end())
                continue;
            seen.push_back(canonical);
            files.push_back(it->path());
        }
    }
    return files;
}

// The rule files whose rules hand CP210x devices (10c4:ea60) to brltty.
std::vector<fs::path> BrlttyRulesForCradles(const std::vector<fs::path>& files) {
    std::vector<fs::path> claiming;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        // In a file whose name contains "brltty", any line with both ids counts; in other files,
        // the line itself must also mention brltty.
        const bool brlttyFile = Lower(file.filename().string()).find("brltty") != std::string::npos;
        for (std::string line; std::getline(in, line);) {
            line = Lower(line);
            // Blank lines and lines starting with '#' (after blanks) are skipped.
            if (const auto first = line.find_first_not_of(" \t");
                first == std::string::npos || line[first] == '#')
                continue;
            if (line.find(kCradleUsbId[0]) != std::string::npos &&
                line.find(kCradleUsbId[1]) != std::string::npos &&
                (brlttyFile || line.find("brltty") != std::string::npos)) {
                // One matching line is enough to list a file once.
                claiming.push_back(file);
                break;
            }
        }
    }
    return claiming;
}

// The id of a process of that name, below the device tree's root (the system's own /proc unless
// CORVANE_SYSROOT lays out another); nothing when none runs or /proc cannot tell.
std::optional<std::string> RunningProcess(const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(SysRoot() / "proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        // Only all-digit entries of /proc are processes.
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        // The first line of comm must equal the name exactly, so a process whose comm merely
        // contains it is not counted.
        std::ifstream comm(it->path() / "comm");
        std::string command;
        // The first matching process in directory order is reported.
        if (std::getline(comm, command) && command == name)
            return pid;
    }
    return std::nullopt;
}

// udev's database entry of the device file's character device. The device number comes from the
// device file itself, which is what udev keys its records by; tags are "G:" (and, since systemd
// 247, "Q:" for the current ones) lines, properties "E:" lines.
UdevRecord ReadUdevRecord(const std::string& devicePath) {
    UdevRecord record;
    struct stat info {};
    // Leaves present false and file empty.
    if (::stat(devicePath.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return record;
    // E.g. device number 188:0 gives run/udev/data/c188:0 below the root.
    record.file = SysRoot() / kUdevDataDir /
                  ("c" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)));
    std::ifstream in(record.file);
    // True as soon as the file opens, even if it holds neither tag nor property.
    record.present = static_cast<bool>(in);
    for (std::string line; std::getline(in, line);) {
        if ((line.starts_with("G:") || line.starts_with("Q:")) && line.substr(2) == kUaccessTag)
            record.uaccess = true;
        else if (line.starts_with("E:") && line.substr(2) == kModemManagerIgnore)
            record.modemIgnore = true;
    }
    return record;
}

// The kit's files, judged by the readers a run uses, so that a file a run would refuse fails
// here with the reader's own reason.
void CheckKitFiles(Findings& findings, const fs::path& samples) {
    const fs::path firmwareFile = samples / images::kFirmwareFileName;
    CCommFile image;
    // When loading fails, the loader's own Reason text is shown.
    if (const platform::Result loaded = images::LoadFirmwareFile(firmwareFile, image); !loaded)
        findings.Problem("kit: " + firmwareFile.string() + ": " + loaded.Reason(),
                         "Fix: a run refuses this file (Hex file Error) and leaves the pager alone; copy the "
                         "kit's dorvel.kvx there again.");
    else
        findings.Ok("kit: " + firmwareFile.string() + " loads (" + std::to_string(image.m_nBlockCount) +
                    " blocks)");
    std::error_code ec;
    std::vector<fs::path> codeplugFiles;
    for (fs::directory_iterator it(samples, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == images::kCodeplugFileExtension)
            codeplugFiles.push_back(it->path());
    // Sorted so the report does not depend on directory order.
    std::sort(codeplugFiles.begin(), codeplugFiles.end());
    // A missing codeplug is only a warning, since a run needs one only when it replaces the
    // codeplug.
    if (codeplugFiles.empty())
        findings.Warning("kit: no default codeplug file (<model>.ppg) in " + samples.string(),
                         "A run that replaces the pager's codeplug needs the file of the pager's model.");
    for (const fs::path& file : codeplugFiles) {
        const images::CodeplugFileResult result = images::CheckDefaultCodeplugFile(file);
        if (result == images::CodeplugFileResult::Ok) {
            findings.Ok("kit: " + file.string());
            continue;
        }
        // The message box text on one line: its CR LF pairs become one blank.
        std::string message;
        // Drops blanks and line breaks at the start and turns each run of them into one blank.
        // E.g. "Bad\r\n\r\nfile" becomes "Bad file": the first '\r' adds a blank, the rest are
        // skipped because the last character is already a blank.
        for (char c : images::CodeplugFileMessage(result))
            if ((c != '\r' && c != '\n' && c != ' ') || (!message.empty() && message.back() != ' '))
                message += c == '\r' || c == '\n' ? ' ' : c;
        // Removes the blank a trailing line break leaves behind.
        while (!message.empty() && message.back() == ' ')
            message.pop_back();
        findings.Problem(
            "kit: " + file.string() + ": " + message,
            "Fix: a run for this model would refuse the file after the firmware update; copy the "
            "kit's " +
                file.filename().string() + " there again.");
    }
}

// Which kit folder a run would use, by the lookup's own rule, and whether its files would do.
void CheckKit(Findings& findings) {
    const std::vector<images::SKitFolder> candidates =
        images::KitFolderCandidates(images::ProcessKitEnvironment());
    // Empty when no candidate holds what the lookup needs.
    std::optional<images::SKitFolder> kit = images::FindKitFolder(candidates);
    // A folder named on purpose is the only one a run looks in: its files get the readers' verdict.
    if (!kit && candidates.size() == 1 && candidates.front().source == images::KitSource::Variable)
        kit = candidates.front();
    if (kit) {
        findings.Ok("kit folder: " + kit->folder.string() + " (" + images::KitSourceName(kit->source) + ")");
        CheckKitFiles(findings, kit->folder);
        return;
    }
    // Every candidate is listed in lookup order, so the fix shows each place that was searched.
    std::string looked =
        "The kit folder is " + std::string(images::kKitFolderRule) + ".\nLooked in, in order:";
    for (const images::SKitFolder& candidate : candidates)
        looked += "\n  " + candidate.folder.string() + " (" + images::KitSourceName(candidate.source) + ")";
    findings.Problem(
        "kit: no " + std::string(images::kFirmwareFileName) + " in any kit folder",
        looked + "\nFix: copy the kit's files (dorvel.kvx and the <model>.ppg files) into the first of "
                 "them,\nor name their folder with --samples DIR.");
}

// Whether the package's udev rule did what it is there for on one cradle.
void CheckUdevRecord(Findings& findings, const std::string& name, const UdevRecord& record,
                     bool ruleInstalled) {
    // Used when the rule file is not installed, so reloading alone would not help.
    const std::string install = std::string("Fix: install the package, or copy ") + kUdevRuleName +
                                " to /etc/udev/rules.d and run\n" + kReloadRules + ".";
    // An empty file path means stat failed or the device is not a character device; otherwise the
    // record file did not open.
    if (!record.present) {
        const std::string where = record.file.empty() ? "its device file is not a character device"
                                                      : record.file.string() + " is missing";
        findings.Warning(name + ": udev has no record of it (" + where + ")",
                         "udev does not run here, or has not seen the cradle since it started.\n"
                         "Fix: plug the cradle in again; where no udev runs, join the device's group "
                         "('sudo usermod -aG dialout $USER', then log in again).");
    } else if (record.uaccess && record.modemIgnore) {
        findings.Ok(name + ": the udev rule applied (tag uaccess, ID_MM_DEVICE_IGNORE=1)");
    } else {
        // E.g. a uaccess tag without the property gives "no ID_MM_DEVICE_IGNORE"; with neither,
        // "no tag uaccess, no ID_MM_DEVICE_IGNORE".
        std::string missing = record.uaccess ? "" : "no tag uaccess";
        if (!record.modemIgnore)
            missing += std::string(missing.empty() ? "" : ", ") + "no ID_MM_DEVICE_IGNORE";
        // An installed rule that did not apply needs udev to reload; an absent rule needs
        // installing first.
        findings.Warning(name + ": the udev rule did not apply (" + missing + ")",
                         ruleInstalled ? "Fix: have udev read its rules again and apply them: " +
                                             std::string(kReloadRules) + ", or plug the cradle in again."
                                       : install);
    }
}

} // namespace

bool RunPreflight(const std::string& port, std::FILE* out) {
    Findings findings(out);
    CheckKit(findings);

    const std::vector<fs::path> rules = RuleFiles();
    // Installed means a file with the rule's exact name in any of the rule folders.
    const bool ruleInstalled = std::any_of(
        rules.begin(), rules.end(), [](const fs::path& file) { return file.filename() == kUdevRuleName; });

    std::vector<CradleInfo> cradles;
    std::string error;
    // Used only when cradles remain after the loop; with none, the installed rule decides instead.
    bool everyCradleIgnored = true; // by ModemManager, as udev recorded it
    if (!ListCradles(cradles, &error)) {
        findings.Problem("cradle: the system's device list cannot be read: " + error,
                         "Fix: run it where /sys is mounted (or CORVANE_SYSROOT names a device tree).");
    } else if (cradles.empty()) {
        findings.Problem(
            "cradle: none found (no CP210x USB-to-UART bridge bound to the cp210x driver)",
            "Fix: connect the programming cradle by USB; 'lsusb' should list 10c4:ea60. If brltty "
            "runs, see below.");
    } else {
        // Only the exact port name matches here, so a device path or serial number given as --port
        // finds no cradle.
        if (!port.empty()) {
            const auto chosen = std::find_if(cradles.begin(), cradles.end(),
                                             [&](const CradleInfo& cradle) { return cradle.port == port; });
            if (chosen == cradles.end()) {
                findings.Problem("cradle: none on port " + port,
                                 "Fix: choose one of the ports that --list prints.");
                // Emptied so no per-cradle checks run and cradlesKnown below is false.
                cradles.clear();
            } else {
                cradles = {*chosen};
            }
        }
        for (const CradleInfo& cradle : cradles) {
            const std::string name = "cradle " + cradle.port + " (" + cradle.devicePath + ")";
            const UdevRecord record = ReadUdevRecord(cradle.devicePath);
            // Becomes false as soon as one checked cradle's record lacks the property.
            everyCradleIgnored = everyCradleIgnored && record.modemIgnore;
            // Only permission failures are reported; a device gone for another reason passes here.
            if (const auto denied = PermissionProblem(cradle.devicePath)) {
                // uaccess hands the device to the active local session only.
                const std::string seat =
                    record.uaccess
                        ? "\nudev did tag it uaccess: that opens it to the user of the active local "
                          "session only,\nnot over SSH or su; there, the group is the way."
                        : "";
                findings.Problem(name + ": " + denied->reason, denied->fix + seat);
            } else {
                findings.Ok(name + ": present, and this user may open it");
            }
            CheckUdevRecord(findings, name, record, ruleInstalled);
        }
        // Several cradles matter only when no --port narrows them down.
        if (port.empty() && cradles.size() > 1)
            findings.Warning("cradles: " + std::to_string(cradles.size()) + " connected",
                             "A run asks which one on a terminal; name it with --port NAME in scripts.");
    }

    if (ruleInstalled)
        findings.Ok(std::string("udev rule: ") + kUdevRuleName + " installed");
    else
        findings.Warning(
            std::string("udev rule: ") + kUdevRuleName + " not installed",
            std::string("Fix: install the package, or copy the rule to /etc/udev/rules.d and run ") +
                kReloadRules + ".");

    // False when listing failed, found nothing or --port matched no cradle.
    const bool cradlesKnown = !cradles.empty();
    // With cradles known, each record must carry the ignore property; otherwise an installed rule
    // counts as enough.
    if (!RunningProcess(kModemManagerProcess))
        findings.Ok("ModemManager: not running");
    else if (cradlesKnown ? everyCradleIgnored : ruleInstalled)
        findings.Ok("ModemManager: running; udev tells it to leave the cradle alone");
    else
        findings.Warning("ModemManager: running, and may probe the cradle with modem commands",
                         "Fix: have the udev rule apply (it sets ID_MM_DEVICE_IGNORE; see above), or 'sudo "
                         "systemctl stop ModemManager' during upgrades.");

    if (const auto brltty = RunningProcess(kBrlttyProcess))
        findings.Warning(
            "brltty: running (process " + *brltty + ")",
            "brltty, the braille display daemon, takes some CP210x bridges for braille displays:\n"
            "'sudo dmesg | grep -i brltty' then shows it claiming the cradle's interface, and the\n"
            "cradle's ttyUSB port vanishes right after it appears.\n"
            "Fix: without a braille display, 'sudo apt remove brltty' (or 'sudo systemctl mask "
            "brltty-udev.service'),\nthen plug the cradle in again.");
    else
        findings.Ok("brltty: not running");

    // Searches the same rule file list used to find the package's rule.
    const std::vector<fs::path> brlttyRules = BrlttyRulesForCradles(rules);
    if (brlttyRules.empty())
        findings.Ok("brltty: claims no CP210x devices");
    else
        findings.Warning(
            "brltty: " + brlttyRules.front().string() + " claims CP210x devices (10c4:ea60)",
            "Fix: 'sudo apt-get remove brltty' if no braille display is used, or disable that rule; "
            "then plug the cradle in again.");

    // The summary line follows every finding, using the same verdict that is returned.
    std::fprintf(out, findings.RunCanStart() ? "A run could start.\n"
                                             : "A run cannot start: fix the items marked FAIL.\n");
    return findings.RunCanStart();
}

} // namespace cli
