/*
 * Formats each entry as a local timestamp with milliseconds, the kind padded to eight columns and
 * the text with its line breaks folded. The entry goes to the echo, then is appended to the file.
 * The file part needs Open first; with neither a file nor an echo, Write returns before any work.
 * File writes are serialized by the mutex and flushed per entry, and only the first failed write
 * is reported on stderr.
 */
#include "tools/upgrade-cli/RunLog.h"

#include "images/HexDigits.h"
#include "tools/upgrade-cli/CliOptions.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

namespace cli {
namespace {

// Shorter kinds are padded with spaces and longer ones cut, so "progress" fills the eight columns
// exactly.
constexpr int kKindWidth = 8;

} // namespace

CRunLog::~CRunLog() {
    if (m_file)
        std::fclose(m_file);
}

bool CRunLog::Open(const std::string& path, std::string* error) {
    m_path = path;
    // Append mode keeps earlier transcripts in the same file.
    m_file = std::fopen(path.c_str(), "a");
    if (!m_file && error)
        *error = "cannot write " + path + ": " + std::generic_category().message(errno);
    return m_file != nullptr;
}

void CRunLog::Write(std::string_view kind, std::string_view text) {
    if (!IsActive())
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The millisecond part comes from the same time point as the seconds: 12345 ms since the epoch
    // gives 345.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    // A message's line breaks stay inside its entry.
    std::string line;
    line.reserve(text.size());
    // "a\r\nb" becomes "a | b": carriage returns are dropped and each newline becomes a separator,
    // so an entry stays one line.
    for (char c : text) {
        if (c == '\n')
            line += " | ";
        else if (c != '\r')
            line += c;
    }
    char head[64];
    // The precision cuts the kind at its own length, since a string_view need not end in a null;
    // the width then pads it.
    std::snprintf(head, sizeof head, "%s.%03d %-*.*s ", stamp, static_cast<int>(ms), kKindWidth,
                  static_cast<int>(kind.size()), kind.data());
    const std::string entry = head + line;

    // The echo is called outside the mutex, so it may run on several threads at once.
    if (m_echo)
        m_echo(entry);
    if (!m_file)
        return;
    std::lock_guard lock(m_mutex);
    // errno is cleared so that the report below shows this write's error, not an older one.
    errno = 0;
    const bool written = std::fprintf(m_file, "%s\n", entry.c_str()) >= 0 && std::fflush(m_file) == 0;
    // m_failureReported is read and set under the mutex, so only one thread reports.
    if (written || m_failureReported)
        return;
    const int error = errno;
    m_failureReported = true;
    std::fprintf(stderr, "%s: cannot write the log %s: %s; the run goes on without it\n", kProgramName,
                 m_path.c_str(), std::generic_category().message(error).c_str());
    std::fflush(stderr);
}

void CRunLog::Received(const std::uint8_t* bytes, std::size_t count) {
    // Each read's bytes become one entry of hex digits separated by spaces.
    Write("receive", images::HexBytesText({bytes, count}, " "));
}

void CRunLog::ReceiveTap(const std::uint8_t* bytes, std::size_t count, void* context) {
    // The tap's signature carries no object, so context must be the CRunLog the tap was registered
    // with.
    static_cast<CRunLog*>(context)->Received(bytes, count);
}

} // namespace cli
