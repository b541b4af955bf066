/*
 * Settles which cradle a run uses. It lists the connected cradles, matches --port's value against
 * each one, and takes the only cradle when nothing is named. When there are several, it prints a
 * numbered list and reads a choice from the terminal. SelectPort returns a PortSelection or sets
 * exitCode and returns nothing. ApplyPortSelection then writes the chosen port name into an
 * SPortChoice, with automatic selection switched off. When listing fails or finds no cradle, the
 * requested text passes through unchecked, with its device path taken from DevicePathForPort.
 */
#include "tools/upgrade-cli/PortSelection.h"

#include "serial/DevicePath.h"
#include "serial/PortChoice.h"
#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/ConsoleOutput.h"
#include "tools/upgrade-cli/CradleList.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/TerminalPrompt.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace fs = std::filesystem;

namespace cli {
namespace {

constexpr const char* kDeviceDir = "/dev";

// Whether `requested` names `cradle`: by port name, device path, a link to the device (as
// /dev/serial/by-id/ holds) or USB serial number. /dev/<port> names the port also where discovery
// looks at another device tree.
bool Names(const std::string& requested, const CradleInfo& cradle) {
    // Plain text matches come first. An empty serial number is skipped, so a cradle without one is
    // never matched by its serial.
    if (requested == cradle.port || requested == cradle.devicePath ||
        (!cradle.serialNumber.empty() && requested == cradle.serialNumber))
        return true;
    const fs::path path(requested);
    if (!path.is_absolute())
        return false;
    // E.g. "/dev/ttyUSB0" names the cradle whose port is "ttyUSB0", whatever folder its devicePath
    // is under.
    if (path.parent_path() == kDeviceDir && path.filename() == cradle.port)
        return true;
    std::error_code requestedError;
    std::error_code cradleError;
    // canonical follows links, e.g. a /dev/serial/by-id/ entry, to the real file. If either path
    // cannot be resolved, the two do not match.
    const fs::path target = fs::canonical(path, requestedError);
    const fs::path device = fs::canonical(cradle.devicePath, cradleError);
    return !requestedError && !cradleError && target == device;
}

// E.g. "ttyUSB0, ttyUSB1", for the error messages below.
std::string PortNames(const std::vector<CradleInfo>& cradles) {
    std::string names;
    for (const CradleInfo& cradle : cradles)
        names += (names.empty() ? "" : ", ") + cradle.port;
    return names;
}

} // namespace

std::optional<PortSelection> SelectPort(const std::string& requested, int interruptFd,
                                        CConsoleOutput& console, int& exitCode) {
    std::vector<CradleInfo> cradles;
    std::string error;
    // A failed pass, like no cradle at all, is left to the run: it reports both with its own message.
    if (!ListCradles(cradles, &error) || cradles.empty())
        return PortSelection{requested, requested.empty() ? std::string() : DevicePathForPort(requested), {}};

    if (!requested.empty()) {
        // The first cradle in listing order that matches wins.
        const auto found = std::find_if(cradles.begin(), cradles.end(),
                                        [&](const CradleInfo& cradle) { return Names(requested, cradle); });
        if (found == cradles.end()) {
            console.Message(std::string(kProgramName) + ": no cradle on port " + requested +
                                " (connected: " + PortNames(cradles) + ")",
                            true);
            exitCode = kExitUsage;
            return std::nullopt;
        }
        // The cradle's own port name is returned, not what was typed, so a serial number or link
        // given as --port becomes e.g. "ttyUSB0".
        return PortSelection{found->port, found->devicePath, found->serialNumber};
    }
    if (cradles.size() == 1)
        return PortSelection{cradles[0].port, cradles[0].devicePath, cradles[0].serialNumber};

    // When CanAsk says no prompt can be shown, several cradles without --port are a usage error.
    if (!CanAsk()) {
        console.Message(std::string(kProgramName) + ": " + std::to_string(cradles.size()) +
                            " cradles are connected (" + PortNames(cradles) + "): name one with --port",
                        true);
        exitCode = kExitUsage;
        return std::nullopt;
    }
    console.Message("Connected cradles:", false);
    // Entries are numbered from 1, e.g. "  2) ttyUSB1  <description>  serial <number>"; the serial
    // part appears only when it is known.
    for (std::size_t i = 0; i < cradles.size(); ++i) {
        const CradleInfo& cradle = cradles[i];
        console.Message("  " + std::to_string(i + 1) + ") " + cradle.port + "  " + cradle.description +
                            (cradle.serialNumber.empty() ? "" : "  serial " + cradle.serialNumber),
                        false);
    }
    for (;;) {
        const PromptAnswer answer =
            AskLine("Cradle to use (1-" + std::to_string(cradles.size()) + ", empty cancels): ", interruptFd);
        // Anything but a typed line, or an empty line, cancels with kExitStopped.
        if (answer.kind != PromptAnswer::Kind::Line || answer.text.empty()) {
            exitCode = kExitStopped;
            return std::nullopt;
        }
        // from_chars must consume the whole answer and land in 1..count. With 3 cradles, "3" picks
        // cradles[2], while "4", "0", " 2" or "2x" ask again.
        std::size_t choice = 0;
        const auto [end, ec] =
            std::from_chars(answer.text.data(), answer.text.data() + answer.text.size(), choice);
        if (ec == std::errc() && end == answer.text.data() + answer.text.size() && choice >= 1 &&
            choice <= cradles.size())
            return PortSelection{cradles[choice - 1].port, cradles[choice - 1].devicePath,
                                 cradles[choice - 1].serialNumber};
    }
}

// Only the port name reaches the run. The device path and serial number stay in the PortSelection.
void ApplyPortSelection(const PortSelection& selection, SPortChoice& choice) {
    choice.m_bAutoSelectPort = 0;
    choice.m_bPortChosen = 1;
    choice.m_strChosenPort.Set(selection.port);
}

} // namespace cli
