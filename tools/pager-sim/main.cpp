// corvane-pager-sim: a simulated pager in its cradle on a pseudo-terminal, for trying the upgrade
// tool without hardware.
#include "platform/Event.h"
#include "platform/Thread.h"
#include "tools/pager-sim/CradleTree.h"
#include "tools/pager-sim/FaultRule.h"
#include "tools/pager-sim/Frames.h"
#include "tools/pager-sim/PagerSim.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

using namespace pagersim;

namespace {

// Prefix of every diagnostic line this program writes to stderr.
constexpr const char* kProgram = "corvane-pager-sim";
// Exit status 2 is for arguments that do not parse. Status 1 is for a codeplug file that is
// refused, a failed start, or an output file that cannot be written.
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// --help prints this text, then kFaultRuleSyntax, then kTranscriptHelp.
constexpr const char* kUsage =
    "Usage: corvane-pager-sim [options]\n"
    "\n"
    "Simulates a pager in its programming cradle on a pseudo-terminal. Point the upgrade tool at\n"
    "the printed path (or, with --sysroot, let its discovery find the cradle with CORVANE_SYSROOT\n"
    "set to DIR). Runs until SIGINT or SIGTERM, or with --exit-after-run until a run has ended;\n"
    "then writes the transcript and the memory dumps that were asked for.\n"
    "\n"
    "Options:\n"
    "  --help               this text\n"
    "  --sysroot DIR        lay out the sysfs tree of a CP210x cradle on ttyUSB<N> below DIR, and\n"
    "                       DIR/dev/ttyUSB<N> linked to the pty; removed on exit. Several simulators\n"
    "                       can share DIR with different numbers.\n"
    "  --tty-number N       the N of ttyUSB<N> (default 0)\n"
    "  --fw-version V       the pager's firmware version (default R0107)\n"
    "  --cp-version V       the pager's codeplug version (default R0100)\n"
    "                       V is five characters, or hex:XXXXXXXXXX for five raw bytes (hex:FFFFFFFFFF)\n"
    "  --model CODE         the 8-character model code at codeplug 0x012A (default VP100US1)\n"
    "  --codeplug FILE      the initial codeplug: a raw 16384-byte image, byte i at address i\n"
    "                       (--model, when given too, is written over it)\n"
    "  --answer-delay MS    delay before every answer (default 2)\n"
    "  --erase-ms MS        time an erase (0x63, 0x64) takes before its acknowledge (default 300)\n"
    "  --wire-rate          pace the answers at 57600 bps, 11 bits per byte\n"
    "  --dirty-port         start the port as a terminal program with flow control leaves it\n"
    "                       (CRTSCTS, IXOFF, INPCK, PARMRK, speed 0); any still set at the first\n"
    "                       byte is a violation\n"
    "  --usb-delivery       hand answers over as a USB bridge does: at the line's rate, in\n"
    "                       transfers of up to 256 bytes after the bridge's receive time-out, on\n"
    "                       1 ms USB frames (real time)\n"
    "  --bridge-timeout-us US  the bridge's receive time-out (default 500)\n"
    "  --pause-inside-us US the pager pauses this long in the middle of every answer (default 0)\n"
    "  --jitter-us US       the host passes each transfer on up to this much later (default 0)\n"
    "  --fault RULE         a fault rule; repeatable (syntax below)\n"
    "  --transcript FILE    write the transcript to FILE on exit\n"
    "  --dump-firmware FILE write the final 128 KiB firmware flash to FILE on exit\n"
    "  --dump-codeplug FILE write the final 16 KiB codeplug to FILE on exit\n"
    "  --exit-after-run     end after the closing command 0x72 has been answered, or 10 s after\n"
    "                       the end-update command 0x61 has been answered when no frame follows\n"
    "  --print-path         print only the path the tool opens (DIR/dev/ttyUSB<N> with --sysroot,\n"
    "                       else the pty), one line, instead of the usual description\n"
    "\n";

constexpr const char* kTranscriptHelp =
    "Transcript: one line per entry, '<time ms> <RX|TX|--> <ok |BAD> <meaning>: <hex bytes>',\n"
    "followed by '!! <violation>' lines. RX: from the tool, TX: from the pager, --: a note (terminal\n"
    "settings at the first byte, unplugging, the end of a run). Times are milliseconds of the\n"
    "simulator's clock.\n";

// Filled by ParseArguments. `sim` goes straight to PagerSim's constructor. The optional fields are
// applied by Configure only when the option was given. An empty file name means that output is not
// written.
struct Settings {
    PagerSimOptions sim;
    std::optional<Version> firmwareVersion;
    std::optional<Version> codeplugVersion;
    std::optional<std::string> model;
    std::optional<std::string> codeplugFile;
    std::vector<FaultRule> faults;
    std::string transcriptFile;
    std::string firmwareDump;
    std::string codeplugDump;
    bool exitAfterRun = false;
    bool printPath = false;
    bool help = false;
};

// Accepts only a whole decimal text that fits in 32 bits. "12" gives 12, while "", "12ms", "-1"
// and "4294967296" give nullopt, because from_chars must use every character and report no error.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A version is either a text exactly as long as Version, copied byte for byte, or "hex:" followed
// by hex that ParseHexBytes must turn into exactly that many bytes.
std::optional<Version> ParseVersion(std::string_view text) {
    Version version{};
    constexpr std::string_view kHexPrefix = "hex:";
    // substr on a text shorter than the prefix returns the whole text, so such texts take the
    // plain-character branch.
    if (text.substr(0, kHexPrefix.size()) != kHexPrefix) {
        if (text.size() != version.size())
            return std::nullopt;
        std::copy(text.begin(), text.end(), version.begin());
        return version;
    }
    const auto bytes = ParseHexBytes(text.substr(kHexPrefix.size()));
    if (!bytes || bytes->size() != version.size())
        return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), version.begin());
    return version;
}

