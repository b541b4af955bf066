#pragma once
// --log: a timestamped transcript of the runs, one entry a line: local time to the millisecond,
// what it is (status, progress, send, receive, message, note) and its text. Any thread may write.
// A log that cannot be written (a full disk) is said once on stderr; the run goes on without it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace cli {

class CRunLog {
public:
    CRunLog() = default;
    ~CRunLog();
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // Opens `path` for appending; false with the reason in `error`.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return m_file != nullptr; }
    // -v: every entry also goes to `echo` (set before the run starts).
    void EchoTo(std::function<void(const std::string&)> echo) { m_echo = std::move(echo); }
    // Entries are kept somewhere: the file or the echo.
    bool IsActive() const { return m_file != nullptr || m_echo != nullptr; }

    void Write(std::string_view kind, std::string_view text);
    // The bytes of one read of the cradle's port, as hex.
    void Received(const std::uint8_t* bytes, std::size_t count);
    // The serial channel's receive tap: `context` is the log.
    static void ReceiveTap(const std::uint8_t* bytes, std::size_t count, void* context);

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::function<void(const std::string&)> m_echo;
    bool m_failureReported = false;
};

} // namespace cli
