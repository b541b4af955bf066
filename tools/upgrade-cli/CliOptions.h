#pragma once
// The command line of corvane-upgrade-cli.
#include <string>
#include <vector>

namespace cli {

// The answer to the question whether the pager's codeplug is preserved.
enum class CodeplugChoice {
    Ask,     // on the terminal
    Keep,    // preserve it (the question's Yes)
    Default, // replace it with the kit's default codeplug (the question's No)
};

struct CliOptions {
    // A discovered cradle's port name, device path (also a /dev/serial/by-id link) or USB serial
    // number; empty: the only one, or a choice.
    std::string port;
    CodeplugChoice codeplug = CodeplugChoice::Ask;
    std::string samplesDir;
    std::string logFile;
    std::string journalFile; // empty: the default journal
    int historyCount = 0;    // --history N: print the last N runs (0: not asked)
    bool list = false;
    bool check = false;
    bool loop = false;
    bool all = false;   // --all: every cradle at once (the bench station)
    bool watch = false; // --watch: the station runs on, a run on every cradle plugged in (sets all)
    bool quiet = false;
    bool verbose = false; // the protocol trace on stderr too
    bool json = false;
    bool version = false;
    bool help = false;
};

inline constexpr const char* kProgramName = "corvane-upgrade-cli";
extern const char* const kUsageText;
inline constexpr int kDefaultHistoryCount = 20;

// Parses the arguments after the program name. Returns an empty text when they are sound, else
// what is wrong with them.
std::string ParseCliOptions(const std::vector<std::string>& args, CliOptions& options);

} // namespace cli