// Returns false so that ParseArguments can end with `return Usage(...)`.
bool Usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s (see --help)\n", kProgram, problem.c_str());
    return false;
}

// Accepts both "--opt value" and "--opt=value". The first bad argument ends parsing, and any
// settings already stored stay stored.
bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::optional<std::string> inlineValue;
        // Only arguments beginning with "--" are split at the first '='. For example,
        // "--tty-number=3" becomes option "--tty-number" with inline value "3".
        if (const auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = option.substr(equals + 1);
            option.resize(equals);
        }
        // Takes the inline value if there is one. Otherwise it consumes the next argument and
        // advances i, so the loop skips it. It fails only when no argument is left; an empty
        // inline value is accepted.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        // Fails both for a missing value and for text that ParseUnsigned refuses. On failure `out`
        // keeps its earlier value.
        auto number = [&](std::uint32_t& out) {
            std::string text;
            const auto parsed = value(text) ? ParseUnsigned(text) : std::nullopt;
            if (parsed)
                out = *parsed;
            return parsed.has_value();
        };
        // The setting is still set when an inline value is given, but failure is reported, so
        // "--wire-rate=1" is a usage error.
        auto flag = [&](bool& out) {
            out = true;
            return !inlineValue;
        };
        std::string text;
        std::uint32_t n = 0;
        bool ok = true;
        if (option == "--help") {
            ok = flag(settings.help);
        } else if (option == "--sysroot") {
            ok = value(text);
            settings.sim.sysroot = text;
        } else if (option == "--tty-number") {
            // Values above 9999 are refused, so the port name is ttyUSB0 to ttyUSB9999.
            ok = number(n) && n <= 9999;
            settings.sim.ttyNumber = static_cast<int>(n);
        } else if (option == "--fw-version" || option == "--cp-version") {
            const auto version = value(text) ? ParseVersion(text) : std::nullopt;
            ok = version.has_value();
            (option == "--fw-version" ? settings.firmwareVersion : settings.codeplugVersion) = version;
        } else if (option == "--model") {
            // The model code must be exactly kModelCodeSize characters. It is stored even when the
            // size is wrong, but then parsing ends with a usage error.
            ok = value(text) && text.size() == kModelCodeSize;
            settings.model = text;
        } else if (option == "--codeplug") {
            ok = value(text);
            settings.codeplugFile = text;
        } else if (option == "--answer-delay") {
            ok = number(settings.sim.answerDelayMs);
        } else if (option == "--erase-ms") {
            ok = number(settings.sim.eraseMs);
        } else if (option == "--wire-rate") {
            ok = flag(settings.sim.wireRate);
        } else if (option == "--dirty-port") {
            ok = flag(settings.sim.dirtyPort);
        } else if (option == "--usb-delivery") {
            ok = flag(settings.sim.usbDelivery);
        } else if (option == "--bridge-timeout-us") {
            ok = number(settings.sim.bridgeTimeoutUs);
        } else if (option == "--pause-inside-us") {
            ok = number(settings.sim.pauseInsideUs);
        } else if (option == "--jitter-us") {
            ok = number(settings.sim.jitterUs);
        } else if (option == "--fault") {
            // A bad rule is reported with the parser's own error text instead of the generic
            // message below.
            std::string error;
            const auto rule = value(text) ? ParseFaultRule(text, &error) : std::nullopt;
            if (!rule)
                return Usage("bad --fault rule '" + text + "': " + error);
            // Rules are kept in command-line order, and Configure adds them to the simulator in
            // that same order.
            settings.faults.push_back(*rule);
        } else if (option == "--transcript") {
            ok = value(settings.transcriptFile);
        } else if (option == "--dump-firmware") {
            ok = value(settings.firmwareDump);
        } else if (option == "--dump-codeplug") {
            ok = value(settings.codeplugDump);
        } else if (option == "--exit-after-run") {
            ok = flag(settings.exitAfterRun);
        } else if (option == "--print-path") {
            ok = flag(settings.printPath);
        } else {
            return Usage("unknown option '" + option + "'");
        }
        if (!ok)
            return Usage("bad or missing value for " + option);
    }
    return true;
}

