/*
 * Parses the upgrade tool's arguments into CliOptions in one pass, then checks how they combine.
 * Each argument must match an option exactly. Arguments beginning with "--" may carry their value
 * after '='; otherwise the value is the next argument. The first problem stops parsing and its
 * text is returned, so an empty return means the line is sound. --help and --version skip the
 * combination checks. --watch is folded into --all before those checks run.
 */
#include "tools/upgrade-cli/CliOptions.h"

#include <charconv>
#include <optional>

namespace cli {

// Printed for --help. The exit codes it lists are returned by the callers, not by the parser.
const char* const kUsageText =
    "Usage: corvane-upgrade-cli [options]\n"
    "\n"
    "Upgrades the pager in the programming cradle from a terminal or a script: the same run as the\n"
    "window program's Upgrade command, without a window.\n"
    "\n"
    "Options:\n"
    "  -p, --port PORT           use the discovered cradle on PORT: its name (ttyUSB0), its device\n"
    "                            path (/dev/ttyUSB0, a /dev/serial/by-id/ link) or the cradle's\n"
    "                            USB serial number\n"
    "  --codeplug keep|default   keep the pager's codeplug, or replace it with the kit's default\n"
    "                            codeplug for its model (the run's question, answered in advance)\n"
    "  --samples DIR             the folder with the kit's files (dorvel.kvx and <model>.ppg)\n"
    "  --list                    print the discovered cradles (port, description, USB serial\n"
    "                            number, device path), one a line, and exit\n"
    "  --check                   check whether a run could start, and say how to fix what stops it\n"
    "  --log FILE                write a timestamped transcript of the run to FILE\n"
    "  -v, --verbose             print that transcript's protocol trace on stderr as well\n"
    "  --json                    print every event as one JSON object a line on stdout\n"
    "  --journal FILE            append the run's journal line to FILE instead of\n"
    "                            $XDG_STATE_HOME/corvane-upgrade/runs.jsonl\n"
    "  --history [N]             print the last N runs of the journal (default 20) and exit\n"
    "  --loop                    after each run wait for Enter and upgrade the next pager;\n"
    "                            Ctrl-D ends and prints how many runs succeeded and failed\n"
    "  --all                     upgrade the pager in every cradle present, all at once; needs\n"
    "                            --codeplug; a live table on a terminal, a line per event\n"
    "                            (prefixed with the port) otherwise, and a tally at the end;\n"
    "                            --log FILE keeps one transcript per cradle (FILE-ttyUSB0.log);\n"
    "                            with --loop, Enter starts the next round on the cradles present\n"
    "  --watch                   the station keeps running (--all implied): a cradle present or\n"
    "                            plugged in is upgraded once; unplug it and plug it in again for\n"
    "                            the next pager; Ctrl-C ends and prints the tally\n"
    "  -q, --quiet               print only the messages, no status texts or progress\n"
    "  -V, --version             print the version and exit\n"
    "  -h, --help                print this text and exit\n"
    "\n"
    "Exit codes: 0 the run reached its normal end; 1 a failure message or the codeplug-version\n"
    "warning ended it; 2 usage error; 3 stopped (choice cancelled, Ctrl-C). With --all and --watch:\n"
    "3 when Ctrl-C stopped the station (--watch always ends so), else 1 when any cradle's run did\n"
    "not succeed, else 0.\n"
    "\n"
    "Environment: CORVANE_SAMPLES_DIR names the kit folder (--samples wins); CORVANE_SYSROOT names\n"
    "the root of the device tree to discover cradles in (the pager simulator's).\n";

// Each option's lambda records its complaint in `problem`, and the shared check after the option
// chain returns it. The options set before a failing argument stay set in `options`.
std::string ParseCliOptions(const std::vector<std::string>& args, CliOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        // Only "--" arguments are split at '=', so "-p=ttyUSB0" is not split and is reported as an
        // unknown argument.
        if (const auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = option.substr(equals + 1);
            option.resize(equals);
        }
        std::string problem;
        // A value that is empty counts as missing, whether it came from "--port=" or because no
        // argument is left. The next argument is consumed even when it looks like an option, so
        // "--port --all" sets the port to "--all".
        auto value = [&](std::string& out) {
            if (inlineValue)
                out = *inlineValue;
            else if (i + 1 < args.size())
                out = args[++i];
            if (out.empty())
                problem = option + " needs a value";
            return problem.empty();
        };
        // An inline value is refused, so "--json=1" fails with "takes no value".
        auto flag = [&](bool& out) {
            out = true;
            if (inlineValue)
                problem = option + " takes no value";
            return problem.empty();
        };

        bool sound = true;
        if (option == "--port" || option == "-p") {
            sound = value(options.port);
        } else if (option == "--samples") {
            sound = value(options.samplesDir);
        } else if (option == "--log") {
            sound = value(options.logFile);
        } else if (option == "--codeplug") {
            // A missing value makes `sound` false and returns the "needs a value" problem. Any
            // other text that is neither keep nor default returns the keep-or-default message.
            std::string choice;
            sound = value(choice);
            if (choice == "keep")
                options.codeplug = CodeplugChoice::Keep;
            else if (choice == "default")
                options.codeplug = CodeplugChoice::Default;
            else if (sound)
                return "--codeplug takes keep or default";
        } else if (option == "--journal") {
            sound = value(options.journalFile);
        } else if (option == "--history") {
            // The count is optional. The next argument is taken only when it is all digits, so
            // "--history --json" keeps 20 and parses --json next. "--history=" keeps 20 as well,
            // because its inline value is empty.
            options.historyCount = kDefaultHistoryCount;
            std::string count;
            if (inlineValue)
                count = *inlineValue;
            else if (i + 1 < args.size() && !args[i + 1].empty() &&
                     args[i + 1].find_first_not_of("0123456789") == std::string::npos)
                count = args[++i];
            if (!count.empty()) {
                const auto [end, ec] =
                    std::from_chars(count.data(), count.data() + count.size(), options.historyCount);
                // from_chars parses into an int, and the text must be used up. Overflow, trailing
                // text and zero are all refused, so "--history 0" passes the digit test but fails
                // here.
                if (ec != std::errc() || end != count.data() + count.size() || options.historyCount <= 0)
                    return "--history takes a number of runs";
            }
        } else if (option == "--verbose" || option == "-v") {
            sound = flag(options.verbose);
        } else if (option == "--json") {
            sound = flag(options.json);
        } else if (option == "--list") {
            sound = flag(options.list);
        } else if (option == "--check") {
            sound = flag(options.check);
        } else if (option == "--loop") {
            sound = flag(options.loop);
        } else if (option == "--all") {
            sound = flag(options.all);
        } else if (option == "--watch") {
            sound = flag(options.watch);
        } else if (option == "--quiet" || option == "-q") {
            sound = flag(options.quiet);
        } else if (option == "--version" || option == "-V") {
            sound = flag(options.version);
        } else if (option == "--help" || option == "-h") {
            sound = flag(options.help);
        } else {
            // The message quotes the argument as given, including any "=value" part.
            return "unknown argument " + args[i];
        }
        if (!sound)
            return problem;
    }
    if (options.help || options.version)
        return {};
    // historyCount stands for --history because it stays 0 unless that option was given.
    if (int(options.list) + int(options.check) + int(options.loop) + int(options.historyCount > 0) > 1)
        return "--list, --check, --history and --loop exclude one another";
    // This is set before the checks, so --watch is bound by the same exclusions as --all.
    options.all = options.all || options.watch;
    if (options.all && (!options.port.empty() || options.list || options.check || options.historyCount > 0 ||
                        options.json || options.quiet || options.verbose))
        return options.watch ? "--watch takes only --codeplug, --samples, --log and --journal"
                             : "--all takes only --codeplug, --samples, --log, --journal and --loop";
    // The --all check allows --loop, so --watch needs its own check against it.
    if (options.watch && options.loop)
        return "--watch and --loop exclude one another";
    // --json puts events on stdout, while --quiet would drop status and progress.
    if (options.json && options.quiet)
        return "--json and --quiet exclude one another";
    return {};
}

} // namespace cli
