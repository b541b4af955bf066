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

namespace fs = std::filesystem;

namespace cli {
namespace {

enum class Verdict { Ok, Warning, Problem };

// Where udev reads rules from, below the device tree's root.
constexpr std::array<const char*, 3> kRuleDirs = {"etc/udev/rules.d", "usr/lib/udev/rules.d",
                                                  "lib/udev/rules.d"};
constexpr const char* kModemManagerProcess = "ModemManager";
constexpr const char* kCradleUsbId[] = {"10c4", "ea60"};

void Report(std::FILE* out, Verdict verdict, const std::string& text, const std::string& fix = {}) {
    static constexpr const char* kTags[] = {"[ ok ] ", "[warn] ", "[FAIL] "};
    std::fprintf(out, "%s%s\n", kTags[static_cast<int>(verdict)], text.c_str());
    if (fix.empty() || verdict == Verdict::Ok)
        return;
    std::size_t begin = 0;
    for (std::size_t end; (end = fix.find('\n', begin)) != std::string::npos; begin = end + 1)
        std::fprintf(out, "       %s\n", fix.substr(begin, end - begin).c_str());
    std::fprintf(out, "       %s\n", fix.substr(begin).c_str());
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The rule files udev would read, each once (/lib and /usr/lib are often the same folder).
std::vector<fs::path> RuleFiles() {
    std::vector<fs::path> files;
    std::vector<fs::path> seen; // their canonical paths
    for (const char* dir : kRuleDirs) {
        std::error_code ec;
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
        const bool brlttyFile = Lower(file.filename().string()).find("brltty") != std::string::npos;
        for (std::string line; std::getline(in, line);) {
            line = Lower(line);
            if (const auto first = line.find_first_not_of(" \t");
                first == std::string::npos || line[first] == '#')
                continue;
            if (line.find(kCradleUsbId[0]) != std::string::npos &&
                line.find(kCradleUsbId[1]) != std::string::npos &&
                (brlttyFile || line.find("brltty") != std::string::npos)) {
                claiming.push_back(file);
                break;
            }
        }
    }
    return claiming;
}

// Whether a process of that name runs; false when /proc cannot tell.
bool ProcessRuns(const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::ifstream comm(it->path() / "comm");
        std::string command;
        if (std::getline(comm, command) && command == name)
            return true;
    }
    return false;
}

} // namespace

bool RunPreflight(const std::string& port, std::FILE* out) {
    bool runCanStart = true;
    auto problem = [&](const std::string& text, const std::string& fix) {
        Report(out, Verdict::Problem, text, fix);
        runCanStart = false;
    };

    // The kit is judged by the readers a run uses, so that a file a run would refuse fails here
    // with the reader's own reason.
    const fs::path samples = images::SamplesDir();
    const fs::path firmwareFile = samples / images::kFirmwareFileName;
    std::error_code ec;
    CCommFile image;
    if (!fs::exists(firmwareFile, ec))
        problem(
            "kit: no " + std::string(images::kFirmwareFileName) + " in " + samples.string(),
            "Fix: copy the kit's files (dorvel.kvx and the <model>.ppg files) there, or name their folder "
            "with --samples DIR.");
    else if (const std::optional<std::string> fault = images::LoadFirmwareFile(firmwareFile, image))
        problem("kit: " + firmwareFile.string() + ": " + *fault,
                "Fix: a run refuses this file (Hex file Error) and leaves the pager alone; copy the kit's "
                "dorvel.kvx there again.");
    else
        Report(out, Verdict::Ok,
               "kit: " + firmwareFile.string() + " (" + std::to_string(image.m_nBlockCount) + " blocks)");
    std::vector<fs::path> codeplugFiles;
    for (fs::directory_iterator it(samples, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == images::kCodeplugFileExtension)
            codeplugFiles.push_back(it->path());
    std::sort(codeplugFiles.begin(), codeplugFiles.end());
    if (codeplugFiles.empty())
        Report(out, Verdict::Warning, "kit: no default codeplug file (<model>.ppg) in " + samples.string(),
               "A run that replaces the pager's codeplug needs the file of the pager's model.");
    for (const fs::path& file : codeplugFiles) {
        const images::CodeplugFileResult result = images::CheckDefaultCodeplugFile(file);
        if (result == images::CodeplugFileResult::Ok) {
            Report(out, Verdict::Ok, "kit: " + file.string());
            continue;
        }
        // The message box text on one line: its CR LF pairs become one blank.
        std::string message;
        for (char c : images::CodeplugFileMessage(result))
            if ((c != '\r' && c != '\n' && c != ' ') || (!message.empty() && message.back() != ' '))
                message += c == '\r' || c == '\n' ? ' ' : c;
        while (!message.empty() && message.back() == ' ')
            message.pop_back();
        problem("kit: " + file.string() + ": " + message,
                "Fix: a run for this model would refuse the file after the firmware update; copy the kit's " +
                    file.filename().string() + " there again.");
    }

    std::vector<CradleInfo> cradles;
    std::string error;
    if (!ListCradles(cradles, &error)) {
        problem("cradle: the system's device list cannot be read: " + error,
                "Fix: run it where /sys is mounted (or CORVANE_SYSROOT names a device tree).");
    } else if (cradles.empty()) {
        problem("cradle: none found (no CP210x USB-to-UART bridge bound to the cp210x driver)",
                "Fix: connect the programming cradle by USB; 'lsusb' should list 10c4:ea60. If brltty runs, "
                "see below.");
    } else {
        if (!port.empty()) {
            const auto chosen = std::find_if(cradles.begin(), cradles.end(),
                                             [&](const CradleInfo& cradle) { return cradle.port == port; });
            if (chosen == cradles.end()) {
                problem("cradle: none on port " + port, "Fix: choose one of the ports that --list prints.");
                cradles.clear();
            } else {
                cradles = {*chosen};
            }
        }
        for (const CradleInfo& cradle : cradles) {
            const std::string name = "cradle " + cradle.port + " (" + cradle.devicePath + ")";
            if (const auto denied = PermissionProblem(cradle.devicePath))
                problem(name + ": " + denied->reason, denied->fix);
            else
                Report(out, Verdict::Ok, name + ": present, and this user may open it");
        }
        if (port.empty() && cradles.size() > 1)
            Report(out, Verdict::Warning, "cradles: " + std::to_string(cradles.size()) + " connected",
                   "A run asks which one on a terminal; name it with --port NAME in scripts.");
    }

    const std::vector<fs::path> rules = RuleFiles();
    const bool ruleInstalled = std::any_of(
        rules.begin(), rules.end(), [](const fs::path& file) { return file.filename() == kUdevRuleName; });
    if (ruleInstalled)
        Report(out, Verdict::Ok, std::string("udev rule: ") + kUdevRuleName + " installed");
    else
        Report(
            out, Verdict::Warning, std::string("udev rule: ") + kUdevRuleName + " not installed",
            "Fix: install the package, or copy the rule to /etc/udev/rules.d and run 'sudo udevadm control "
            "--reload && sudo udevadm trigger'.");

    if (!ProcessRuns(kModemManagerProcess))
        Report(out, Verdict::Ok, "ModemManager: not running");
    else if (ruleInstalled)
        Report(out, Verdict::Ok, "ModemManager: running; the udev rule tells it to leave the cradle alone");
    else
        Report(
            out, Verdict::Warning, "ModemManager: running, and may probe the cradle with modem commands",
            "Fix: install the udev rule (it sets ID_MM_DEVICE_IGNORE), or 'sudo systemctl stop ModemManager' "
            "during upgrades.");

    const std::vector<fs::path> brltty = BrlttyRulesForCradles(rules);
    if (brltty.empty())
        Report(out, Verdict::Ok, "brltty: claims no CP210x devices");
    else
        Report(out, Verdict::Warning,
               "brltty: " + brltty.front().string() + " claims CP210x devices (10c4:ea60)",
               "Fix: 'sudo apt-get remove brltty' if no braille display is used, or disable that rule; then "
               "plug "
               "the cradle in again.");

    std::fprintf(out,
                 runCanStart ? "A run could start.\n" : "A run cannot start: fix the items marked FAIL.\n");
    return runCanStart;
}

} // namespace cli
