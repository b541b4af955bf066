#pragma once
// The command-line runner as a child process: its arguments, extra environment, standard input
// from /dev/null (no terminal) or from a pseudo-terminal the test types on, standard output and
// error captured in files (or standard output into a pipe nobody reads).
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

// How the child's standard streams are connected.
struct CliStreams {
    bool terminalInput = false; // standard input is a pseudo-terminal: the runner may ask
    bool closedOutput = false;  // standard output is a pipe whose reader has gone (`| head` ended)
};

struct CliResult {
    bool exited = false; // ended through exit (not killed by a signal)
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CliProcess {
public:
    // `program` runs with `args`, the environment plus `env` ("NAME=value"); its output goes to
    // files in `dir`. With `asUser` (a uid, when the test runs as root) the child drops to it.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser = -1,
               CliStreams streams = {});
    ~CliProcess();
    void Signal(int signal) const;
    // Types `text` on the child's terminal (Start with terminalInput); "\x04" is Ctrl-D.
    void Type(const std::string& text) const;
    // Waits until the child's standard output (or error) holds `text`; false after `timeoutMs`.
    bool WaitForOutput(const std::string& text, int timeoutMs, bool fromStderr = false) const;
    // Waits for the child's end (at most `timeoutMs`; then it is killed) and collects its output.
    CliResult Finish(int timeoutMs);

private:
    pid_t m_pid = -1;
    int m_terminal = -1; // the pseudo-terminal's master side
    std::filesystem::path m_out;
    std::filesystem::path m_err;
};

// Start and Finish in one.
CliResult RunCli(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::filesystem::path& dir, int asUser = -1);

} // namespace clitest