// Reads the whole file as bytes. A file that cannot be opened leaves the stream failed without end
// of file, so false. A file read to its end reaches eof, so true.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream file(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return static_cast<bool>(file) || file.eof();
}

// The stream is closed before it is checked, so a failure while flushing at close also counts as a
// write error.
bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    file.close();
    if (!file)
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, path.c_str());
    return static_cast<bool>(file);
}

// The codeplug image is loaded first so that --model is written over it, as --help promises.
// Versions and fault rules follow. Only an unreadable or refused codeplug file fails.
bool Configure(PagerSim& sim, const Settings& settings) {
    if (settings.codeplugFile) {
        std::vector<std::uint8_t> image;
        if (!ReadFile(*settings.codeplugFile, image) || !sim.SetCodeplug(image)) {
            std::fprintf(stderr, "%s: %s is not a readable %zu-byte codeplug image\n", kProgram,
                         settings.codeplugFile->c_str(), kCodeplugSize);
            return false;
        }
    }
    if (settings.model)
        sim.SetModelCode(*settings.model);
    if (settings.firmwareVersion)
        sim.SetFirmwareVersion(*settings.firmwareVersion);
    if (settings.codeplugVersion)
        sim.SetCodeplugVersion(*settings.codeplugVersion);
    for (const auto& rule : settings.faults)
        sim.AddRule(rule);
    return true;
}

// Every requested output is attempted even when an earlier one failed, because the call comes
// before `&& ok`.
bool WriteResults(const PagerSim& sim, const Settings& settings) {
    bool ok = true;
    if (!settings.transcriptFile.empty()) {
        const std::string text = sim.TranscriptText();
        ok = WriteFile(settings.transcriptFile, text.data(), text.size()) && ok;
    }
    if (!settings.firmwareDump.empty()) {
        const auto image = sim.Firmware();
        ok = WriteFile(settings.firmwareDump, image.data(), image.size()) && ok;
    }
    if (!settings.codeplugDump.empty()) {
        const auto image = sim.Codeplug();
        ok = WriteFile(settings.codeplugDump, image.data(), image.size()) && ok;
    }
    return ok;
}

} // namespace

// The steps run in this order: parse, help, block the signals, configure, start, print the path,
// start the optional watcher, wait for a signal, stop, join, write the results.
int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings))
        return kExitUsage;
    // Help is checked only after the whole line has parsed, so a bad option anywhere still gives a
    // usage error instead of help.
    if (settings.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kFaultRuleSyntax, stdout);
        std::fputs("\n", stdout);
        std::fputs(kTranscriptHelp, stdout);
        return 0;
    }

    // Every thread inherits this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    // SIGHUP also ends the simulator. SIGUSR1 is the watcher's signal that a run has ended.
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&signals, signal);
    // This comes before PagerSim is constructed and started, so any threads it starts are among
    // those that inherit the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    PagerSim sim(settings.sim);
    if (!Configure(sim, settings))
        return kExitFailure;
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return kExitFailure;
    }
    // --print-path prints a single line for a script to capture.
    if (settings.printPath) {
        std::printf("%s\n", sim.DevicePath().c_str());
    } else {
        std::printf("%s: pager on %s", kProgram, sim.SlavePath().c_str());
        if (!settings.sim.sysroot.empty())
            std::printf(", cradle %s", sim.DevicePath().c_str());
        std::printf("\n");
    }
    // The flush makes the path visible at once even when stdout is a pipe, since the process then
    // waits for a signal.
    std::fflush(stdout);

    // The watcher thread is started only with --exit-after-run.
    platform::Thread watcher;
    if (settings.exitAfterRun) {
        // The end of a run is turned into SIGUSR1 sent to this process, so the one sigwait serves
        // both ways of ending. No signal is sent when WaitForRunEnd returns false.
        watcher.Start("run-watch", [&sim] {
            if (sim.WaitForRunEnd(platform::INFINITE))
                kill(getpid(), SIGUSR1);
            return 0;
        });
    }
    int received = 0;
    // `received` tells which signal ended the wait; only SIGUSR1 is reported as "run ended".
    sigwait(&signals, &received);
    sim.Stop();
    watcher.Join();

    // The results are written only after Stop and Join have returned.
    const bool written = WriteResults(sim, settings);
    std::fprintf(stderr, "%s: %s; %zu protocol violations\n", kProgram,
                 received == SIGUSR1 ? "run ended" : "stopped", sim.Violations().size());
    // Recorded protocol violations are only counted on stderr. The exit status depends only on
    // writing the results.
    return written ? 0 : kExitFailure;
}
