/*
 * Finds the journal file from the environment, turns a run record into one JSON line with
 * CJsonLine and appends it to that file. Open and write failures come back as text: the folder is
 * made through the error_code overload, so its failure shows up as the open failing. Opening with
 * O_APPEND and writing the whole line in a single call is what keeps lines from several runs
 * whole.
 */
#include "run/RunJournal.h"

#include "run/JsonText.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kStateVariable = "XDG_STATE_HOME";
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kHomeStateDir = ".local/state";
constexpr const char* kJournalDir = "corvane-upgrade";
constexpr const char* kJournalFile = "runs.jsonl";
constexpr mode_t kJournalMode = 0644;

std::string Environment(const char* name) {
    const char* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): the environment is only read
    return value ? value : "";
}

} // namespace

std::string DefaultJournalPath() {
    std::filesystem::path base = Environment(kStateVariable);
    // The XDG rule: a relative value is to be ignored.
    if (base.empty() || base.is_relative()) {
        const std::string home = Environment(kHomeVariable);
        // Neither variable is usable: the empty path makes AppendToJournal return its no-journal
        // text.
        if (home.empty())
            return {};
        base = std::filesystem::path(home) / kHomeStateDir;
    }
    return (base / kJournalDir / kJournalFile).string();
}

std::string JournalTime(std::int64_t unixMs) {
    // Milliseconds are dropped by integer division: 1999 ms gives second 1.
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    // The text is 20 characters plus its terminator, well inside 32.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string JournalLine(const RunRecord& r) {
    return CJsonLine()
        .Add("time", JournalTime(r.startedMs))
        .Add("host", r.host)
        .Add("port", r.port)
        .Add("usbSerial", r.usbSerial)
        .Add("model", r.model)
        .Add("firmwareBefore", r.firmwareBefore)
        .Add("firmwareAfter", r.firmwareAfter)
        .Add("codeplugBefore", r.codeplugBefore)
        .Add("codeplugAfter", r.codeplugAfter)
        .Add("path", r.path)
        .Add("firmwareSkipped", r.firmwareSkipped)
        .Add("outcome", r.outcome)
        .Add("message", r.message)
        .Add("durationMs", r.durationMs)
        .Add("cradleDisconnected", r.cradleDisconnected)
        .Add("lostReads", static_cast<std::int64_t>(r.lostReads))
        .Add("codeplug", r.codeplugHex)
        .Text();
}

std::string AppendToJournal(const std::string& path, const RunRecord& record) {
    if (path.empty())
        return "no journal file: neither XDG_STATE_HOME nor HOME is set";
    std::error_code ec;
    if (const auto dir = std::filesystem::path(path).parent_path(); !dir.empty())
        std::filesystem::create_directories(dir, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kJournalMode);
    if (fd < 0)
        return "cannot open " + path + ": " + std::generic_category().message(errno);
    const std::string line = JournalLine(record) + "\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    // errno is read before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    // A short write counts as failure; the rest of the line is not retried.
    if (written == static_cast<ssize_t>(line.size()))
        return {};
    return "cannot write " + path + ": " +
           (written < 0 ? std::generic_category().message(error) : std::string("short write"));
}
